// A scripted telnet server on a loopback port the system picks, in a thread of its own: it plays
// a serial-over-network server's side of the COM-PORT option as a plan says (agreeing, answering
// each setting with what was asked or with another value, or not at all), or a plain telnet
// server that refuses the option, or one that never answers. Its telnet decoding is its own, so
// that the port's bytes are checked against a second reading of the protocol.
//
//   ComPortPlan plan;                       // agrees and echoes every setting
//   plan.baudAnswer = 9600;                 // ... or holds another rate
//   FakeComPortServer server(plan);
//   ASSERT_TRUE(server.Ok());
//   Rfc2217Port port;
//   port.Open(server.Name(), 115200);       // rfc2217://127.0.0.1:N
//   server.Commands();                      // the COM-PORT commands it received, in order
//   server.SendData({0xFF, 0x01});          // towards the port, 0xFF doubled
//   server.WaitForData(3);  server.Data();  // the port's data bytes, undoubled; Raw(): as sent
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tarnwik_test {

constexpr std::uint8_t TN_IAC = 255;
constexpr std::uint8_t TN_DONT = 254;
constexpr std::uint8_t TN_DO = 253;
constexpr std::uint8_t TN_WONT = 252;
constexpr std::uint8_t TN_WILL = 251;
constexpr std::uint8_t TN_SB = 250;
constexpr std::uint8_t TN_SE = 240;
constexpr std::uint8_t TN_BINARY = 0;
constexpr std::uint8_t TN_COM_PORT = 44;

// What the server does. An answer of AS_ASKED repeats the value asked for; NO_ANSWER sends none.
struct ComPortPlan {
    static constexpr long long AS_ASKED = -1;
    static constexpr long long NO_ANSWER = -2;
    enum class Option { Agree, Refuse, Ignore };
    Option option = Option::Agree;
    long long baudAnswer = AS_ASKED;
    long long dataSizeAnswer = AS_ASKED;
    long long parityAnswer = AS_ASKED;
    long long stopSizeAnswer = AS_ASKED;
    long long controlAnswer = AS_ASKED;
    long long purgeAnswer = AS_ASKED;
    // The board's bytes that were under way before the purge: sent just ahead of its answer.
    std::vector<std::uint8_t> beforePurgeAnswer;
};

struct ComPortCommand {
    std::uint8_t command = 0;
    std::vector<std::uint8_t> value;
};

inline bool operator==(const ComPortCommand& a, const ComPortCommand& b) {
    return a.command == b.command && a.value == b.value;
}

inline std::ostream& operator<<(std::ostream& out, const ComPortCommand& c) {
    out << "command " << int(c.command) << " [";
    for (auto b : c.value) {
        out << ' ' << int(b);
    }
    return out << " ]";
}

class FakeComPortServer {
public:
    explicit FakeComPortServer(ComPortPlan plan) : m_Plan(std::move(plan)) {
        m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_Listener < 0 ||
            ::bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Listener, 2) != 0 ||
            ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_Name = "rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        m_Thread = std::thread([this] { Serve(); });
    }
    ~FakeComPortServer() {
        m_Stop = true;
        if (m_Thread.joinable()) {
            m_Thread.join();
        }
        CloseClient();
        if (m_Listener >= 0) {
            ::close(m_Listener);
        }
    }
    FakeComPortServer(const FakeComPortServer&) = delete;
    FakeComPortServer& operator=(const FakeComPortServer&) = delete;

    bool Ok() const { return !m_Name.empty(); }
    const std::string& Name() const { return m_Name; }

    std::vector<ComPortCommand> Commands() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Commands;
    }
    std::vector<std::uint8_t> Data() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Data;
    }
    std::vector<std::uint8_t> Raw() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Raw;
    }
    // Whether the client has ended its connection.
    bool ClientEnded() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_ClientEnded;
    }
    // Waits (at most timeoutMs) until the server holds count data bytes, count commands, count
    // raw bytes, or has seen the client end.
    bool WaitForData(std::size_t count, int timeoutMs = 5000) {
        return WaitFor([&] { return m_Data.size() >= count; }, timeoutMs);
    }
    bool WaitForCommands(std::size_t count, int timeoutMs = 5000) {
        return WaitFor([&] { return m_Commands.size() >= count; }, timeoutMs);
    }
    bool WaitForRaw(std::size_t count, int timeoutMs = 5000) {
        return WaitFor([&] { return m_Raw.size() >= count; }, timeoutMs);
    }
    bool WaitForEnd(int timeoutMs = 5000) {
        return WaitFor([&] { return m_ClientEnded; }, timeoutMs);
    }

    // Data towards the port, each 0xFF doubled; or bytes exactly as given.
    void SendData(const std::vector<std::uint8_t>& bytes) { SendRaw(Doubled(bytes)); }
    void SendRaw(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        SendLocked(bytes);
    }
    // Ends the connection from the server's side.
    void CloseClient() {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (m_Client >= 0) {
            ::close(m_Client);
            m_Client = -1;
        }
    }

    static std::vector<std::uint8_t> Doubled(const std::vector<std::uint8_t>& bytes) {
        std::vector<std::uint8_t> out;
        for (std::uint8_t byte : bytes) {
            out.push_back(byte);
            if (byte == TN_IAC) {
                out.push_back(TN_IAC);
            }
        }
        return out;
    }

