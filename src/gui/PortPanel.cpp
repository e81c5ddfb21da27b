// The port's row: the selector's entries, choosing one, the devices that come and go, the
// port's status.
#include "PortPanel.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileSystemWatcher>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "PortList.h"
#include "PortNames.h"
#include "PortSelector.h"
#include "Programmer.h"
#include "Prompter.h"
#include "Serial.h"
#include "TcpPort.h"

namespace {

constexpr int REFRESH_DELAY_MS = 300; // devices and their stable names appear one after the other
// The selector's least width; it takes whatever room the toolbar leaves it (a by-id name that
// does not fit is elided in its middle).
constexpr int PORT_SELECTOR_CHARACTERS = 12;
constexpr int PORT_STATUS_WIDTH = 90;
constexpr int LIST_MARGIN = 32; // the list's frame, its items' padding and a scroll bar
const char* const TEXT_DEVICE_GONE = "The device is no longer present.";
// The last entry, which asks for a network port's name; it carries this role, not a name.
const char* const TEXT_NETWORK_ENTRY = "Network Port...";
const char* const CAPTION_NETWORK_PORT = "Network Port";
constexpr int NETWORK_ENTRY_ROLE = Qt::UserRole + 1;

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

QString FromCore(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

PortPanel::PortPanel(Programmer& programmer, Prompter& prompter, QWidget* parent)
    : QObject(parent), m_Programmer(programmer), m_Prompter(prompter), m_Row(new QWidget(parent)),
      m_Label(new QLabel("&Port:", m_Row)), m_Selector(new PortSelector(m_Row)),
      m_Status(new QLabel("Not Available", m_Row)) {
    // The port: label, selector and status, in a little row of their own.
    m_Row->setObjectName("PortPanel");
    auto* layout = new QHBoxLayout(m_Row);
    layout->setContentsMargins(8, 0, 4, 0);
    m_Label->setObjectName("PortSelection");
    m_Label->setBuddy(m_Selector); // Alt+P reaches the selector
    m_Selector->setObjectName("PortSel");
    m_Selector->setEditable(false); // a drop-down list: no typing
    m_Selector->setInsertPolicy(QComboBox::InsertAlphabetically);
    m_Selector->setToolTip("Select Communication Port");
    // The box keeps its width whatever the labels of the devices, taking the room the toolbar
    // leaves it; its list is as wide as they are.
    m_Selector->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_Selector->setMinimumContentsLength(PORT_SELECTOR_CHARACTERS);
    m_Selector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_Row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_Status->setObjectName("PortStatus");
    m_Status->setMinimumWidth(PORT_STATUS_WIDTH);
    layout->addWidget(m_Label);
    layout->addWidget(m_Selector);
    layout->addWidget(m_Status);
    for (const char* port : PORT_TABLE) {
        m_Selector->addItem(port);
    }
    m_Selector->addItem(TEXT_NETWORK_ENTRY);
    m_Selector->setItemData(m_Selector->count() - 1, true, NETWORK_ENTRY_ROLE);
    connect(m_Selector, &PortSelector::AboutToShowPopup, this, &PortPanel::Refresh);
}

void PortPanel::SetChoosable(bool choosable) {
    if (m_Selector->isEnabled() != choosable) {
        m_Selector->setEnabled(choosable);
    }
}

void PortPanel::SetStatusText(const char* text) {
    m_Status->setText(FromCore(text));
}

void PortPanel::SetStatusReason(const char* reason) {
    QString tip = FromCore(reason);
    if (!tip.isEmpty()) {
        tip += '\n';
    }
    if (!TakesLineRate(m_Programmer.PortName())) {
        tip += "A network port: the server's serial side sets the baud rate.";
    } else {
        tip += QString("%1 baud, 8 data bits, no parity, 1 stop bit").arg(m_Programmer.BaudRate());
    }
    m_Status->setToolTip(tip);
}

void PortPanel::Choose(int index) {
    if (index < 0 || index >= m_Selector->count()) {
        return;
    }
    if (IsNetworkEntry(index)) {
        ChooseNetworkPort();
        return;
    }
    if (index < PORT_COUNT) {
        m_Programmer.SelectPort(PORT_TABLE[index]);
    } else {
        m_Programmer.SelectPort(m_Selector->itemData(index).toByteArray().toStdString());
    }
    m_ChosenDeviceGone = false;
    m_Programmer.OpenPort();
}

void PortPanel::Refresh() {
    const std::vector<PortChoice> devices = ListSerialDevices();
    const QByteArray chosen = Bytes(m_Programmer.PortName());
    const bool deviceChosen = m_Selector->currentIndex() >= PORT_COUNT;
    const QString chosenLabel = deviceChosen ? m_Selector->currentText() : QString();

    const QSignalBlocker quiet(m_Selector);
    while (m_Selector->count() > PORT_COUNT) {
        m_Selector->removeItem(m_Selector->count() - 1);
    }
    bool chosenPresent = false;
    for (const PortChoice& device : devices) {
        const QByteArray name = Bytes(device.portName);
        m_Selector->addItem(EntryText(device), name);
        chosenPresent = chosenPresent || name == chosen;
    }
    for (const std::string& network : m_NetworkPorts) {
        const QByteArray name = Bytes(network);
        m_Selector->addItem(QString::fromStdString(network), name);
        chosenPresent = chosenPresent || name == chosen;
    }
    m_Selector->addItem(TEXT_NETWORK_ENTRY);
    m_Selector->setItemData(m_Selector->count() - 1, true, NETWORK_ENTRY_ROLE);
    FitListWidth();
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
            m_Selector->setCurrentIndex(m_Selector->findData(chosen));
        } else {
            m_Selector->setCurrentIndex(AddEntry(chosenLabel, chosen));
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
    m_Selector->setCurrentIndex(AddEntry(chosenLabel, chosen));
    SetStatusText("Not Available");
    SetStatusReason(TEXT_DEVICE_GONE);
}

void PortPanel::FitListWidth() {
    int widest = 0;
    const QFontMetrics metrics(m_Selector->view()->font());
    for (int i = 0; i < m_Selector->count(); ++i) {
        widest = std::max(widest, metrics.horizontalAdvance(m_Selector->itemText(i)));
    }
    m_Selector->view()->setMinimumWidth(widest + LIST_MARGIN);
}

void PortPanel::SelectChosenEntry() {
    const QSignalBlocker quiet(m_Selector);
    if (m_Programmer.PortName() == PORT_TABLE[m_Programmer.PortIndex()]) {
        m_Selector->setCurrentIndex(m_Programmer.PortIndex());
        return;
    }
    // A device path from the command line: its entry in the list, or one of its own.
    const QByteArray name = Bytes(m_Programmer.PortName());
    int index = m_Selector->findData(name);
    if (index < PORT_COUNT) {
        index = AddEntry(QString::fromLocal8Bit(name), name);
    }
    m_Selector->setCurrentIndex(index);
}

int PortPanel::AddEntry(const QString& text, const QByteArray& name) {
    int index = m_Selector->count();
    while (index > PORT_COUNT && IsNetworkEntry(index - 1)) {
        --index;
    }
    m_Selector->insertItem(index, text, name);
    FitListWidth();
    return index;
}

bool PortPanel::IsNetworkEntry(int index) const {
    return m_Selector->itemData(index, NETWORK_ENTRY_ROLE).toBool();
}

void PortPanel::ChooseNetworkPort() {
    const std::string current = m_Programmer.PortName();
    const QString initial =
        KindOfPortName(current) == PortKind::Network ? QString::fromStdString(current) : QString();
    // The selector shows the chosen port again, whatever the answer.
    SelectChosenEntry();
    const QString typed = m_Prompter.NetworkPortName(m_Row->window(), initial);
    if (typed.isEmpty()) {
        return;
    }
    const std::string text = typed.toStdString();
    const PortName port = ReadPortName(text);
    const bool network = port.kind == PortNameKind::Socket || port.kind == PortNameKind::Rfc2217;
    if (!network || port.Refused()) {
        const std::string why = network ? port.refusal
                                        : text + " is not a network port: give socket://HOST:PORT or "
                                                 "rfc2217://HOST:PORT";
        m_Prompter.Beep(BeepKind::Warning);
        m_Prompter.Box(m_Row->window(), CAPTION_NETWORK_PORT, QString::fromStdString(why), BoxKind::Error);
        return;
    }
    if (std::find(m_NetworkPorts.begin(), m_NetworkPorts.end(), port.name) == m_NetworkPorts.end()) {
        m_NetworkPorts.push_back(port.name);
    }
    const QByteArray name = Bytes(port.name);
    m_Programmer.SelectPort(port.name);
    m_ChosenDeviceGone = false;
    {
        const QSignalBlocker quiet(m_Selector);
        int index = m_Selector->findData(name);
        if (index < PORT_COUNT) {
            index = AddEntry(QString::fromStdString(port.name), name);
        }
        m_Selector->setCurrentIndex(index);
    }
    m_Programmer.OpenPort();
}

void PortPanel::WatchDeviceFolders() {
    if (m_DeviceWatcher == nullptr) {
        m_DeviceWatcher = new QFileSystemWatcher(this);
        m_RefreshTimer = new QTimer(this);
        connect(m_DeviceWatcher, &QFileSystemWatcher::directoryChanged, m_RefreshTimer,
                [this] { m_RefreshTimer->start(); });
        m_RefreshTimer->setSingleShot(true);
        m_RefreshTimer->setInterval(REFRESH_DELAY_MS);
        connect(m_RefreshTimer, &QTimer::timeout, this, [this] {
            if (m_Programmer.Busy() || m_Programmer.CurrentOperation() != OP_NONE) {
                m_RefreshTimer->start(); // the list changes only while idle
                return;
            }
            Refresh();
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
