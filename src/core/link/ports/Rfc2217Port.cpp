// Rfc2217Port over libtelnet (Debian libtelnet-dev), which keeps the telnet state of the
// connection: the option negotiation, the doubling of 0xFF both ways and the subnegotiations
// that carry the line settings. The stream under it is the TCP port.
#include "Rfc2217Port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>

#include <libtelnet.h>

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The answers are waited for in steps of this length, so that a stop asked for meanwhile
// (Ctrl+C) ends the opening at once.
constexpr std::int64_t ANSWER_STEP_MS = 50;
// Once the line settings are answered, the purge's answer is waited for this much longer; the
// board's bytes that come before it are passed over.
constexpr std::int64_t PURGE_ANSWER_WAIT_MS = 250;
// Most raw bytes taken from the stream at once.
constexpr int INTAKE_BYTES = 4096;
// Most raw bytes taken in by a count of what is waiting.
constexpr int WAITING_INTAKE_BYTES = 16 * INTAKE_BYTES;

// What this end agrees to: binary data both ways (no end-of-line translation), no go-aheads,
// and the COM-PORT option on its own side. Everything else, the server's echo among it, the
// library refuses.
const telnet_telopt_t TELNET_OPTIONS[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {COM_PORT_OPTION, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// The library keeps the server's refusal of an option this end asked for to itself, so the
// opening looks for "IAC DONT COM-PORT" in the raw bytes. Elsewhere a 0xFF is doubled, or (in a
// subnegotiation) followed by the end of it, so only a 0xFF that opens a command can begin it.
enum RefusalScan { SCAN_DATA, SCAN_COMMAND, SCAN_DONT, SCAN_OPTION };

bool ScanForRefusal(int& state, const std::uint8_t* bytes, int size) {
    bool refused = false;
    for (int i = 0; i < size; ++i) {
        const std::uint8_t byte = bytes[i];
        switch (state) {
        case SCAN_COMMAND:
            state = byte == TELNET_DONT                                               ? SCAN_DONT
                    : byte == TELNET_DO || byte == TELNET_WILL || byte == TELNET_WONT ? SCAN_OPTION
                                                                                      : SCAN_DATA;
            break;
        case SCAN_DONT:
            refused = refused || byte == COM_PORT_OPTION;
            state = SCAN_DATA;
            break;
        case SCAN_OPTION:
            state = SCAN_DATA;
            break;
        default:
            state = byte == TELNET_IAC ? SCAN_COMMAND : SCAN_DATA;
            break;
        }
    }
    return refused;
}

} // namespace

// The telnet layer's events, handed to the port they belong to.
struct Rfc2217Events {
    static void Handle(telnet_t* /*telnet*/, telnet_event_t* event, void* user) {
        Rfc2217Port& port = *static_cast<Rfc2217Port*>(user);
        switch (event->type) {
        case TELNET_EV_SEND:
            port.m_Out.insert(port.m_Out.end(), event->data.buffer, event->data.buffer + event->data.size);
            break;
        case TELNET_EV_DATA:
            // The board's bytes from before the purge belong to no request of this opening.
            if (!port.m_PassOver) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(event->data.buffer);
                port.m_Data.insert(port.m_Data.end(), bytes, bytes + event->data.size);
            }
            break;
        case TELNET_EV_DO:
            if (event->neg.telopt == COM_PORT_OPTION) {
                port.m_Answers.comPort = 1;
            }
            break;
        case TELNET_EV_SUBNEGOTIATION:
            if (event->sub.telopt == COM_PORT_OPTION && event->sub.size > 0) {
                TakeAnswer(port, reinterpret_cast<const std::uint8_t*>(event->sub.buffer), event->sub.size);
            }
            break;
        case TELNET_EV_ERROR:
            port.m_Broken = true;
            break;
        default:
            break; // the server's notices of line and modem state, and the like
        }
    }

    // An answer of the server to a COM-PORT command: the command plus 100, then the value it
    // now holds.
    static void TakeAnswer(Rfc2217Port& port, const std::uint8_t* bytes, std::size_t size) {
        Rfc2217Port::Answers& answers = port.m_Answers;
        const int command = bytes[0] - COM_PORT_ANSWER_OFFSET;
        const std::uint8_t* value = bytes + 1;
        const std::size_t length = size - 1;
        if (command == COM_PORT_SET_BAUDRATE) {
            if (length >= 4) {
                answers.baud = static_cast<long long>(value[0]) << 24 |
                               static_cast<long long>(value[1]) << 16 |
                               static_cast<long long>(value[2]) << 8 | static_cast<long long>(value[3]);
            }
            return;
        }
        if (length < 1) {
            return;
        }
        switch (command) {
        case COM_PORT_SET_DATASIZE:
            answers.dataSize = value[0];
            break;
        case COM_PORT_SET_PARITY:
            answers.parity = value[0];
            break;
        case COM_PORT_SET_STOPSIZE:
            answers.stopSize = value[0];
            break;
        case COM_PORT_SET_CONTROL:
            answers.control = value[0];
            break;
        case COM_PORT_PURGE_DATA:
            answers.purge = value[0];
            port.m_PassOver = false; // what comes after the purge is the board's from now on
            break;
        default:
            break;
        }
    }
};

