// A loopback listener that never accepts, its queue filled, so that a further connection to it
// waits (its SYNs go unanswered) until the client gives up: a network port whose connection
// takes its time. Ok() is false where the system answers such connections at once instead.
// On POSIX and on Winsock (the Windows tests under wine, whose sockets are the host's).
//
//   BusyListener busy;
//   if (!busy.Ok()) GTEST_SKIP() << "connections to a full queue do not wait here";
//   port.Open(busy.Name(), 0);   // waits up to its connection time-out
#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

namespace tarnwik_test {

class BusyListener {
public:
    BusyListener() {
#if defined(_WIN32)
        WSADATA data{};
        m_Started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        if (!m_Started) {
            return;
        }
        m_Fd = ::socket(AF_INET, SOCK_STREAM, 0);
#else
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_Fd == NO_SOCKET || ::bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Fd, 0) != 0 ||
            ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_Address = address;
        m_Name = "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        // Connections the listener's queue takes complete at once; the first that waits shows
        // the queue full.
        for (int i = 0; i < 8 && !m_Full; ++i) {
            const Socket fd = NonBlockingSocket();
            if (fd == NO_SOCKET) {
                return;
            }
            m_Fillers.push_back(fd);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&m_Address), sizeof m_Address) == 0) {
                continue;
            }
#if defined(_WIN32)
            WSAPOLLFD p{fd, POLLWRNORM, 0};
            m_Full = ::WSAPoll(&p, 1, 300) == 0;
#else
            pollfd p{fd, POLLOUT, 0};
            m_Full = ::poll(&p, 1, 300) == 0;
#endif
        }
    }
    ~BusyListener() {
        for (const Socket fd : m_Fillers) {
            Close(fd);
        }
        if (m_Fd != NO_SOCKET) {
            Close(m_Fd);
        }
#if defined(_WIN32)
        if (m_Started) {
            ::WSACleanup();
        }
#endif
    }
    BusyListener(const BusyListener&) = delete;
    BusyListener& operator=(const BusyListener&) = delete;

    bool Ok() const {
        return m_Full;
    }
    const std::string& Name() const {
        return m_Name;
    }

private:
#if defined(_WIN32)
    using Socket = SOCKET;
    static constexpr Socket NO_SOCKET = INVALID_SOCKET;
    static Socket NonBlockingSocket() {
        const Socket fd = ::socket(AF_INET, SOCK_STREAM, 0);
        u_long nonBlocking = 1;
        if (fd != NO_SOCKET) {
            ::ioctlsocket(fd, static_cast<long>(FIONBIO), &nonBlocking);
        }
        return fd;
    }
    static void Close(Socket fd) {
        ::closesocket(fd);
    }
    bool m_Started = false;
#else
    using Socket = int;
    static constexpr Socket NO_SOCKET = -1;
    static Socket NonBlockingSocket() {
        return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    static void Close(Socket fd) {
        ::close(fd);
    }
#endif
    Socket m_Fd = NO_SOCKET;
    sockaddr_in m_Address{};
    std::string m_Name;
    std::vector<Socket> m_Fillers;
    bool m_Full = false;
};

} // namespace tarnwik_test
