// The ports a user can choose: COM1..COM6, then the serial devices that libserialport finds
// (or the entries of $TARNWIK_PORT_DIR).
#include "PortList.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "PortError.h"
#include "Serial.h"

#if defined(TARNWIK_HAVE_LIBSERIALPORT)
#include <libserialport.h>
#endif
#if defined(_WIN32)
#include <windows.h>
// <setupapi.h> after <windows.h>, which it needs.
#include <devguid.h>
#include <setupapi.h>
#endif

namespace fs = std::filesystem;

namespace {

const char* PortFolder() {
    // Read from the environment on each call, and a variable set to nothing counts as unset. The
    // pointer belongs to the environment, so callers use it at once and don't keep it.
    const char* folder = std::getenv("TARNWIK_PORT_DIR");
    return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

// A folder that is missing or can't be opened yields an empty list, since the error code form of
// the iterator then starts at its end. The entries come in no set order; ListSerialDevices sorts
// them.
std::vector<PortChoice> FolderDevices(const char* folder) {
    std::vector<PortChoice> choices;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code each;
        // canonical resolves every link and fails when the target doesn't exist, which makes it
        // the test for a dangling link as well as the source of the description.
        const fs::path target = fs::canonical(entry.path(), each);
        if (each) {
            continue; // a link to nothing: no device there now
        }
        PortChoice choice;
        // The entry's own path is what gets opened, not its target, so the choice keeps its name
        // when the link is pointed elsewhere. A link ttyA to /dev/pts/3 is labelled with ttyA and
        // then /dev/pts/3.
        choice.portName = entry.path().string();
        choice.device = choice.portName;
        choice.kernelName = entry.path().filename().string();
        choice.description = target.string();
        choices.push_back(choice);
    }
    return choices;
}

#if defined(TARNWIK_HAVE_LIBSERIALPORT)
// The stable names of the devices under /dev/serial/by-id, by the device each reaches.
std::string StableName(const std::string& device) {
    std::error_code error;
    const fs::path byId = "/dev/serial/by-id";
    if (!fs::is_directory(byId, error)) {
        return {};
    }
    // Both sides are compared in canonical form, because the by-id entries are links: one that
    // leads to ../../ttyUSB0 then equals /dev/ttyUSB0.
    const fs::path target = fs::canonical(device, error);
    if (error) {
        return {};
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(byId, error)) {
        std::error_code each;
        // The call on the left sets each before the right side reads it, so a link that fails to
        // resolve never matches.
        if (fs::canonical(entry.path(), each) == target && !each) {
            return entry.path().string();
        }
    }
    return {};
}

// libserialport answers null for a detail it doesn't know, and a std::string must not be built
// from null.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

// The list from sp_list_ports ends with a null entry and owns its ports and their texts. Each text
// is therefore copied into the choice before sp_free_port_list releases the list.
std::vector<PortChoice> SystemDevices() {
    std::vector<PortChoice> choices;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK || ports == nullptr) {
        return choices;
    }
    for (sp_port** port = ports; *port != nullptr; ++port) {
        PortChoice choice;
        choice.device = Text(sp_get_port_name(*port));
        if (choice.device.empty()) {
            continue;
        }
        choice.kernelName = fs::path(choice.device).filename().string();
        if (sp_get_port_transport(*port) == SP_TRANSPORT_USB) {
            const std::string product = Text(sp_get_port_usb_product(*port));
            const std::string maker = Text(sp_get_port_usb_manufacturer(*port));
            choice.maker = maker;
            choice.product = product;
            choice.serialNumber = Text(sp_get_port_usb_serial(*port));
            choice.description = product;
            // The maker is added only when the product doesn't name it already: "FT232R USB UART"
            // by "FTDI" becomes "FT232R USB UART, FTDI", while "FTDI Cable" stays as it is. With
            // no product the maker stands alone, without the comma.
            if (!maker.empty() && product.find(maker) == std::string::npos) {
                choice.description += (product.empty() ? "" : ", ") + maker;
            }
        }
        // Reached by ports that aren't USB and by adapters that give neither product nor maker.
        if (choice.description.empty()) {
            choice.description = Text(sp_get_port_description(*port));
        }
        // The by-id name goes into portName, so a saved choice still finds the adapter after the
        // kernel numbers it differently. device keeps the kernel's path, which the sorting uses.
        const std::string stable = StableName(choice.device);
        choice.portName = stable.empty() ? choice.device : stable;
        choices.push_back(choice);
    }
    sp_free_port_list(ports);
    return choices;
}
#elif defined(_WIN32)
// Needs a terminated text; the callers ensure it by zeroing their buffers and holding back the
// last character.
std::string Utf8(const wchar_t* text) {
    return Utf8OfWide(text, std::wcslen(text));
}

