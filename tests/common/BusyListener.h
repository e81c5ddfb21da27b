// A loopback listener that never accepts, its queue filled, so that a further connection to it
// waits (its SYNs go unanswered) until the client gives up: a network port whose connection
// takes its time. Ok() is false where the system answers such connections at once instead.
//
//   BusyListener busy;
//   if (!busy.Ok()) GTEST_SKIP() << "connections to a full queue do not wait here";
//   port.Open(busy.Name(), 0);   // waits up to its connection time-out
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tarnwik_test {

class BusyListener {
public:
    BusyListener() {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_Fd < 0 || ::bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Fd, 0) != 0 ||
            ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_Address = address;
        m_Name = "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        // Connections the listener's queue takes complete at once; the first that waits shows
        // the queue full.
        for (int i = 0; i < 8 && !m_Full; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0) {
                return;
            }
            m_Fillers.push_back(fd);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&m_Address), sizeof m_Address) == 0) {
                continue;
            }
            pollfd p{fd, POLLOUT, 0};
            m_Full = ::poll(&p, 1, 300) == 0;
        }
    }
    ~BusyListener() {
        for (const int fd : m_Fillers) {
            ::close(fd);
        }
        if (m_Fd >= 0) {
            ::close(m_Fd);
        }
    }
    BusyListener(const BusyListener&) = delete;
    BusyListener& operator=(const BusyListener&) = delete;

    bool Ok() const { return m_Full; }
    const std::string& Name() const { return m_Name; }

private:
    int m_Fd = -1;
    sockaddr_in m_Address{};
    std::string m_Name;
    std::vector<int> m_Fillers;
    bool m_Full = false;
};

} // namespace tarnwik_test
