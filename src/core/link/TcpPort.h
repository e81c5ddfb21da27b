// A network port: a raw TCP stream to a serial-over-network server (or to tarnwik-board --tcp),
// named "socket://HOST:PORT" (HOST a name, an IPv4 address or a bracketed IPv6 address). The
// stream carries the frames as they are; there are no line settings, so the rate is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "Port.h"

// The prefix of a network port's name.
constexpr const char* NETWORK_PORT_PREFIX = "socket://";

class TcpPort : public Port {
public:
    TcpPort() = default;
    ~TcpPort() override;
    TcpPort(const TcpPort&) = delete;
    TcpPort& operator=(const TcpPort&) = delete;

    // Connects to the name's host and port within PORT_WRITE_TIMEOUT_MS, unless the stop check
    // answers true first; the rate is ignored.
    bool Open(const std::string& name, int baud) override;
    bool Close() override;
    bool IsOpen() const override { return m_Socket >= 0; }
    bool Gone() const override { return m_Socket >= 0 && m_PeerClosed; }
    // The connection is waited for in short steps, each followed by this check.
    void SetStopCheck(std::function<bool()> stop) override { m_Stop = std::move(stop); }
    bool Write(const std::uint8_t* bytes, int n) override;
    int BytesWaiting() override;
    int Read(std::uint8_t* buffer, int n) override;
    PortKind Kind() const override { return PortKind::Network; }
    int LastError() const override { return m_LastError; }
    std::uint64_t BytesWritten() const override { return m_BytesWritten; }
    std::uint64_t BytesRead() const override { return m_BytesRead; }
    // Once the server has ended the stream there is nothing more to wait for.
#ifdef _WIN32
    // An event that the socket's network events (bytes came, the stream ended) signal.
    PortWaitHandle WaitHandle() const override;
#else
    PortWaitHandle WaitHandle() const override {
        return m_Socket >= 0 && !m_PeerClosed ? m_Socket : NO_PORT_WAIT;
    }
#endif

private:
    // Whether the stop check asks to end the opening.
    bool StopAsked() const {
        return m_Stop && m_Stop();
    }

    int m_Socket = -1;
    bool m_PeerClosed = false; // the server ended the stream, or reset it: nothing more will come
    std::function<bool()> m_Stop;
#ifdef _WIN32
    PortWaitHandle m_Event = NO_PORT_WAIT; // the socket's event object while open
#endif
    int m_LastError = 0;
    std::uint64_t m_BytesWritten = 0;
    std::uint64_t m_BytesRead = 0;
};

// Splits a network port's name, "socket://HOST:PORT" or "rfc2217://HOST:PORT", into its host
// and port; false when the name is not of that form.
bool ParseNetworkPortName(const std::string& name, std::string& host, std::string& port);
