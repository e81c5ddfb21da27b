// The one place that picks a port's implementation from its name, and the network port's
// name, which is the same on every platform.
#include "Port.h"

#include "Rfc2217Port.h"
#include "Serial.h"
#include "TcpPort.h"

namespace {

// Searching backwards from position 0 can only match at the very start, so the rest of the name is
// not scanned.
bool HasPrefix(const std::string& name, const char* prefix) {
    return name.rfind(prefix, 0) == 0;
}

bool IsRfc2217PortName(const std::string& name) {
    return HasPrefix(name, RFC2217_PORT_PREFIX);
}

} // namespace

// Splits a prefixed name into host and port. On a false return host and port may already have been
// overwritten, so callers must not use them then.
bool ParseNetworkPortName(const std::string& name, std::string& host, std::string& port) {
    const char* prefix = IsRfc2217PortName(name) ? RFC2217_PORT_PREFIX : NETWORK_PORT_PREFIX;
    if (!HasPrefix(name, prefix)) {
        return false;
    }
    const std::string rest = name.substr(std::string(prefix).size());
    std::size_t colon = 0;
    // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:4000" has close at
    // 4 and colon at 5, giving host "::1" and port "4000".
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
    // At most five characters, all digits, keeps std::stol from throwing; 99999 still gets through
    // to the range check below.
    if (host.empty() || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long number = std::stol(port);
    return number > 0 && number <= 65535;
}

bool ParseRfc2217PortName(const std::string& name, std::string& host, std::string& port) {
    return IsRfc2217PortName(name) && ParseNetworkPortName(name, host, port);
}

// Only the prefix decides, so a malformed network name still counts as Network and is not taken
// for a device path.
PortKind KindOfPortName(const std::string& name) {
    return HasPrefix(name, NETWORK_PORT_PREFIX) || IsRfc2217PortName(name) ? PortKind::Network
                                                                           : PortKind::Serial;
}

std::unique_ptr<Port> MakePort(const std::string& name) {
    // Must come before the Network test, which these names pass as well.
    if (IsRfc2217PortName(name)) {
        return std::make_unique<Rfc2217Port>();
    }
    if (KindOfPortName(name) == PortKind::Network) {
        return std::make_unique<TcpPort>();
    }
    return std::make_unique<CSerial>();
}

// Keeps the present object when it already suits the name; otherwise the old one is destroyed, and
// pointers to it dangle.
void ChoosePortFor(std::unique_ptr<Port>& port, const std::string& name) {
    // Both network kinds are streams; only one of them carries the line settings.
    if (port == nullptr || port->Kind() != KindOfPortName(name) ||
        (dynamic_cast<Rfc2217Port*>(port.get()) != nullptr) != IsRfc2217PortName(name)) {
        port = MakePort(name);
    }
}
