// The ports a user can choose, as the window's port selector and `tarnwik-cli --list-ports`
// show them: COM1 to COM6 first (each with the device behind it), then every serial device
// present on the machine, USB adapters, CDC-ACM devices and UARTs with hardware behind them,
// listed by libserialport with what the system knows of each (product and maker of an
// adapter), under its stable /dev/serial/by-id name where one exists.
#pragma once

#include <string>
#include <vector>

struct PortChoice {
    std::string portName;    // what to open: "COM1".."COM6" or a device path
    std::string device;      // the device it reaches
    std::string kernelName;  // the system's name of the device ("ttyUSB0"); empty for COMn
    std::string description; // what the system knows of it ("FT232R USB UART"); may be empty

    // "COM1" for the six; "ttyUSB0 – FT232R USB UART" (or the name alone) for a device.
    std::string Label() const;
};

// The serial devices present, sorted by device. With the environment variable TARNWIK_PORT_DIR
// set, the entries of that folder (devices, or links to devices) stand for the machine's
// devices instead: a way to name virtual ports, and the tests' fake adapters.
std::vector<PortChoice> ListSerialDevices();

// COM1 to COM6, then ListSerialDevices().
std::vector<PortChoice> ListPortChoices();

// The folders whose entries come and go with the devices (for a front end that watches them to
// bring its list up to date): $TARNWIK_PORT_DIR when set, else /dev and /dev/serial/by-id.
std::vector<std::string> SerialDeviceFolders();

// Whether the enumeration of the machine's serial devices was built in (libserialport found).
bool SerialDeviceListingAvailable();
