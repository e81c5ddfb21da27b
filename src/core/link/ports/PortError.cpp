// Why a port could not be opened.
#include "PortError.h"

#include "Port.h"
#include "PortNames.h"
#include "TcpPort.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#endif

namespace {

// The scheme a network port's name begins with, "socket://" unless it is an RFC 2217 port's.
std::string SchemeOf(const std::string& device) {
    return IsRfc2217PortName(device) ? RFC2217_PORT_PREFIX : NETWORK_PORT_PREFIX;
}

// The host of a network port's name, or the name itself.
std::string HostOf(const std::string& device) {
    std::string host;
    std::string port;
    return ParseNetworkPortName(device, host, port) ? host : device;
}

#ifdef _WIN32
// Cast to int so that they compare with the int error codes without mixing signed and unsigned.
constexpr int WIN_FILE_NOT_FOUND = static_cast<int>(ERROR_FILE_NOT_FOUND);
constexpr int WIN_ACCESS_DENIED = static_cast<int>(ERROR_ACCESS_DENIED); // also a port in use
#else
// The group that owns the device, by name; empty when it cannot be told.
std::string OwningGroup(const std::string& device) {
    // stat follows links, so a /dev/serial/by-id name answers with the group of the device itself,
    // not of the link.
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) {
        return {};
    }
    // getgrgid answers with storage that a later call may overwrite. The name is copied into the
    // returned string at once, so no caller holds that pointer.
    const group* owner = ::getgrgid(status.st_gid);
    return owner != nullptr && owner->gr_name != nullptr ? owner->gr_name : "";
}
#endif

} // namespace

#ifdef _WIN32
// Converts in two passes: the first call, with no buffer, only measures, and the second writes
// into a string of that size. The length is passed explicitly, so text needs no terminator and
// none is counted. A failed measurement gives an empty string.
std::string Utf8OfWide(const wchar_t* text, std::size_t length) {
    // WideCharToMultiByte treats a length of 0 as an error, so an empty text is answered here.
    if (length == 0) {
        return {};
    }
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), bytes.data(), size, nullptr,
                              nullptr);
    }
    return bytes;
}

std::string SystemErrorText(int error) {
    wchar_t text[512] = {};
    // IGNORE_INSERTS leaves placeholders such as %1 as they stand; no arguments are passed here to
    // fill them. On failure the length is 0, which ends in the numbered text below.
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(error), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text,
                         static_cast<DWORD>(sizeof text / sizeof text[0]), nullptr);
    std::string message = Utf8OfWide(text, length);
    // System messages usually end in ".\r\n". Taking off one character at a time removes the whole
    // tail in whatever order it comes, so the callers can add their own punctuation or the device.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) {
        return "Windows error " + std::to_string(error);
    }
    return message;
}
#endif

// Windows has one code for both cases, while POSIX tells refused permission (EACCES, EPERM) from a
// device in use (EBUSY).
bool PortFailureIsAccessOrBusy(int error) {
#ifdef _WIN32
    return error == WIN_ACCESS_DENIED;
#else
    return error == EACCES || error == EPERM || error == EBUSY;
#endif
}

// Every PORT_ERROR_ value is negative and the system's numbers are positive, so error < 0 takes in
// all of the port's own failures, a stopped opening included. A new PORT_ERROR_ value must stay
// negative to be shown. ENOENT, for one, answers false.
bool PortReasonGoesInTheBox(int error) {
    return PortFailureIsAccessOrBusy(error) || error < 0;
}

std::string PortGoneText(bool network) {
    return network ? "The connection was closed." : "The device was disconnected.";
}

// Works in two stages. The first switch takes 0 and the port's own negative codes, which mean the
// same on each platform; what is left is a system number, read as a Win32 code or as an errno.
// baud matters only to the two texts about the rate and the line settings.
std::string PortOpenFailureReason(int error, const std::string& device, int baud) {
    switch (error) {
    case 0:
        return {};
    case PORT_ERROR_RATE_REFUSED:
        return "The baud rate " + std::to_string(baud) + " is not supported by " + device + ".";
    case PORT_ERROR_HOST_UNKNOWN:
        return "Unknown host: " + HostOf(device) + " has no address (" + device + ").";
    case PORT_ERROR_HOST_LOOKUP:
        return "The host " + HostOf(device) + " could not be looked up: the name service did not answer (" +
               device + ").";
    case PORT_ERROR_NAME:
        return device + " is not a network port's name: it needs a host and a port number, as in " +
               SchemeOf(device) + "HOST:PORT (a port from 1 to 65535).";
    case PORT_ERROR_STOPPED:
        return "Stopped while connecting to " + device + ".";
    case PORT_ERROR_UNSUPPORTED:
        return "RFC 2217 ports are not supported on this platform, so " + device +
               " cannot be opened; a raw TCP port (socket://HOST:PORT) can.";
    case PORT_ERROR_COM_PORT_REFUSED:
        return "The server at " + device +
               " does not take the COM-PORT option (RFC 2217), so it cannot set the line: it may be a plain "
               "telnet server or a raw TCP port (then name it socket://HOST:PORT).";
    case PORT_ERROR_LINE_REFUSED:
        return "The server at " + device + " did not take the line settings " + std::to_string(baud) +
               " baud, 8 data bits, no parity, 1 stop bit, no flow control.";
    default:
        break;
    }
#ifdef _WIN32
    if (error == WIN_ACCESS_DENIED) {
        return "Busy: another program holds " + device + " (or access to it is denied).";
    }
    if (error == WIN_FILE_NOT_FOUND) {
        return "No such port: " + device + ".";
    }
    return SystemErrorText(error) + " (" + device + ")";
#else
    switch (error) {
    case EACCES:
    case EPERM: {
        const std::string group = OwningGroup(device);
        // Without a group name there is nothing to join, and for root the text doesn't suggest
        // joining. Otherwise a device of the group dialout gives the command "sudo usermod -aG
        // dialout $USER"; a new login is needed because a running session keeps its old groups.
        if (group.empty() || group == "root") {
            return "Permission denied: your user may not open " + device + ".";
        }
        return "Permission denied: " + device + " belongs to the group \"" + group +
               "\"; add your user to it (sudo usermod -aG " + group + " $USER) and log in again.";
    }
    case EBUSY:
        return "Busy: another program holds " + device + ".";
    // The path may be missing altogether (ENOENT), or its node may be there with no device behind
    // it (ENODEV, ENXIO); the user reads the same text for each.
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "No such device: " + device + ".";
    case ENOTTY:
        return device + " is not a serial port.";
    default:
        return std::string(std::strerror(error)) + ": " + device + ".";
    }
#endif
}
