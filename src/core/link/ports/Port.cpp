// The one place that picks a port's implementation from its name (PortNames.h reads the name).
#include "Port.h"

#include "PortNames.h"
#include "Serial.h"
#include "TcpPort.h"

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
