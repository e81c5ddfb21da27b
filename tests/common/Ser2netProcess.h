// Debian's ser2net started for a test in front of a device (the simulated board's pty), from
// the repository's configuration (tests/data/ser2net-board.yaml): telnet with the COM-PORT
// option on a loopback port that the test picks free, the line's own rate set low. Its log goes
// to a file of the test's temporary folder; it is ended at destruction.
//
//   BoardProcess board({"--line-rate"});
//   Ser2netProcess server(board.DevicePath());
//   ASSERT_TRUE(server.Ok()) << server.Error();
//   RunCommand({TARNWIK_CLI_EXE, "--port", server.Name(), "--baud", "115200", "erase"});
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "Files.h"
#include "Process.h"
#include "TempFolder.h"

namespace tarnwik_test {

#ifndef TARNWIK_TEST_DATA
#define TARNWIK_TEST_DATA "tests/data"
#endif

constexpr const char* SER2NET_EXE = "/usr/sbin/ser2net";
constexpr const char* SER2NET_CONFIG = TARNWIK_TEST_DATA "/ser2net-board.yaml";
// The rate the configuration gives the line, before a client sets one.
constexpr int SER2NET_CONFIG_BAUD = 1200;

class Ser2netProcess {
public:
    explicit Ser2netProcess(const std::string& device) {
        if (::access(SER2NET_EXE, X_OK) != 0) {
            m_Error = std::string(SER2NET_EXE) + " is missing: scripts/setup installs Debian's ser2net";
            return;
        }
        const std::string config = ReadWholeFile(SER2NET_CONFIG);
        if (config.empty()) {
            m_Error = std::string("cannot read ") + SER2NET_CONFIG;
            return;
        }
        // A port found free may be taken by someone else before ser2net binds it: try again.
        for (int attempt = 0; attempt < 5 && m_Name.empty(); ++attempt) {
            const int port = FreeLoopbackPort();
            if (port <= 0) {
                continue;
            }
            const std::string path = m_Dir.File("ser2net-" + std::to_string(attempt) + ".yaml");
            WriteWholeFile(path, Filled(config, device, port));
            const std::string log = m_Dir.File("ser2net.log");
            m_Program = std::make_unique<RunningProgram>(std::vector<std::string>{
                "/bin/sh", "-c",
                "exec " + std::string(SER2NET_EXE) + " -n -c '" + path + "' 2>>'" + log + "'"});
            if (m_Program->Started() && Accepts(port)) {
                m_Port = port;
                m_Name = "rfc2217://127.0.0.1:" + std::to_string(port);
                return;
            }
            m_Program.reset();
            m_Error =
                "ser2net did not listen on 127.0.0.1:" + std::to_string(port) + ": " + ReadWholeFile(log);
        }
    }

    bool Ok() const { return !m_Name.empty(); }
    const std::string& Error() const { return m_Error; }
    // rfc2217://127.0.0.1:PORT
    const std::string& Name() const { return m_Name; }
    int Port() const { return m_Port; }

private:
    static std::string Filled(std::string text, const std::string& device, int port) {
        const auto put = [&text](const std::string& mark, const std::string& value) {
            for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
                text.replace(at, mark.size(), value);
                at += value.size();
            }
        };
        put("@DEVICE@", device);
        put("@PORT@", std::to_string(port));
        return text;
    }

    static int FreeLoopbackPort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int port = -1;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return port;
    }

    // Whether ser2net serves the port within 10 s: a connection is made and at once ended
    // (ser2net opens the device for it and closes it again).
    bool Accepts(int port) {
        for (int tries = 0; tries < 200; ++tries) {
            if (!m_Program->Running()) {
                return false;
            }
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(port));
            const bool connected =
                fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            if (fd >= 0) {
                ::close(fd);
            }
            if (connected) {
                return true;
            }
            ::poll(nullptr, 0, 50);
        }
        return false;
    }

    TempFolder m_Dir{"tarnwik-ser2net"};
    std::unique_ptr<RunningProgram> m_Program;
    std::string m_Name;
    std::string m_Error;
    int m_Port = 0;
};

} // namespace tarnwik_test
