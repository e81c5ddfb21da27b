// TcpPort on Winsock: a non-blocking stream with Nagle's delay off, so that every frame goes
// out when it is written, every segment acknowledged at once, reads that never wait, writes
// bounded by 5000 ms, and an event object to wait on for bytes. The socket is kept in an int, as
// Winsock's small socket numbers allow.
#include "TcpPort.h"

#include <chrono>
#include <functional>

#include <winsock2.h>
#include <ws2tcpip.h>
// After the two above.
#include <mstcpip.h>

namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Winsock is started once for the program's life.
bool StartWinsock() {
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET AsSocket(int socket) {
    return static_cast<SOCKET>(socket);
}

// The connection is waited for in steps of this length, so that a stop asked for meanwhile
// (Ctrl+C, which comes on a thread of its own) ends it at once.
constexpr int CONNECT_STEP_MS = 50;

// Connects one address of the host; answers the socket, or INVALID_SOCKET with the error.
SOCKET ConnectTo(const addrinfo& address, Clock::time_point deadline, const std::function<bool()>& stopAsked,
                 int& error) {
    const SOCKET fd = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (fd == INVALID_SOCKET) {
        error = ::WSAGetLastError();
        return INVALID_SOCKET;
    }
    u_long nonBlocking = 1;
    ::ioctlsocket(fd, static_cast<long>(FIONBIO), &nonBlocking);
    if (::connect(fd, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
        if (::WSAGetLastError() != WSAEWOULDBLOCK) {
            error = ::WSAGetLastError();
            ::closesocket(fd);
            return INVALID_SOCKET;
        }
        WSAPOLLFD p{fd, POLLWRNORM, 0};
        int ready = 0;
        for (;;) {
            if (stopAsked()) {
                error = PORT_ERROR_STOPPED;
                ::closesocket(fd);
                return INVALID_SOCKET;
            }
            const int left = MsLeft(deadline);
            ready = ::WSAPoll(&p, 1, left < CONNECT_STEP_MS ? left : CONNECT_STEP_MS);
            if (ready != 0 || left == 0) {
                break;
            }
        }
        int result = 0;
        int length = sizeof result;
        if (ready <= 0 ||
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result), &length) != 0 ||
            result != 0) {
            error = ready == 0 ? WSAETIMEDOUT : (result != 0 ? result : ::WSAGetLastError());
            ::closesocket(fd);
            return INVALID_SOCKET;
        }
    }
    const BOOL on = TRUE;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    // Every segment acknowledged at once, not every second one after a delay: this end replies
    // only once a whole result has come, and a server that keeps Nagle's algorithm on sends the
    // rest of a result only once its first part has been acknowledged. Windows 10 and later
    // have the setting; older ones refuse it and keep their delay.
#ifdef SIO_TCP_SET_ACK_FREQUENCY
    TCP_ACK_FREQUENCY_PARAMETERS frequency{};
    frequency.TcpDelayedAckFrequency = 1;
    DWORD returned = 0;
    ::WSAIoctl(fd, SIO_TCP_SET_ACK_FREQUENCY, &frequency, sizeof frequency, nullptr, 0, &returned, nullptr,
               nullptr);
#endif
    return fd;
}

} // namespace

TcpPort::~TcpPort() {
    Close();
}