Rfc2217Port::Rfc2217Port() = default;

Rfc2217Port::~Rfc2217Port() {
    Close();
}

void Rfc2217Port::SetStopCheck(std::function<bool()> stop) {
    m_Stop = stop;
    m_Tcp.SetStopCheck(std::move(stop));
}

bool Rfc2217Port::Fail(int error) {
    m_LastError = error;
    m_Open = false;
    m_Opening = false;
    if (m_Telnet != nullptr) {
        telnet_free(m_Telnet);
        m_Telnet = nullptr;
    }
    m_Tcp.Close();
    return false;
}

bool Rfc2217Port::Flush() {
    if (m_Out.empty()) {
        return true;
    }
    const bool sent =
        m_Tcp.Write(reinterpret_cast<const std::uint8_t*>(m_Out.data()), static_cast<int>(m_Out.size()));
    m_Out.clear();
    if (!sent) {
        m_LastError = m_Tcp.LastError();
    }
    return sent;
}

void Rfc2217Port::SendComPort(std::uint8_t command, const std::uint8_t* value, std::size_t size) {
    std::vector<char> body(1 + size);
    body[0] = static_cast<char>(command);
    std::copy(value, value + size, body.begin() + 1);
    telnet_subnegotiation(m_Telnet, COM_PORT_OPTION, body.data(), body.size());
}

void Rfc2217Port::Pump(int limit) {
    std::uint8_t raw[INTAKE_BYTES];
    while (limit > 0 && m_Telnet != nullptr && !m_Broken) {
        const int got = m_Tcp.Read(raw, std::min(limit, INTAKE_BYTES));
        if (got <= 0) {
            break;
        }
        limit -= got;
        if (m_Opening && m_Answers.comPort < 0 && ScanForRefusal(m_RefusalScan, raw, got)) {
            m_Answers.comPort = 0;
        }
        telnet_recv(m_Telnet, reinterpret_cast<const char*>(raw), static_cast<std::size_t>(got));
    }
    // The library's own answers to what the server asked (an option it offers, say).
    Flush();
}

Rfc2217Port::Wait Rfc2217Port::WaitUntil(const std::function<bool()>& done, std::int64_t deadlineMs) {
    for (;;) {
        Pump(WAITING_INTAKE_BYTES);
        if (m_Broken) {
            m_LastError = EPROTO;
            return Wait::Failed;
        }
        if (done()) {
            return Wait::Done;
        }
        if (m_Tcp.Gone()) {
            m_LastError = m_Tcp.LastError();
            return Wait::Failed;
        }
        if (m_Stop && m_Stop()) {
            m_LastError = PORT_ERROR_STOPPED;
            return Wait::Failed;
        }
        const std::int64_t left = deadlineMs - NowMs();
        if (left <= 0) {
            return Wait::TimedOut;
        }
        WaitOnPort(m_Tcp.WaitHandle(), std::min(left, ANSWER_STEP_MS) * 1000);
    }
}

