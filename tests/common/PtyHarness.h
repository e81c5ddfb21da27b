// Test harness for everything that talks to the board over a line: pseudo-terminal pairs, and
// the simulated board run on the master side in the test's own thread, stepped between the
// programmer's ticks with the test's clock. Real bytes through the real port; no sleeps. The
// host side is always seen through the port interface (Port.h), never through a descriptor.
//
// Use (header-only; link the test with tarnwik_board, which brings tarnwik_link):
//
//   #include "PtyHarness.h"
//   using namespace tarnwik_test;
//
//   // The board, with or without faults and pacing:
//   BoardOptions options;                     // from BoardSimulator.h
//   options.faults.eraseError = 5;            // ... any fault, options.baud = 19200 for pacing
//   PtyBoard board(options);
//   ASSERT_TRUE(board.Ok());
//   CSerial port;                             // or *ProgrammerState::link.port via the scheduler:
//   port.Open(board.SlavePath(), 19200);      // state.portName = board.SlavePath()
//   SendFrame(port, 3, nullptr, 0);
//   ASSERT_TRUE(board.Pump(port, nowMs));     // after every host tick, with the same clock
//   // now the acknowledgement and result are readable at port (BytesWaiting() counts them)
//   board.Board().Requests(), board.Board().Peek(BoardMemory::Primary, 0x100, 16), Preset(...)
//
//   Pump(host, nowMs) waits (at most 2 s, normally microseconds) until the board has read
//   every byte that host wrote so far (Port::BytesWritten), steps the board at nowMs, and
//   waits until every byte the board wrote in this call can be read at host
//   (Port::BytesWaiting). It answers false when that bound ran out: ASSERT_TRUE on it. The
//   host may be closed (the port closes after each operation); then the board still takes in
//   what the host wrote before closing, and nothing is awaited at the host's side.
//   The host's input queue on a pty holds about 4 KB: a host that leaves more than that unread
//   makes Pump answer false after its 2 s bound.
//   With the scheduler, a loop of `OnMainTimer(state); board.Pump(*state.link.port, now);
//   now += 10;` with `state.clock = [&] { return now; }` is deterministic: TickDriver in
//   SchedulerHarness.h does exactly this.
//
//   // A bare pseudo-terminal with no board, the test playing the board by hand:
//   RawPty pty;                                // master non-blocking, slave made raw and held
//   port.Open(pty.SlavePath(), 19200);
//   pty.Send({0x02, 0x04, 0x02, ...});         // bytes towards the host, back once they wait there
//   pty.SendFrame(6, {3});                     // a frame towards the host (FrameBytes.h)
//   pty.WriteMaster(bytes);                    // without waiting: for a host in another process
//   std::vector<std::uint8_t> got = pty.ReadMaster(8); // bytes from the host, waits up to 2 s
//   DecodeAll(pty.Drain(expected));            // everything from the host, at least expected
//   pty.CloseMaster();                         // the line hangs up
//   // To drive the programmer's state on it tick by tick: HandBoard (HandBoard.h).
//
//   // The board as a separate program, for end-to-end tests (see BoardProcess.h).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BoardSimulator.h"
#include "FrameBytes.h"
#include "Port.h"
#include "Serial.h"

