// The one place that picks a port's implementation from its name, and the network port's
// name, which is the same on every platform.
#include "Port.h"

#include "Serial.h"
#include "TcpPort.h"

bool ParseNetworkPortName(const std::string& name, std::string& host, std::string& port) {
    const std::string prefix = NETWORK_PORT_PREFIX;
    if (name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    const std::string rest = name.substr(prefix.size());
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

PortKind KindOfPortName(const std::string& name) {
    return name.rfind(NETWORK_PORT_PREFIX, 0) == 0 ? PortKind::Network : PortKind::Serial;
}

std::unique_ptr<Port> MakePort(const std::string& name) {
    if (KindOfPortName(name) == PortKind::Network) {
        return std::make_unique<TcpPort>();
    }
    return std::make_unique<CSerial>();
}

void ChoosePortFor(std::unique_ptr<Port>& port, const std::string& name) {
    if (port == nullptr || port->Kind() != KindOfPortName(name)) {
        port = MakePort(name);
    }
}
