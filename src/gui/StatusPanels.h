// The status bar's two panels (the status text, the file size) and the progress bar beside
// them. Texts set during a tick are kept and drawn after it, when the window's display is due
// (Defer, ShowPending), so that the panels are not laid out a hundred times a second; the bar
// shows a running operation's figures in its longest form that fits, sized for the
// operation's total.
#pragma once

#include <QObject>
#include <cstdint>
#include <string>

#include "Programmer.h"

class QLabel;
class QProgressBar;
class QStatusBar;

class StatusPanels : public QObject {
    Q_OBJECT
public:
    // Builds the panels (StatusPanel0, StatusPanel1) and the bar (ProgressBar) on the bar.
    StatusPanels(QStatusBar& bar, QObject* parent);

    void SetStatusText(const char* text);
    void SetFileSizeText(const char* text);
    // While deferred, texts set are kept for ShowPending instead of drawn at once.
    void Defer(bool defer) { m_Deferred = defer; }
    void ShowPending();

    // The running operation's figures in the bar (board operations and loads); hidden when the
    // door is idle.
    void UpdateProgress(const Programmer& programmer);
    // Shows figures in the bar: its longest text that fits, in a bar sized for the total.
    void ShowProgressFigures(const ProgressFigures& figures);
    bool ProgressShown() const { return m_ProgressShown; }

private:
    QLabel* m_Status;
    QLabel* m_FileSize;
    QProgressBar* m_Bar;
    bool m_Deferred = false;
    std::string m_StatusText;
    std::string m_FileSizeText;
    bool m_StatusShown = true;
    bool m_FileSizeShown = true;
    OperationCode m_ProgressOperation = OP_NONE; // the operation the bar shows
    bool m_ProgressShown = false;
    std::uint32_t m_ProgressTotal = 0; // the total the bar was sized for
    std::string m_ProgressText;
};
