// TcpPort on POSIX sockets: a non-blocking stream with Nagle's delay off, so that every frame
// goes out when it is written, every segment acknowledged at once, reads that never wait and
// writes bounded by 5000 ms.
#include "TcpPort.h"

#include <cerrno>
#include <chrono>
#include <functional>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Acknowledges what comes at once instead of holding the acknowledgement back for a reply to
// carry it: this end replies only once the whole result has come, and a server that keeps
// Nagle's algorithm on sends the rest of a result only when its first part has been
// acknowledged, so a delayed acknowledgement would stall every block. Linux leaves the quick
// mode again on its own, so it is asked for anew after every read.
void AcknowledgeAtOnce(int fd) {
#ifdef TCP_QUICKACK
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)fd;
#endif
}

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The connection is waited for in steps of this length, so that a stop asked for meanwhile
// (Ctrl+C) ends it at once, whether or not the signal breaks the wait.
constexpr int CONNECT_STEP_MS = 50;

// Connects one address of the host; answers the socket, or -1 with the error in error.
int ConnectTo(const addrinfo& address, Clock::time_point deadline, const std::function<bool()>& stopAsked,
              int& error) {
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            error = errno;
            ::close(fd);
            return -1;
        }
        pollfd p{fd, POLLOUT, 0};
        int ready = 0;
        for (;;) {
            if (stopAsked()) {
                error = PORT_ERROR_STOPPED;
                ::close(fd);
                return -1;
            }
            const int left = MsLeft(deadline);
            ready = ::poll(&p, 1, left < CONNECT_STEP_MS ? left : CONNECT_STEP_MS);
            if (ready > 0 || (ready < 0 && errno != EINTR) || left == 0) {
                break;
            }
        }
        int result = 0;
        socklen_t length = sizeof result;
        if (ready <= 0) {
            error = ready == 0 ? ETIMEDOUT : errno;
            ::close(fd);
            return -1;
        }
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0 || result != 0) {
            error = result != 0 ? result : errno;
            ::close(fd);
            return -1;
        }
    }
    // A request is one write; Nagle's algorithm would hold it back until the last one's answer.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    AcknowledgeAtOnce(fd);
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
        m_LastError = PORT_ERROR_NAME;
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
        m_LastError =
            lookup == EAI_AGAIN || lookup == EAI_SYSTEM ? PORT_ERROR_HOST_LOOKUP : PORT_ERROR_HOST_UNKNOWN;
        if (found != nullptr) {
            ::freeaddrinfo(found);
        }
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_WRITE_TIMEOUT_MS);
    int error = ECONNREFUSED;
    for (const addrinfo* address = found; address != nullptr && m_Socket < 0; address = address->ai_next) {
        m_Socket = ConnectTo(
            *address, deadline, [this] { return StopAsked(); }, error);
        if (error == PORT_ERROR_STOPPED) {
            break;
        }
    }
    ::freeaddrinfo(found);
    if (m_Socket < 0) {
        m_LastError = error;
        return false;
    }
    m_PeerClosed = false;
    return true;
}

bool TcpPort::Close() {
    if (m_Socket >= 0) {
        ::close(m_Socket);
        m_Socket = -1;
    }
    return true;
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
        const ssize_t done =
            ::send(m_Socket, bytes + written, static_cast<std::size_t>(n - written), MSG_NOSIGNAL);
        if (done > 0) {
            written += static_cast<int>(done);
            m_BytesWritten += static_cast<std::uint64_t>(done);
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            m_LastError = errno; // EPIPE, ECONNRESET: the server has gone
            m_PeerClosed = errno == EPIPE || errno == ECONNRESET;
            return false;
        }
        const int left = MsLeft(deadline);
        if (left == 0) {
            m_LastError = ETIMEDOUT;
            return false;
        }
        pollfd p{m_Socket, POLLOUT, 0};
        if (::poll(&p, 1, left) < 0 && errno != EINTR) {
            m_LastError = errno;
            return false;
        }
    }
    return true;
}

int TcpPort::BytesWaiting() {
    if (m_Socket < 0 || m_PeerClosed) {
        return 0;
    }
    int count = 0;
    if (::ioctl(m_Socket, FIONREAD, &count) != 0) {
        m_LastError = errno;
        return 0;
    }
    if (count == 0) {
        // Nothing waiting, or the server ended (or reset) the stream: a read tells them apart.
        std::uint8_t probe = 0;
        const ssize_t got = ::recv(m_Socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0 || (got < 0 && (errno == ECONNRESET || errno == EPIPE || errno == ETIMEDOUT))) {
            m_PeerClosed = true;
            m_LastError = ECONNRESET;
        }
    }
    return count > 0 ? count : 0;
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
    const ssize_t done = ::recv(m_Socket, buffer, static_cast<std::size_t>(wanted), MSG_DONTWAIT);
    if (done < 0) {
        m_LastError = errno;
        return 0;
    }
    m_BytesRead += static_cast<std::uint64_t>(done);
    AcknowledgeAtOnce(m_Socket);
    return static_cast<int>(done);
}