// The friendly names of the ports' devices ("USB Serial Port (COM5)"), by port name, as the
// device manager shows them.
std::vector<std::pair<std::string, std::string>> FriendlyNames() {
    std::vector<std::pair<std::string, std::string>> names;
    const HDEVINFO devices = ::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) {
        return names;
    }
    SP_DEVINFO_DATA device{};
    // The SetupAPI calls check this size to know the structure, so it must be set before the
    // enumeration starts.
    device.cbSize = sizeof device;
    for (DWORD i = 0; ::SetupDiEnumDeviceInfo(devices, i, &device); ++i) {
        const HKEY key = ::SetupDiOpenDevRegKey(devices, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) {
            continue;
        }
        wchar_t port[64] = {};
        // Sizes here are in bytes. Registry strings may be stored without a terminator, so one
        // character of the zeroed buffer is held back: 64 characters of 2 bytes leave 126 to fill,
        // and the last stays zero.
        DWORD size = sizeof port - sizeof port[0];
        DWORD type = 0;
        const bool named = ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port),
                                              &size) == ERROR_SUCCESS &&
                           type == REG_SZ;
        ::RegCloseKey(key);
        wchar_t friendly[256] = {};
        if (named && ::SetupDiGetDeviceRegistryPropertyW(devices, &device, SPDRP_FRIENDLYNAME, nullptr,
                                                         reinterpret_cast<BYTE*>(friendly),
                                                         sizeof friendly - sizeof friendly[0], nullptr)) {
            names.emplace_back(Utf8(port), Utf8(friendly));
        }
    }
    ::SetupDiDestroyDeviceInfoList(devices);
    return names;
}

// The COM ports of the machine: the serial device map that the port drivers keep in the
// registry (device name to port name), with each port's friendly name where it has one.
std::vector<PortChoice> SystemDevices() {
    std::vector<PortChoice> choices;
    HKEY map = nullptr;
    // When the key can't be opened the list is empty, and ListPortChoices then falls back to the
    // port table.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS) {
        return choices;
    }
    const auto friendly = FriendlyNames();
    for (DWORD i = 0;; ++i) {
        wchar_t device[256] = {};
        wchar_t port[64] = {};
        // The two sizes count differently: the value's name in characters (256), its data in bytes
        // (126, one character held back as the terminator). The call overwrites both, so they are
        // set anew on each pass.
        DWORD deviceSize = sizeof device / sizeof device[0];
        DWORD portSize = sizeof port - sizeof port[0];
        DWORD type = 0;
        const LSTATUS status = ::RegEnumValueW(map, i, device, &deviceSize, nullptr, &type,
                                               reinterpret_cast<BYTE*>(port), &portSize);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS || type != REG_SZ || port[0] == L'\0') {
            continue;
        }
        PortChoice choice;
        choice.portName = Utf8(port);
        // PortDeviceName lets $TARNWIK_COMn redirect the port, so device may differ from the name
        // the registry gives.
        choice.device = PortDeviceName(choice.portName);
        choice.kernelName = choice.portName;
        // A port without a friendly name keeps an empty description, and Label then shows the
        // plain COM name.
        for (const auto& [name, text] : friendly) {
            if (name == choice.portName) {
                choice.description = text;
            }
        }
        choices.push_back(choice);
    }
    ::RegCloseKey(map);
    return choices;
}
#else
// With no way to enumerate, only the folder of TARNWIK_PORT_DIR can add to the port table.
std::vector<PortChoice> SystemDevices() {
    return {};
}
#endif

} // namespace

std::string PortChoice::Label() const {
    // The entries made from PORT_TABLE have no kernelName, so they show as plain "COM1".
    if (kernelName.empty()) {
        return portName;
    }
    if (description.empty() || description == kernelName) {
        return kernelName;
    }
    // A name that says which port it is ("USB Serial Port (COM5)") is the label as it stands.
    if (description.find("(" + kernelName + ")") != std::string::npos) {
        return description;
    }
    return kernelName + " \u2013 " + description;
}

// Must stay a strict ordering, as std::sort requires: two names of the same COM number, or two
// equal devices, answer false both ways. ComPortNumber gives 0 for anything but a COM name, so a
// device path falls through to the comparison of texts, where ttyUSB10 comes before ttyUSB2.
bool PortComesBefore(const PortChoice& a, const PortChoice& b) {
    const int first = ComPortNumber(a.portName);
    const int second = ComPortNumber(b.portName);
    if (first != 0 && second != 0) {
        return first < second;
    }
    if ((first != 0) != (second != 0)) {
        return first != 0; // the COM ports before devices named otherwise
    }
    return a.device < b.device;
}

std::vector<PortChoice> ListSerialDevices() {
    const char* folder = PortFolder();
    // The folder replaces the machine's devices and is never merged with them, even when it is
    // empty.
    std::vector<PortChoice> choices = folder != nullptr ? FolderDevices(folder) : SystemDevices();
    std::sort(choices.begin(), choices.end(), PortComesBefore);
    return choices;
}

std::vector<PortChoice> ListPortChoices() {
    std::vector<PortChoice> choices;
#if defined(_WIN32)
    // The COM ports the machine has, in the order of their numbers; the six of the port table
    // only when the machine names none.
    choices = ListSerialDevices();
    if (!choices.empty()) {
        return choices;
    }
#endif
    // These six are offered whether or not a device is behind them; PortDeviceName supplies the
    // path each would open, from $TARNWIK_COMn when that is set.
    for (const char* name : PORT_TABLE) {
        PortChoice choice;
        choice.portName = name;
        choice.device = PortDeviceName(name);
        choices.push_back(choice);
    }
    for (PortChoice& device : ListSerialDevices()) {
        choices.push_back(std::move(device));
    }
    return choices;
}

std::vector<std::string> SerialDeviceFolders() {
    // Asks PortFolder just as ListSerialDevices does, so the folder watched is the one listed.
    const char* folder = PortFolder();
    if (folder != nullptr) {
        return {folder};
    }
    return {"/dev", "/dev/serial/by-id"};
}

// Settled when the program is built: true says nothing of whether a device is present, and
// TARNWIK_PORT_DIR has no effect on it.
bool SerialDeviceListingAvailable() {
#if defined(TARNWIK_HAVE_LIBSERIALPORT) || defined(_WIN32)
    return true;
#else
    return false;
#endif
}
