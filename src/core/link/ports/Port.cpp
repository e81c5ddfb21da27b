// The one place that picks a port's implementation from its name (PortNames.h reads the name).
#include "Port.h"

#include "PortNames.h"
#include "Rfc2217Port.h"
#include "Serial.h"
#include "TcpPort.h"

std::unique_ptr<Port> MakePort(const std::string& name) {
    if (IsRfc2217PortName(name)) {
        return std::make_unique<Rfc2217Port>();
    }
    if (KindOfPortName(name) == PortKind::Network) {
        return std::make_unique<TcpPort>();
    }
    return std::make_unique<CSerial>();
}

void ChoosePortFor(std::unique_ptr<Port>& port, const std::string& name) {
    // Both network kinds are streams; only one of them carries the line settings.
    if (port == nullptr || port->Kind() != KindOfPortName(name) ||
        (dynamic_cast<Rfc2217Port*>(port.get()) != nullptr) != IsRfc2217PortName(name)) {
        port = MakePort(name);
    }
}