bool TcpPort::Open(const std::string& name, int /*baud: a stream has no line settings*/) {
    if (m_Socket >= 0) {
        return true;
    }
    std::string host;
    std::string service;
    if (!ParseNetworkPortName(name, host, service)) {
        m_LastError = PORT_ERROR_NAME; // not of the form socket://HOST:PORT
        return false;
    }
    if (!StartWinsock()) {
        m_LastError = ::WSAGetLastError();
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (lookup != 0 || found == nullptr) {
        // An unknown name, or one with no address; a name service that could not be asked.
        m_LastError = lookup == WSATRY_AGAIN ? PORT_ERROR_HOST_LOOKUP : PORT_ERROR_HOST_UNKNOWN;
        if (found != nullptr) {
            ::freeaddrinfo(found);
        }
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_WRITE_TIMEOUT_MS);
    int error = WSAECONNREFUSED;
    SOCKET socket = INVALID_SOCKET;
    for (const addrinfo* address = found; address != nullptr && socket == INVALID_SOCKET;
         address = address->ai_next) {
        socket = ConnectTo(
            *address, deadline, [this] { return StopAsked(); }, error);
        if (error == PORT_ERROR_STOPPED) {
            break;
        }
    }
    ::freeaddrinfo(found);
    if (socket == INVALID_SOCKET) {
        m_LastError = error;
        return false;
    }
    // Bytes coming and the stream's end signal an event, which the front ends wait on beside
    // their timer. (The socket is non-blocking already.)
    const WSAEVENT event = ::WSACreateEvent();
    if (event == WSA_INVALID_EVENT || ::WSAEventSelect(socket, event, FD_READ | FD_CLOSE) != 0) {
        m_LastError = ::WSAGetLastError();
        if (event != WSA_INVALID_EVENT) {
            ::WSACloseEvent(event);
        }
        ::closesocket(socket);
        return false;
    }
    m_Event = reinterpret_cast<PortWaitHandle>(event);
    m_Socket = static_cast<int>(socket);
    m_PeerClosed = false;
    return true;
}

bool TcpPort::Close() {
    if (m_Socket >= 0) {
        ::closesocket(AsSocket(m_Socket));
        m_Socket = -1;
    }
    if (m_Event != NO_PORT_WAIT) {
        ::WSACloseEvent(reinterpret_cast<WSAEVENT>(m_Event));
        m_Event = NO_PORT_WAIT;
    }
    return true;
}

PortWaitHandle TcpPort::WaitHandle() const {
    if (m_Socket < 0 || m_PeerClosed || m_Event == NO_PORT_WAIT) {
        return NO_PORT_WAIT;
    }
    // The events recorded so far are taken (which resets the event); bytes still waiting, or a
    // stream that has ended, leave it set, since Winsock reports each only once until a read.
    const auto event = reinterpret_cast<WSAEVENT>(m_Event);
    WSANETWORKEVENTS events{};
    ::WSAEnumNetworkEvents(AsSocket(m_Socket), event, &events);
    u_long waiting = 0;
    ::ioctlsocket(AsSocket(m_Socket), static_cast<long>(FIONREAD), &waiting);
    if (waiting > 0 || (events.lNetworkEvents & FD_CLOSE) != 0) {
        ::WSASetEvent(event);
    }
    return m_Event;
}

bool TcpPort::Write(const std::uint8_t* bytes, int n) {
    if (m_Socket < 0) {
        return false;
    }
    if (n <= 0) {
        return n == 0;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_WRITE_TIMEOUT_MS);
    int written = 0;
    while (written < n) {
        const int done =
            ::send(AsSocket(m_Socket), reinterpret_cast<const char*>(bytes + written), n - written, 0);
        if (done > 0) {
            written += done;
            m_BytesWritten += static_cast<std::uint64_t>(done);
            continue;
        }
        if (done < 0 && ::WSAGetLastError() != WSAEWOULDBLOCK) {
            m_LastError = ::WSAGetLastError();
            m_PeerClosed = m_LastError == WSAECONNRESET || m_LastError == WSAECONNABORTED;
            return false;
        }
        const int left = MsLeft(deadline);
        if (left == 0) {
            m_LastError = WSAETIMEDOUT;
            return false;
        }
        WSAPOLLFD p{AsSocket(m_Socket), POLLWRNORM, 0};
        ::WSAPoll(&p, 1, left);
    }
    return true;
}

int TcpPort::BytesWaiting() {
    if (m_Socket < 0 || m_PeerClosed) {
        return 0;
    }
    u_long count = 0;
    if (::ioctlsocket(AsSocket(m_Socket), static_cast<long>(FIONREAD), &count) != 0) {
        m_LastError = ::WSAGetLastError();
        return 0;
    }
    if (count == 0) {
        // Nothing waiting, or the server ended the stream: a read tells the two apart.
        char probe = 0;
        const int got = ::recv(AsSocket(m_Socket), &probe, 1, MSG_PEEK);
        const int error = got < 0 ? ::WSAGetLastError() : 0;
        if (got == 0 || error == WSAECONNRESET || error == WSAECONNABORTED) {
            m_PeerClosed = true;
            m_LastError = WSAECONNRESET;
        }
    }
    return static_cast<int>(count);
}

int TcpPort::Read(std::uint8_t* buffer, int n) {
    if (m_Socket < 0 || n <= 0) {
        return 0;
    }
    const int waiting = BytesWaiting();
    if (waiting == 0) {
        return 0;
    }
    const int wanted = waiting < n ? waiting : n;
    const int done = ::recv(AsSocket(m_Socket), reinterpret_cast<char*>(buffer), wanted, 0);
    if (done < 0) {
        m_LastError = ::WSAGetLastError();
        return 0;
    }
    m_BytesRead += static_cast<std::uint64_t>(done);
    return done;
}
