// The usage's lines on ports, one text per platform.
#include "UsagePorts.h"

namespace {

// The adjacent literals join into one string, so each line must carry its own \n. Device numbers
// run one below the COM number: with TARNWIK_COM3 unset, COM3 is /dev/ttyS2.
const char* const POSIX_PORTS =
    "COMn is COM1..COM6: the device in $TARNWIK_COMn, else /dev/ttyS0..5; default COM1, 19200 baud.\n"
    "socket://HOST:PORT is a raw TCP stream to a serial-over-network server; it ignores --baud.\n"
    "rfc2217://HOST:PORT is such a server's serial port (RFC 2217): --baud sets its line.\n";

// The Windows build has no telnet library: its rfc2217:// ports are refused when opened.
const char* const WINDOWS_PORTS =
    "COMn is any COM port the system has, COM1..COM255 (--list-ports lists them): it opens\n"
    "\\\\.\\COMn, or what %TARNWIK_COMn% names when that is set (a device, or socket://HOST:PORT);\n"
    "default COM1, 19200 baud. A device path such as \\\\.\\COM12 is opened as given.\n"
    "socket://HOST:PORT is a raw TCP stream to a serial-over-network server; it ignores --baud.\n"
    "rfc2217://HOST:PORT (RFC 2217) cannot be opened on Windows: name the server's raw TCP port\n"
    "as socket://HOST:PORT instead.\n"
    "/? prints this text, as --help does.\n";

} // namespace

std::string PortsUsage(PortPlatform platform) {
    // Any platform other than Windows gets the POSIX text; the chosen literal is copied into the
    // string the caller receives.
    return platform == PortPlatform::Windows ? WINDOWS_PORTS : POSIX_PORTS;
}

bool AsksForUsage(const std::string& argument, PortPlatform platform) {
    // The whole argument must match, case included, so "--HELP" does not count. Off Windows "/?"
    // answers false, since it can be an ordinary path there.
    return argument == "--help" || argument == "-h" ||
           (platform == PortPlatform::Windows && argument == "/?");
}
