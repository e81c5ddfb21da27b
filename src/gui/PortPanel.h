// The port's row on the toolbar: its label, the selector and the port's status. The selector
// lists COM1 to COM6, then every serial device present with what the system knows of it,
// brought up to date each time it is opened and when a device comes or goes while the program
// is idle, then the network ports typed in and, last, "Network Port..." which asks for one
// (socket:// or rfc2217://); each entry carries the name the core opens. Choosing an entry
// opens that port (the window holds it while idle); a chosen device that goes stays chosen and
// is let go.
#pragma once

#include <QObject>
#include <string>
#include <vector>

class PortSelector;
class Programmer;
class Prompter;
class QByteArray;
class QString;
class QFileSystemWatcher;
class QLabel;
class QTimer;
class QWidget;

class PortPanel : public QObject {
    Q_OBJECT
public:
    // Builds the row (PortPanel: PortSelection, PortSel, PortStatus) in parent's widget tree.
    // prompter asks for a network port's name; it must outlive the panel.
    PortPanel(Programmer& programmer, Prompter& prompter, QWidget* parent);

    QWidget* Row() const { return m_Row; }
    PortSelector* Selector() const { return m_Selector; }

    // The entry at index of the selector was chosen: its port is selected and opened.
    void Choose(int index);
    // The device entries after COM1..COM6, brought up to date with the devices present; the
    // chosen entry stays chosen, also when its device has gone.
    void Refresh();
    // Selects the entry of the chosen port, adding one for a device path not in the list.
    void SelectChosenEntry();
    // Watches the folders where devices come and go; a change brings the list up to date once
    // the program is idle.
    void WatchDeviceFolders();
    // Off while an operation runs.
    void SetChoosable(bool choosable);

    void SetStatusText(const char* text);
    // Why the last opening failed, if it did, then the line settings it was opened with.
    void SetStatusReason(const char* reason);

private:
    void FitListWidth();
    // Adds an entry before "Network Port..." and answers its index.
    int AddEntry(const QString& text, const QByteArray& name);
    // Asks for a network port and chooses it; a cancelled or refused name leaves the chosen
    // port as it was.
    void ChooseNetworkPort();
    bool IsNetworkEntry(int index) const;

    Programmer& m_Programmer;
    Prompter& m_Prompter;
    std::vector<std::string> m_NetworkPorts; // typed in, in the order they were
    QWidget* m_Row;
    QLabel* m_Label;
    PortSelector* m_Selector;
    QLabel* m_Status;
    QFileSystemWatcher* m_DeviceWatcher = nullptr;
    QTimer* m_RefreshTimer = nullptr;
    bool m_ChosenDeviceGone = false; // the chosen device was missing when the list was last made
};
