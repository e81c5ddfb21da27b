// The names of ports: COMn and the port table, device paths, and the network schemes.
#include "PortNames.h"

#include <cctype>
#include <cstdlib>

const char* const PORT_TABLE[PORT_COUNT] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};

namespace {

// The names of network ports, by their prefix. Each is a stream to HOST:PORT.
struct NetworkScheme {
    const char* prefix;
    PortNameKind kind;
};
constexpr NetworkScheme NETWORK_SCHEMES[] = {
    {NETWORK_PORT_PREFIX, PortNameKind::Socket},
    {RFC2217_PORT_PREFIX, PortNameKind::Rfc2217},
};

constexpr int HIGHEST_WINDOWS_COM = 255;

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// "COM" in any case and at least one digit after it, nothing else: a name meant as a COM port,
// whether or not the platform has one of that number.
bool LooksLikeComName(const std::string& name) {
    if (name.size() <= 3) {
        return false;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) {
            return false;
        }
    }
    return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

// HOST:PORT after a scheme's prefix: HOST a name, an IPv4 address or a bracketed IPv6 address,
// PORT from 1 to 65535.
bool SplitHostAndPort(const std::string& rest, std::string& host, std::string& port) {
    std::size_t colon = 0;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            return false;
        }
        host = rest.substr(1, close - 1);
        colon = close + 1;
    } else {
        colon = rest.rfind(':');
        if (colon == std::string::npos) {
            return false;
        }
        host = rest.substr(0, colon);
    }
    port = rest.substr(colon + 1);
    if (host.empty() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long number = std::stol(port);
    return number > 0 && number <= 65535;
}

// The device that $TARNWIK_COMn names, when it is set and not empty.
bool MappedDevice(int number, std::string& device) {
    const std::string variable = "TARNWIK_COM" + std::to_string(number);
    const char* mapped = std::getenv(variable.c_str());
    if (mapped == nullptr || mapped[0] == '\0') {
        return false;
    }
    device = mapped;
    return true;
}

// A COMn name by the platform's rules.
void ReadComName(const std::string& text, PortPlatform platform, PortName& port) {
    port.kind = PortNameKind::Com;
    const int number = ComPortNumber(text);
    const bool windows = platform == PortPlatform::Windows;
    const bool known = number != 0 && (windows || number <= PORT_COUNT);
    if (!known) {
        port.refusal = "unknown port " + text + (windows ? " (COM1 to COM255" : " (COM1 to COM6") +
                       ", or a device path)";
        return;
    }
    port.comNumber = number;
    port.name = "COM" + std::to_string(number);
    port.tableIndex = number <= PORT_COUNT ? number - 1 : -1;
    if (!MappedDevice(number, port.device)) {
        // On Windows the device namespace: plain "COM10" would name a file, "\\.\COM10" the port.
        port.device =
            windows ? "\\\\.\\COM" + std::to_string(number) : "/dev/ttyS" + std::to_string(number - 1);
    }
    port.opens = KindOfPortName(port.device);
}

} // namespace

PortName ReadPortName(const std::string& text, PortPlatform platform) {
    PortName port;
    port.name = text;
    port.device = text;
    if (text.empty()) {
        port.refusal = "no port named";
        return port;
    }
    for (const NetworkScheme& scheme : NETWORK_SCHEMES) {
        if (!StartsWith(text, scheme.prefix)) {
            continue;
        }
        port.kind = scheme.kind;
        port.opens = PortKind::Network;
        if (!SplitHostAndPort(text.substr(std::string(scheme.prefix).size()), port.host, port.service)) {
            port.host.clear();
            port.service.clear();
            port.refusal = text + " is not a network port: give " + scheme.prefix +
                           "HOST:PORT, a host and a port number from 1 to 65535";
        }
        return port;
    }
    if (LooksLikeComName(text)) {
        ReadComName(text, platform, port);
    }
    return port;
}

std::string PortDeviceName(const std::string& portName, PortPlatform platform) {
    return ReadPortName(portName, platform).device;
}

int ComPortNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 6 || !LooksLikeComName(name) || name[3] == '0') {
        return 0;
    }
    const int number = std::atoi(name.c_str() + 3);
    return number <= HIGHEST_WINDOWS_COM ? number : 0;
}

int PortTableIndex(const std::string& name) {
    const int number = ComPortNumber(name);
    return number >= 1 && number <= PORT_COUNT ? number - 1 : -1;
}

bool NamesDeviceByPath(const std::string& text) {
    return !text.empty() && (text[0] == '/' || text[0] == '\\');
}

bool ParseNetworkPortName(const std::string& name, std::string& host, std::string& port) {
    for (const NetworkScheme& scheme : NETWORK_SCHEMES) {
        if (StartsWith(name, scheme.prefix)) {
            return SplitHostAndPort(name.substr(std::string(scheme.prefix).size()), host, port);
        }
    }
    return false;
}

bool ParseRfc2217PortName(const std::string& name, std::string& host, std::string& port) {
    return IsRfc2217PortName(name) && ParseNetworkPortName(name, host, port);
}

bool TakesLineRate(const std::string& portName, PortPlatform platform) {
    const std::string device = PortDeviceName(portName, platform);
    return KindOfPortName(device) == PortKind::Serial || IsRfc2217PortName(device);
}

bool IsRfc2217PortName(const std::string& name) {
    return StartsWith(name, RFC2217_PORT_PREFIX);
}

PortKind KindOfPortName(const std::string& name) {
    for (const NetworkScheme& scheme : NETWORK_SCHEMES) {
        if (StartsWith(name, scheme.prefix)) {
            return PortKind::Network;
        }
    }
    return PortKind::Serial;
}