private:
    enum class State { Data, Iac, Negotiation, SbOption, SbData, SbIac };

    template <typename Done> bool WaitFor(Done done, int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (done()) {
                    return true;
                }
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            ::poll(nullptr, 0, 2);
        }
    }

    void SendLocked(const std::vector<std::uint8_t>& bytes) {
        if (m_Client >= 0 && !bytes.empty()) {
            (void)::send(m_Client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    }

    void Serve() {
        while (!m_Stop) {
            pollfd fds[2] = {{m_Listener, POLLIN, 0}, {-1, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                fds[1].fd = m_Client;
            }
            if (::poll(fds, 2, 10) <= 0) {
                continue;
            }
            if ((fds[0].revents & POLLIN) != 0) {
                const int client = ::accept4(m_Listener, nullptr, nullptr, SOCK_CLOEXEC);
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Client >= 0) {
                    ::close(m_Client);
                }
                m_Client = client;
                m_ClientEnded = false;
                m_State = State::Data;
            }
            if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                std::uint8_t buffer[4096];
                const ssize_t got = ::recv(fds[1].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (got <= 0) {
                    m_ClientEnded = true;
                    if (m_Client == fds[1].fd) {
                        ::close(m_Client);
                        m_Client = -1;
                    }
                    continue;
                }
                m_Raw.insert(m_Raw.end(), buffer, buffer + got);
                for (ssize_t i = 0; i < got; ++i) {
                    Take(buffer[i]);
                }
            }
        }
    }

    // One byte of the client's stream, under the lock.
    void Take(std::uint8_t byte) {
        switch (m_State) {
        case State::Data:
            if (byte == TN_IAC) {
                m_State = State::Iac;
            } else {
                m_Data.push_back(byte);
            }
            break;
        case State::Iac:
            if (byte == TN_IAC) {
                m_Data.push_back(byte);
                m_State = State::Data;
            } else if (byte >= TN_WILL && byte <= TN_DONT) {
                m_Verb = byte;
                m_State = State::Negotiation;
            } else if (byte == TN_SB) {
                m_State = State::SbOption;
            } else {
                m_State = State::Data;
            }
            break;
        case State::Negotiation:
            Negotiate(m_Verb, byte);
            m_State = State::Data;
            break;
        case State::SbOption:
            m_SbOption = byte;
            m_Sb.clear();
            m_State = State::SbData;
            break;
        case State::SbData:
            if (byte == TN_IAC) {
                m_State = State::SbIac;
            } else {
                m_Sb.push_back(byte);
            }
            break;
        case State::SbIac:
            if (byte == TN_IAC) {
                m_Sb.push_back(byte);
                m_State = State::SbData;
            } else {
                if (byte == TN_SE && m_SbOption == TN_COM_PORT && !m_Sb.empty()) {
                    Command(m_Sb);
                }
                m_State = State::Data;
            }
            break;
        }
    }

    // Binary data is agreed to; the COM-PORT option as planned; everything else refused.
    void Negotiate(std::uint8_t verb, std::uint8_t option) {
        if (verb == TN_WONT || verb == TN_DONT) {
            return;
        }
        const bool offer = verb == TN_WILL;
        bool agree = option == TN_BINARY;
        if (option == TN_COM_PORT && offer) {
            if (m_Plan.option == ComPortPlan::Option::Ignore) {
                return;
            }
            agree = m_Plan.option == ComPortPlan::Option::Agree;
        }
        const std::uint8_t reply = offer ? (agree ? TN_DO : TN_DONT) : (agree ? TN_WILL : TN_WONT);
        SendLocked({TN_IAC, reply, option});
    }

    void Command(const std::vector<std::uint8_t>& sb) {
        ComPortCommand command{sb[0], std::vector<std::uint8_t>(sb.begin() + 1, sb.end())};
        m_Commands.push_back(command);
        long long answer = ComPortPlan::NO_ANSWER;
        switch (command.command) {
        case 1:
            answer = m_Plan.baudAnswer;
            break;
        case 2:
            answer = m_Plan.dataSizeAnswer;
            break;
        case 3:
            answer = m_Plan.parityAnswer;
            break;
        case 4:
            answer = m_Plan.stopSizeAnswer;
            break;
        case 5:
            answer = m_Plan.controlAnswer;
            break;
        case 12:
            SendLocked(Doubled(m_Plan.beforePurgeAnswer));
            answer = m_Plan.purgeAnswer;
            break;
        default:
            break;
        }
        if (answer == ComPortPlan::NO_ANSWER) {
            return;
        }
        std::vector<std::uint8_t> value = command.value;
        if (answer != ComPortPlan::AS_ASKED) {
            value.clear();
            const int width = command.command == 1 ? 4 : 1;
            for (int i = width - 1; i >= 0; --i) {
                value.push_back(static_cast<std::uint8_t>(answer >> (8 * i)));
            }
        }
        std::vector<std::uint8_t> reply = {TN_IAC, TN_SB, TN_COM_PORT,
                                           static_cast<std::uint8_t>(command.command + 100)};
        const std::vector<std::uint8_t> doubled = Doubled(value);
        reply.insert(reply.end(), doubled.begin(), doubled.end());
        reply.insert(reply.end(), {TN_IAC, TN_SE});
        SendLocked(reply);
    }

    ComPortPlan m_Plan;
    int m_Listener = -1;
    std::string m_Name;
    std::thread m_Thread;
    std::atomic<bool> m_Stop{false};

    std::mutex m_Mutex; // guards everything below
    int m_Client = -1;
    bool m_ClientEnded = false;
    State m_State = State::Data;
    std::uint8_t m_Verb = 0;
    std::uint8_t m_SbOption = 0;
    std::vector<std::uint8_t> m_Sb;
    std::vector<ComPortCommand> m_Commands;
    std::vector<std::uint8_t> m_Data;
    std::vector<std::uint8_t> m_Raw;
};

} // namespace tarnwik_test
