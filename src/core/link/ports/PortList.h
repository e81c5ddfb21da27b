// The ports a user can choose, as the window's port selector and `tarnwik-cli --list-ports`
// show them: COM1 to COM6 first (each with the device behind it), then every serial device
// present on the machine, USB adapters, CDC-ACM devices and UARTs with hardware behind them,
// listed by libserialport with what the system knows of each (product and maker of an
// adapter), under its stable /dev/serial/by-id name where one exists.
#pragma once

#include <string>
#include <vector>

#include "PortNames.h" // ComPortNumber: the order of COM ports

struct PortChoice {
    std::string portName;    // what to open: "COM1".."COM6" or a device path
    std::string device;      // the device it reaches
    std::string kernelName;  // the system's name of the device ("ttyUSB0"); empty for COMn
    std::string description; // what the system knows of it ("FT232R USB UART"); may be empty
    // A USB adapter's own identity, as its descriptors give it; empty where the system does not
    // know it (a UART, a folder's entry, Windows).
    std::string maker;
    std::string product;
    std::string serialNumber;

    // "COM1" for the six; "ttyUSB0 – FT232R USB UART" (or the name alone) for a device; a
    // description that names the port itself as it stands ("USB Serial Port (COM5)").
    std::string Label() const;
};

// The order of the list: COM ports by their numbers (COM2 before COM10), then other devices by
// their device names.
bool PortComesBefore(const PortChoice& a, const PortChoice& b);

// The serial devices present, sorted by PortComesBefore. On Windows these are the COM ports of
// the registry's serial device map, each with its device's friendly name. With the environment variable
// TARNWIK_PORT_DIR set, the entries of that folder (devices, or links to devices) stand for the machine's
// devices instead: a way to name virtual ports, and the tests' fake adapters.
std::vector<PortChoice> ListSerialDevices();

// COM1 to COM6, then ListSerialDevices(). On Windows the machine's COM ports alone (COM1 to
// COM6 when it has none).
std::vector<PortChoice> ListPortChoices();

// The folders whose entries come and go with the devices (for a front end that watches them to
// bring its list up to date): $TARNWIK_PORT_DIR when set, else /dev and /dev/serial/by-id.
std::vector<std::string> SerialDeviceFolders();

// Whether the enumeration of the machine's serial devices was built in (libserialport found).
bool SerialDeviceListingAvailable();