namespace tarnwik_test {

constexpr int HARNESS_WAIT_MS = 2000; // bound of every wait for bytes crossing the pty

inline std::chrono::steady_clock::time_point HarnessDeadline(int timeoutMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

inline int HarnessMsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Bytes that a read of fd would return now (FIONREAD), 0 on failure: for the board's side of
// a pty, which is a plain descriptor.
inline int BytesReadable(int fd) {
    int count = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

// Waits until the host's port has at least count bytes to read, or timeoutMs has passed;
// answers the count found last. Linux moves pty bytes through a kernel work queue, so bytes
// written at one end may take a moment to show at the other.
inline int WaitForWaiting(Port& port, int count, int timeoutMs = HARNESS_WAIT_MS) {
    const auto deadline = HarnessDeadline(timeoutMs);
    int spins = 0;
    for (;;) {
        const int now = port.BytesWaiting();
        if (now >= count || HarnessMsLeft(deadline) == 0 || !port.IsOpen()) {
            return now;
        }
        // The work queue normally runs within microseconds: yield first, then back off a little.
        if (++spins < 1000) {
            std::this_thread::yield();
        } else {
            ::poll(nullptr, 0, 1);
        }
    }
}

// Opens a pty master (non-blocking, close-on-exec) and, with rawLine, makes its slave's line
// settings raw, so nothing the board sends is echoed back or translated while no one holds the
// slave open. Answers the master fd (-1 on failure) and the slave path.
inline int OpenPtyMaster(std::string& slavePath, bool rawLine = true) {
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char name[128] = {};
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        return -1;
    }
    slavePath = name;
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave >= 0) {
        termios t{};
        if (rawLine && ::tcgetattr(slave, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(slave, TCSANOW, &t);
        }
        ::close(slave);
    }
    return fd;
}

// A bare pseudo-terminal: the test plays the board on the master by hand. The test holds the
// slave open for the pair's whole life: bytes written to the master wait at the slave's input
// while the host's port is closed, the test can look at the slave's settings, and after
// CloseMaster the number stays taken, so a reopen of the path fails instead of reaching a pty
// that another test opened meanwhile.
class RawPty {
public:
    // rawLine: the slave starts raw, as the simulated board makes it; false leaves the
    // terminal's cooked defaults (echo, line editing, CR/LF), to show what the port's Open changes.
    explicit RawPty(bool rawLine = true) {
        m_Master = OpenPtyMaster(m_SlavePath, rawLine);
        if (m_Master >= 0) {
            m_Slave = ::open(m_SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
    }
    ~RawPty() {
        CloseMaster();
        if (m_Slave >= 0) {
            ::close(m_Slave);
        }
    }
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;

    bool Ok() const { return m_Master >= 0 && m_Slave >= 0; }
    int MasterFd() const { return m_Master; }
    // The test's own descriptor of the slave (not the host's port).
    int SlaveFd() const { return m_Slave; }
    const std::string& SlavePath() const { return m_SlavePath; }

    // The line hangs up: the host's reads see EOF/EIO, its writes fail, the device goes away.
    void CloseMaster() {
        if (m_Master >= 0) {
            ::close(m_Master);
        }
        m_Master = -1;
    }

    // Bytes towards the host; true when all went out. Does not wait for them to cross (a host
    // in another process may take them at once): see Send.
    bool WriteMaster(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        const auto deadline = HarnessDeadline(HARNESS_WAIT_MS);
        while (done < bytes.size() && m_Master >= 0) {
            const ssize_t n = ::write(m_Master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (HarnessMsLeft(deadline) == 0) {
                return false;
            } else {
                pollfd p{m_Master, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
        return done == bytes.size();
    }

    // Bytes towards a host in this process, back once they wait at the slave's input (where
    // the host's port counts them), whether the host's port is open or not.
    bool Send(const std::vector<std::uint8_t>& bytes) {
        const int target = Waiting() + static_cast<int>(bytes.size());
        if (!WriteMaster(bytes)) {
            return false;
        }
        const auto deadline = HarnessDeadline(HARNESS_WAIT_MS);
        while (Waiting() < target) {
            if (HarnessMsLeft(deadline) == 0) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    bool SendFrame(std::uint8_t command, const std::vector<std::uint8_t>& data = {}) {
        return Send(EncodedFrame(command, data));
    }
    // Bytes waiting at the slave's input, as the host's port would count them.
    int Waiting() const { return BytesReadable(m_Slave); }

    // Bytes from the host: waits until count bytes have come or timeoutMs has passed, and
    // answers what came (possibly fewer). Never reads beyond count.
    std::vector<std::uint8_t> ReadMaster(std::size_t count, int timeoutMs = HARNESS_WAIT_MS) {
        std::vector<std::uint8_t> got;
        const auto deadline = HarnessDeadline(timeoutMs);
        while (got.size() < count && m_Master >= 0) {
            std::uint8_t buffer[512];
            const std::size_t want = std::min(count - got.size(), sizeof buffer);
            const ssize_t n = ::read(m_Master, buffer, want);
            if (n > 0) {
                got.insert(got.end(), buffer, buffer + n);
                continue;
            }
            const int left = HarnessMsLeft(deadline);
            if (left == 0) {
                break;
            }
            pollfd p{m_Master, POLLIN, 0};
            const int ready = ::poll(&p, 1, std::min(left, 50));
            if (ready > 0 && (p.revents & POLLIN) == 0) {
                ::poll(nullptr, 0, 1); // a hang-up reported at once: back off
            }
        }
        return got;
    }

    // Every byte from the host that has reached the master, once at least atLeast have come
    // (or the harness's bound has passed).
    std::vector<std::uint8_t> Drain(std::size_t atLeast = 0) {
        std::vector<std::uint8_t> got = ReadMaster(atLeast);
        std::uint8_t buffer[512];
        ssize_t n;
        while (m_Master >= 0 && (n = ::read(m_Master, buffer, sizeof buffer)) > 0) {
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

private:
    int m_Master = -1;
    int m_Slave = -1;
    std::string m_SlavePath;
};

// The simulated board on a fresh pseudo-terminal, stepped by the test.
class PtyBoard {
public:
    explicit PtyBoard(const BoardOptions& options = {}) : m_Board(OpenPtyMaster(m_SlavePath), options) {}

    bool Ok() const { return m_Board.MasterFd() >= 0 || m_Board.HungUp(); }
    const std::string& SlavePath() const { return m_SlavePath; }
    BoardSimulator& Board() { return m_Board; }
    BoardSimulator* operator->() { return &m_Board; }

    // See the top of this file: the board catches up with everything host wrote, steps at
    // nowMs, and its answers are made readable at host before this returns.
    bool Pump(Port& host, std::int64_t nowMs) {
        const std::uint64_t written = host.BytesWritten();
        if (&host != m_Host || written < m_HostSeen) {
            m_Host = &host; // a new host object counts from 0
            m_HostSeen = 0;
        }
        m_Expected += written - m_HostSeen;
        m_HostSeen = written;
        Port* open = host.IsOpen() ? &host : nullptr;
        const int before = open != nullptr ? open->BytesWaiting() : 0;
        const std::uint64_t sentBefore = m_Board.BytesSent();
        const auto deadline = HarnessDeadline(HARNESS_WAIT_MS);
        bool ok = true;
        for (;;) {
            m_Board.Step(nowMs);
            if (m_Board.BytesReceived() >= m_Expected || m_Board.HungUp()) {
                break;
            }
            const int left = HarnessMsLeft(deadline);
            if (left == 0) {
                ok = false;
                break;
            }
            pollfd p{m_Board.MasterFd(), POLLIN, 0};
            const int ready = ::poll(&p, 1, std::min(left, 50));
            if (ready > 0 && (p.revents & POLLIN) == 0) {
                std::this_thread::yield(); // hung-up slave: bytes may still be in the work queue
            }
        }
        if (open != nullptr && !m_Board.HungUp()) {
            const int target = before + static_cast<int>(m_Board.BytesSent() - sentBefore);
            if (WaitForWaiting(*open, target) < target) {
                ok = false;
            }
        }
        return ok;
    }

    // Steps the board without waiting for anything (no host, or the host's port closed).
    void Step(std::int64_t nowMs) { m_Board.Step(nowMs); }

private:
    std::string m_SlavePath; // declared before m_Board: OpenPtyMaster fills it in m_Board's initialiser
    BoardSimulator m_Board;
    const Port* m_Host = nullptr;
    std::uint64_t m_HostSeen = 0;
    std::uint64_t m_Expected = 0;
};

} // namespace tarnwik_test
