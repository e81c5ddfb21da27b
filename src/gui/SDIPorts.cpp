// The port selector's entries: COM1 to COM6, then every serial device present with what the
// system knows of it, brought up to date each time the list is opened and when a device comes
// or goes while the program is idle. Each entry carries the name the core opens.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "PortList.h"
#include "SDIMain.h"
#include "Serial.h"

namespace {

constexpr int REFRESH_DELAY_MS = 300; // devices and their stable names appear one after the other
constexpr int LIST_MARGIN = 32;       // the list's frame, its items' padding and a scroll bar
const char* const TEXT_DEVICE_GONE = "The device is no longer present.";

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A device's entry: under its stable by-id name where it has one (the name holds the adapter's
// maker, product and serial number, which tell two adapters of a kind apart), with the
// system's name of it; else what the system knows of it.
QString EntryText(const PortChoice& device) {
    const std::string byId = "/dev/serial/by-id/";
    if (device.portName.rfind(byId, 0) == 0 && !device.kernelName.empty()) {
        return QString::fromLocal8Bit(device.portName.substr(byId.size()).c_str()) + " (" +
               QString::fromLocal8Bit(device.kernelName.c_str()) + ")";
    }
    return QString::fromUtf8(device.Label().c_str());
}

} // namespace

void TSDIAppForm::PortSelChange(int index) {
    if (index < 0 || index >= PortSel->count()) {
        return;
    }
    if (index < PORT_COUNT) {
        m_Programmer.SelectPort(PORT_TABLE[index]);
    } else {
        m_Programmer.SelectPort(PortSel->itemData(index).toByteArray().toStdString());
    }
    m_ChosenDeviceGone = false;
    m_Programmer.OpenPort();
}

void TSDIAppForm::RefreshPortList() {
    const std::vector<PortChoice> devices = ListSerialDevices();
    const QByteArray chosen = Bytes(m_Programmer.PortName());
    const bool deviceChosen = PortSel->currentIndex() >= PORT_COUNT;
    const QString chosenLabel = deviceChosen ? PortSel->currentText() : QString();

    const QSignalBlocker quiet(PortSel);
    while (PortSel->count() > PORT_COUNT) {
        PortSel->removeItem(PortSel->count() - 1);
    }
    bool chosenPresent = false;
    for (const PortChoice& device : devices) {
        const QByteArray name = Bytes(device.portName);
        PortSel->addItem(EntryText(device), name);
        chosenPresent = chosenPresent || name == chosen;
    }
    FitPortListWidth();
    if (!deviceChosen) {
        m_ChosenDeviceGone = false;
        return;
    }
    // A device named by its path that the listing does not show (a pseudo-terminal, say) is
    // there as long as its path is.
    std::error_code error;
    const bool pathPresent = std::filesystem::exists(m_Programmer.PortName(), error);
    if (chosenPresent || pathPresent) {
        if (chosenPresent) {
            PortSel->setCurrentIndex(PortSel->findData(chosen));
        } else {
            PortSel->addItem(chosenLabel, chosen);
            PortSel->setCurrentIndex(PortSel->count() - 1);
            FitPortListWidth();
        }
        if (m_ChosenDeviceGone) {
            // The chosen adapter is back: it is opened, and held, as choosing it does.
            m_ChosenDeviceGone = false;
            m_Programmer.OpenPort();
        }
        return;
    }
    // The chosen device has gone: it stays chosen (nothing else is opened in its stead), and
    // the status says so. A port held open on it is let go: the next operation then reports
    // it as not available instead of writing to a device that is no longer there.
    m_ChosenDeviceGone = true;
    m_Programmer.ClosePort();
    PortSel->addItem(chosenLabel, chosen);
    PortSel->setCurrentIndex(PortSel->count() - 1);
    FitPortListWidth();
    SetPortStatusText("Not Available");
    SetPortStatusReason(TEXT_DEVICE_GONE);
}

void TSDIAppForm::FitPortListWidth() {
    int widest = 0;
    const QFontMetrics metrics(PortSel->view()->font());
    for (int i = 0; i < PortSel->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(PortSel->itemText(i)));
    }
    PortSel->view()->setMinimumWidth(widest + LIST_MARGIN);
}

void TSDIAppForm::SelectPortEntry() {
    const QSignalBlocker quiet(PortSel);
    if (m_Programmer.PortName() == PORT_TABLE[m_Programmer.PortIndex()]) {
        PortSel->setCurrentIndex(m_Programmer.PortIndex());
        return;
    }
    // A device path from the command line: its entry in the list, or one of its own.
    const QByteArray name = Bytes(m_Programmer.PortName());
    int index = PortSel->findData(name);
    if (index < PORT_COUNT) {
        PortSel->addItem(QString::fromLocal8Bit(name), name);
        index = PortSel->count() - 1;
        FitPortListWidth();
    }
    PortSel->setCurrentIndex(index);
}

void TSDIAppForm::WatchDeviceFolders() {
    if (m_DeviceWatcher == nullptr) {
        m_DeviceWatcher = new QFileSystemWatcher(this);
        connect(m_DeviceWatcher, &QFileSystemWatcher::directoryChanged, this,
                &TSDIAppForm::DeviceFoldersChanged);
        m_PortRefreshTimer = new QTimer(this);
        m_PortRefreshTimer->setSingleShot(true);
        m_PortRefreshTimer->setInterval(REFRESH_DELAY_MS);
        connect(m_PortRefreshTimer, &QTimer::timeout, this, [this] {
            if (m_Programmer.Busy() || m_Programmer.CurrentOperation() != OP_NONE) {
                m_PortRefreshTimer->start(); // the list changes only while idle
                return;
            }
            RefreshPortList();
            WatchDeviceFolders(); // a folder of stable names may have appeared
        });
    }
    for (const std::string& folder : SerialDeviceFolders()) {
        const QString path = QString::fromLocal8Bit(folder.c_str());
        if (QDir(path).exists() && !m_DeviceWatcher->directories().contains(path)) {
            m_DeviceWatcher->addPath(path);
        }
    }
}

void TSDIAppForm::DeviceFoldersChanged() {
    m_PortRefreshTimer->start();
}
