// The ports a user can choose: COM1..COM6, then the serial devices that libserialport finds
// (or the entries of $TARNWIK_PORT_DIR).
#include "PortList.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "Serial.h"

#if defined(TARNWIK_HAVE_LIBSERIALPORT)
#include <libserialport.h>
#endif

namespace fs = std::filesystem;

namespace {

// A variable that is set but empty counts as unset. The pointer belongs to the environment and is
// not to be freed.
const char* PortFolder() {
    const char* folder = std::getenv("TARNWIK_PORT_DIR");
    return folder != nullptr && folder[0] != '\0' ? folder : nullptr;
}

std::vector<PortChoice> FolderDevices(const char* folder) {
    std::vector<PortChoice> choices;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::error_code each;
        const fs::path target = fs::canonical(entry.path(), each);
        if (each) {
            continue; // a link to nothing: no device there now
        }
        PortChoice choice;
        // The entry's own path is what gets opened and sorted by; the link's target is shown only
        // as the description.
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
    // Both sides are resolved before comparing, since the by-id entries are links: one leading to
    // ../../ttyUSB0 then equals /dev/ttyUSB0.
    const fs::path target = fs::canonical(device, error);
    if (error) {
        return {};
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(byId, error)) {
        std::error_code each;
        if (fs::canonical(entry.path(), each) == target && !each) {
            return entry.path().string();
        }
    }
    return {};
}

// The library answers null for a field it does not know, and a std::string must not be built from
// null.
std::string Text(const char* text) {
    return text != nullptr ? text : "";
}

std::vector<PortChoice> SystemDevices() {
    std::vector<PortChoice> choices;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK || ports == nullptr) {
        return choices;
    }
    // The array ends with a null pointer; there is no separate count.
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
            choice.description = product;
            // The maker is added only where the product does not already name it: "FT232R USB
            // UART" and "FTDI" give "FT232R USB UART, FTDI", and a maker without a product stands
            // alone.
            if (!maker.empty() && product.find(maker) == std::string::npos) {
                choice.description += (product.empty() ? "" : ", ") + maker;
            }
        }
        // Reached by ports that are not USB and by USB adapters that report neither string.
        if (choice.description.empty()) {
            choice.description = Text(sp_get_port_description(*port));
        }
        const std::string stable = StableName(choice.device);
        // The by-id path keeps naming the same adapter when the kernel numbers it differently
        // after replugging; device keeps the kernel's path for sorting.
        choice.portName = stable.empty() ? choice.device : stable;
        choices.push_back(choice);
    }
    // Frees the array and its ports together; the choices hold their own copies of the strings.
    sp_free_port_list(ports);
    return choices;
}
#else
std::vector<PortChoice> SystemDevices() {
    return {};
}
#endif

} // namespace

std::string PortChoice::Label() const {
    if (kernelName.empty()) {
        return portName;
    }
    // Avoids a label that says the same name twice, such as "ttyS0 – ttyS0".
    if (description.empty() || description == kernelName) {
        return kernelName;
    }
    return kernelName + " \u2013 " + description;
}

std::vector<PortChoice> ListSerialDevices() {
    const char* folder = PortFolder();
    // The folder replaces the system's devices; the two lists are not merged.
    std::vector<PortChoice> choices = folder != nullptr ? FolderDevices(folder) : SystemDevices();
    // Plain character order, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(choices.begin(), choices.end(),
              [](const PortChoice& a, const PortChoice& b) { return a.device < b.device; });
    return choices;
}

// The COM entries are listed whether or not their device exists, and duplicates stay: a device
// behind COM1 can appear again under its own name.
std::vector<PortChoice> ListPortChoices() {
    std::vector<PortChoice> choices;
    for (const char* name : PORT_TABLE) {
        PortChoice choice;
        choice.portName = name;
        choice.device = PortDeviceName(name);
        choices.push_back(choice);
    }
    // The returned list lives until the loop ends, so its entries can be moved out.
    for (PortChoice& device : ListSerialDevices()) {
        choices.push_back(std::move(device));
    }
    return choices;
}

std::vector<std::string> SerialDeviceFolders() {
    const char* folder = PortFolder();
    if (folder != nullptr) {
        return {folder};
    }
    return {"/dev", "/dev/serial/by-id"};
}

// Fixed when the program is built. Even when this is false, ListSerialDevices() still lists the
// folder of TARNWIK_PORT_DIR.
bool SerialDeviceListingAvailable() {
#if defined(TARNWIK_HAVE_LIBSERIALPORT)
    return true;
#else
    return false;
#endif
}
