// What the name of a port means, on each platform: the one place that reads COMn (in any letter
// case), a device path (/dev/ttyUSB0, \\.\COM12), socket:// and rfc2217://HOST:PORT, says which device each
// opens and of which kind, and why a name cannot be given as a port. The port table (COM1 to
// COM6) is defined here once. Every function takes the platform whose rules apply, the build's
// own unless told otherwise, so that each platform's rules can be checked on any machine.
#pragma once

#include <string>

#include "Port.h"

enum class PortPlatform { Posix, Windows };
#if defined(_WIN32)
constexpr PortPlatform THIS_PLATFORM = PortPlatform::Windows;
#else
constexpr PortPlatform THIS_PLATFORM = PortPlatform::Posix;
#endif

// The port table of the selector, in order. Its position is the port index.
constexpr int PORT_COUNT = 6;
extern const char* const PORT_TABLE[PORT_COUNT];

// The prefixes of the network ports' names: a raw TCP stream, and a remote serial port whose
// line settings travel in the stream (telnet's COM-PORT option).
constexpr const char* NETWORK_PORT_PREFIX = "socket://";
constexpr const char* RFC2217_PORT_PREFIX = "rfc2217://";

// The kinds of name a port may have. A network scheme of another kind joins here with its
// prefix in PortNames.cpp.
enum class PortNameKind {
    Com,     // "COM" and digits: a COM port by its number; its device depends on the platform
    Device,  // a device by its path, opened as given; any name that is of no other kind
    Socket,  // socket://HOST:PORT: a raw TCP stream to a serial-over-network server
    Rfc2217, // rfc2217://HOST:PORT: such a server's serial port, with its line settings
};

// A port's name as read.
struct PortName {
    PortNameKind kind = PortNameKind::Device;
    std::string name;                  // as the core keeps it: a COMn upper-cased, else as given
    std::string device;                // what is opened: a COMn's device, else the name itself
    PortKind opens = PortKind::Serial; // the device's kind (a COMn mapped to socket:// is a stream)
    int comNumber = 0;                 // n of a COMn that the platform has, else 0
    int tableIndex = -1;               // the position of a COMn in the port table, else -1
    std::string host;                  // a network name's host and port number
    std::string service;
    // Why the name cannot be given as a port, in the words of a usage error ("unknown port COM7
    // (COM1 to COM6, or a device path)"); empty when it can. A refused name still has a device,
    // the name as given, whose opening then fails as a missing device's does.
    std::string refusal;

    bool Refused() const { return !refusal.empty(); }
};

// Reads a port's name by the platform's rules:
//   COMn     n from 1 without a leading zero, letters in any case. On POSIX the port table's six:
//            the device that $TARNWIK_COMn names when set and not empty, else /dev/ttyS(n-1);
//            on Windows any n to 255: $TARNWIK_COMn, else \\.\COMn (the form in which COM10 and
//            above open too). Any other "COM" and digits (COM0, COM01, COM7 on POSIX, COM256)
//            is refused as an unknown port.
//   socket://HOST:PORT and rfc2217://HOST:PORT   HOST a name, an IPv4 address or a bracketed IPv6 address,
//   PORT from 1
//            to 65535; any other name with the prefix is refused.
//   anything else        a device by its path, opened as given; an empty name is refused.
PortName ReadPortName(const std::string& text, PortPlatform platform = THIS_PLATFORM);

// The device to open for a port's name: ReadPortName(portName).device.
std::string PortDeviceName(const std::string& portName, PortPlatform platform = THIS_PLATFORM);

// The number n of a name "COMn" (letters in any case, n from 1 to 255, no leading zero), else 0.
int ComPortNumber(const std::string& name);

// The position in the port table of the COMn the name is (any letter case), else -1.
int PortTableIndex(const std::string& name);

// Whether a text names a device by its path as a switch's value must: it begins with '/' (a
// POSIX path) or '\' (a Windows device, \\.\COM12), on either platform.
bool NamesDeviceByPath(const std::string& text);

// Splits a network port's name, "socket://HOST:PORT" or "rfc2217://HOST:PORT", into its host
// and port; false when the name is not of that form.
bool ParseNetworkPortName(const std::string& name, std::string& host, std::string& port);

// Splits "rfc2217://HOST:PORT" into its host and port; false when the name is not of that form.
bool ParseRfc2217PortName(const std::string& name, std::string& host, std::string& port);

// Whether the port that the name opens has a line rate to set: a serial device and a remote
// serial port do; a raw stream (socket://, or a COMn mapped to one) has none.
bool TakesLineRate(const std::string& portName, PortPlatform platform = THIS_PLATFORM);

// Whether the name is a remote serial port's, rfc2217://..., well formed or not.
bool IsRfc2217PortName(const std::string& name);

// The kind of port a name opens as given: a network port for socket:// and rfc2217://, else a serial device
// (a device path, or a COMn; what a COMn maps to is ReadPortName's).
PortKind KindOfPortName(const std::string& name);
