// A pseudo-terminal for the link's tests: the programmer's CSerial opens the slave by name, the
// test plays the board on the master with plain reads and writes. The kernel hands bytes from
// one end of a pty to the other a moment after the write, so Send and Drain wait (on poll, with
// a deadline) until the bytes have crossed; the tests themselves never sleep.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "Frame.h"

class LinkPty {
public:
    // raw: the slave starts in raw mode, as the simulated board creates it; else the
    // terminal's cooked defaults, to show what CSerial::Open changes.
    explicit LinkPty(bool raw = true) {
        termios settings{};
        termios* arg = nullptr;
        if (raw) {
            ::cfmakeraw(&settings);
            arg = &settings;
        }
        char name[256] = {};
        if (::openpty(&m_Master, &m_Slave, name, arg, nullptr) != 0) {
            m_Master = m_Slave = -1;
            return;
        }
        m_SlaveName = name;
        ::fcntl(m_Master, F_SETFL, ::fcntl(m_Master, F_GETFL) | O_NONBLOCK);
    }
    ~LinkPty() {
        CloseMaster();
        CloseSlave();
    }
    LinkPty(const LinkPty&) = delete;
    LinkPty& operator=(const LinkPty&) = delete;

    bool Ok() const { return m_Master >= 0; }
    const std::string& SlaveName() const { return m_SlaveName; }
    int Master() const { return m_Master; }
    int Slave() const { return m_Slave; }

    // The board's end: bytes to the programmer, back once they wait at the slave's input.
    bool Send(const std::vector<std::uint8_t>& bytes) const {
        const int before = Waiting();
        if (::write(m_Master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (m_Slave >= 0 && Waiting() < before + static_cast<int>(bytes.size())) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            ::sched_yield();
        }
        return true;
    }
    // Bytes waiting at the slave's input, as the programmer's port would count them.
    int Waiting() const {
        int count = 0;
        if (m_Slave < 0 || ::ioctl(m_Slave, FIONREAD, &count) != 0) {
            return 0;
        }
        return count;
    }
    bool SendFrame(std::uint8_t command, const std::vector<std::uint8_t>& data = {}) const {
        return Send(Encoded(command, data));
    }
    // Everything the programmer has written, once at least `expected` bytes have crossed.
    std::vector<std::uint8_t> Drain(std::size_t expected = 0) const {
        std::vector<std::uint8_t> out;
        std::uint8_t buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const ssize_t n = ::read(m_Master, buffer, sizeof buffer);
            if (n > 0) {
                out.insert(out.end(), buffer, buffer + n);
                continue;
            }
            if (out.size() >= expected || std::chrono::steady_clock::now() > deadline) {
                break;
            }
            pollfd p{m_Master, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
        return out;
    }
    // The other end hangs up, as a board that is switched off or an adapter that is pulled.
    void CloseMaster() {
        if (m_Master >= 0) {
            ::close(m_Master);
            m_Master = -1;
        }
    }
    // The slave descriptor that openpty hands out keeps the line up while the programmer's
    // port is closed; tests that look at the slave's own settings close it first.
    void CloseSlave() {
        if (m_Slave >= 0) {
            ::close(m_Slave);
            m_Slave = -1;
        }
    }

    static std::vector<std::uint8_t> Encoded(std::uint8_t command, const std::vector<std::uint8_t>& data) {
        std::uint8_t frame[FRAME_BUFFER_SIZE];
        const std::size_t size = EncodeFrame(command, data.data(), static_cast<int>(data.size()), frame);
        return {frame, frame + size};
    }

private:
    int m_Master = -1;
    int m_Slave = -1;
    std::string m_SlaveName;
};

// Splits a byte stream into the frames it holds, with the programmer's own decoder.
struct DecodedFrame {
    std::uint8_t command;
    std::vector<std::uint8_t> data;
};
inline std::vector<DecodedFrame> DecodeAll(const std::vector<std::uint8_t>& bytes) {
    std::vector<DecodedFrame> frames;
    FrameDecoder decoder;
    ReceivedFrame frame;
    for (std::uint8_t b : bytes) {
        if (FeedFrameByte(decoder, frame, b, 0)) {
            frames.push_back({frame.command, {frame.data, frame.data + frame.length}});
        }
    }
    return frames;
}