bool Rfc2217Port::Open(const std::string& name, int baud) {
    if (m_Open) {
        return true;
    }
    std::string host;
    std::string service;
    if (!ParseRfc2217PortName(name, host, service)) {
        return Fail(PORT_ERROR_NAME);
    }
    if (baud <= 0) {
        return Fail(PORT_ERROR_RATE_REFUSED);
    }
    if (!m_Tcp.Open(name, baud)) {
        return Fail(m_Tcp.LastError());
    }
    m_Telnet = telnet_init(TELNET_OPTIONS, &Rfc2217Events::Handle, 0, this);
    if (m_Telnet == nullptr) {
        return Fail(ENOMEM);
    }
    m_Opening = true;
    m_PassOver = true;
    m_Broken = false;
    m_RefusalScan = SCAN_DATA;
    m_Answers = Answers{};
    m_Out.clear();
    m_Data.clear();
    m_DataFirst = 0;
    const std::int64_t deadline = NowMs() + RFC2217_ANSWER_WAIT_MS;

    telnet_negotiate(m_Telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(m_Telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(m_Telnet, TELNET_WILL, COM_PORT_OPTION);
    if (!Flush()) {
        return Fail(m_LastError);
    }
    Wait wait = WaitUntil([this] { return m_Answers.comPort >= 0; }, deadline);
    if (wait == Wait::Failed) {
        return Fail(m_LastError);
    }
    if (wait == Wait::TimedOut || m_Answers.comPort == 0) {
        return Fail(PORT_ERROR_COM_PORT_REFUSED);
    }

    // The line settings and the purge go out together; the server answers each with what it
    // now holds.
    const auto rate = static_cast<std::uint32_t>(baud);
    const std::uint8_t rateBytes[4] = {static_cast<std::uint8_t>(rate >> 24),
                                       static_cast<std::uint8_t>(rate >> 16),
                                       static_cast<std::uint8_t>(rate >> 8), static_cast<std::uint8_t>(rate)};
    const std::uint8_t dataSize = 8;
    SendComPort(COM_PORT_SET_BAUDRATE, rateBytes, sizeof rateBytes);
    SendComPort(COM_PORT_SET_DATASIZE, &dataSize, 1);
    SendComPort(COM_PORT_SET_PARITY, &COM_PORT_PARITY_NONE, 1);
    SendComPort(COM_PORT_SET_STOPSIZE, &COM_PORT_STOPSIZE_ONE, 1);
    SendComPort(COM_PORT_SET_CONTROL, &COM_PORT_CONTROL_NO_FLOW, 1);
    SendComPort(COM_PORT_PURGE_DATA, &COM_PORT_PURGE_BOTH, 1);
    if (!Flush()) {
        return Fail(m_LastError);
    }
    const Answers& a = m_Answers;
    wait = WaitUntil([&a] { return a.baud >= 0 && a.dataSize >= 0 && a.parity >= 0 && a.stopSize >= 0; },
                     deadline);
    if (wait == Wait::Failed) {
        return Fail(m_LastError);
    }
    if (wait == Wait::TimedOut) {
        return Fail(PORT_ERROR_LINE_REFUSED);
    }
    if (a.baud != static_cast<long long>(rate)) {
        return Fail(PORT_ERROR_RATE_REFUSED);
    }
    if (a.dataSize != dataSize || a.parity != COM_PORT_PARITY_NONE || a.stopSize != COM_PORT_STOPSIZE_ONE) {
        return Fail(PORT_ERROR_LINE_REFUSED);
    }
    wait = WaitUntil([&a] { return a.purge >= 0; }, std::min(deadline, NowMs() + PURGE_ANSWER_WAIT_MS));
    if (wait == Wait::Failed) {
        return Fail(m_LastError);
    }
    // Flow control is not answered by every server; one that says it keeps another is refused.
    if (a.control >= 0 && a.control != COM_PORT_CONTROL_NO_FLOW) {
        return Fail(PORT_ERROR_LINE_REFUSED);
    }
    m_Opening = false;
    m_PassOver = false;
    m_Open = true;
    return true;
}

bool Rfc2217Port::Close() {
    if (m_Open && !Gone()) {
        SendComPort(COM_PORT_PURGE_DATA, &COM_PORT_PURGE_TO_BOARD, 1);
        Flush();
    }
    if (m_Telnet != nullptr) {
        telnet_free(m_Telnet);
        m_Telnet = nullptr;
    }
    m_Tcp.Close();
    m_Open = false;
    m_Opening = false;
    m_Out.clear();
    m_Data.clear();
    m_DataFirst = 0;
    return true;
}

bool Rfc2217Port::Write(const std::uint8_t* bytes, int n) {
    if (!m_Open) {
        return false;
    }
    if (n <= 0) {
        return n == 0;
    }
    if (m_Broken) {
        m_LastError = EPROTO;
        return false;
    }
    telnet_send(m_Telnet, reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    if (!Flush()) {
        return false;
    }
    m_BytesWritten += static_cast<std::uint64_t>(n);
    return true;
}

int Rfc2217Port::BytesWaiting() {
    if (!m_Open) {
        return 0;
    }
    Pump(WAITING_INTAKE_BYTES);
    return static_cast<int>(Unread());
}

int Rfc2217Port::Read(std::uint8_t* buffer, int n) {
    if (!m_Open || n <= 0) {
        return 0;
    }
    if (Unread() < static_cast<std::size_t>(n)) {
        // The board's bytes are never more than the raw bytes that carry them.
        Pump(n - static_cast<int>(Unread()));
    }
    const std::size_t taken = std::min(Unread(), static_cast<std::size_t>(n));
    std::copy_n(m_Data.begin() + static_cast<std::ptrdiff_t>(m_DataFirst), taken, buffer);
    m_DataFirst += taken;
    if (m_DataFirst == m_Data.size()) {
        m_Data.clear();
        m_DataFirst = 0;
    }
    m_BytesRead += taken;
    return static_cast<int>(taken);
}
