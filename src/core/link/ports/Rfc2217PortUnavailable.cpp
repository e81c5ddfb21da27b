// Rfc2217Port where the build has no telnet library (the Windows cross build): the kind is
// known by its name, and opening it fails with PORT_ERROR_UNSUPPORTED, which the reason text
// explains, instead of the name being tried as a device.
#include "Rfc2217Port.h"

Rfc2217Port::Rfc2217Port() = default;

Rfc2217Port::~Rfc2217Port() {
    Close();
}

void Rfc2217Port::SetStopCheck(std::function<bool()> stop) {
    m_Stop = std::move(stop);
}

bool Rfc2217Port::Open(const std::string& name, int /*baud*/) {
    std::string host;
    std::string service;
    m_LastError = ParseRfc2217PortName(name, host, service) ? PORT_ERROR_UNSUPPORTED : PORT_ERROR_NAME;
    return false;
}

bool Rfc2217Port::Close() {
    return true;
}

bool Rfc2217Port::Write(const std::uint8_t* /*bytes*/, int /*n*/) {
    return false;
}

int Rfc2217Port::BytesWaiting() {
    return 0;
}

int Rfc2217Port::Read(std::uint8_t* /*buffer*/, int /*n*/) {
    return 0;
}
