// The simulated board's paced line: bytes in from the line with their arrival times, each fed to
// the board's frame reader when its time has come, and the answers' bytes out when theirs has;
// the line attached, detached and hung up. What the board answers is BoardRequests.cpp's.
#include "BoardSimulator.h"

#include "LineRate.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::int64_t NS_PER_MS = 1000000;

std::int64_t CeilMs(std::int64_t ns) {
    return (ns + NS_PER_MS - 1) / NS_PER_MS;
}

void MakeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
}

} // namespace

BoardSimulator::BoardSimulator(int masterFd, const BoardOptions& options)
    : m_Fd(masterFd), m_LineClosed(masterFd < 0), m_Options(options),
      m_Reader(BoardFrameTimeoutMs(options.baud)) {
    if (m_Fd >= 0) {
        MakeNonBlocking(m_Fd);
    }
    Pace(m_Options.baud);
}

void BoardSimulator::Pace(int baud) {
    m_Baud = baud > 0 ? baud : 0;
    m_ByteNs = 0;
    if (m_Baud > 0) {
        m_ByteNs =
            std::max<std::int64_t>(static_cast<std::int64_t>(LINE_BITS_PER_BYTE) * 1000000000LL / m_Baud, 1);
    }
    m_Reader.SetTimeoutMs(BoardFrameTimeoutMs(m_Baud));
}

void BoardSimulator::FollowLineRate() {
    // A line set to 0 baud has hung up (its holder closed it): the rate it had stays.
    const int rate = LineRateOf(m_Fd);
    if (rate > 0 && rate != m_Baud) {
        Pace(rate);
    }
}

BoardSimulator::~BoardSimulator() {
    if (m_Fd >= 0) {
        ::close(m_Fd);
    }
    if (m_HeldSlave >= 0) {
        ::close(m_HeldSlave);
    }
}

void BoardSimulator::AttachLine(int fd) {
    DetachLine();
    if (fd < 0 || m_HungUp) {
        if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    MakeNonBlocking(fd);
    m_Fd = fd;
    m_LineClosed = false;
    m_LineEnded = false;
}

void BoardSimulator::DetachLine() {
    if (m_Fd >= 0) {
        ::close(m_Fd);
    }
    m_Fd = -1;
    m_LineClosed = true;
    m_LineEnded = false;
}

void BoardSimulator::Step(std::int64_t nowMs) {
    StepNs(nowMs * NS_PER_MS);
}

void BoardSimulator::StepNs(std::int64_t atNs) {
    const std::int64_t nowNs = std::max(atNs, m_NowNs);
    m_NowNs = nowNs;
    if (m_HungUp) {
        return;
    }
    if (m_Options.rateFromLine && m_Fd >= 0) {
        FollowLineRate();
    }
    ReadLine(nowNs);
    TakeArrived(nowNs);
    if (!m_HungUp) {
        SendDue(nowNs);
    }
}

void BoardSimulator::ReadLine(std::int64_t nowNs) {
    if (m_Fd < 0) {
        return;
    }
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_Fd, buffer, sizeof buffer);
        if (got > 0) {
            m_LineClosed = false;
            m_BytesReceived += static_cast<std::uint64_t>(got);
            for (ssize_t i = 0; i < got; ++i) {
                // A paced byte has arrived once its ten bits have crossed the line, and the
                // line carries one byte after the other.
                std::int64_t arrival = nowNs;
                if (m_ByteNs > 0) {
                    arrival = std::max(nowNs, m_RxLineFreeNs) + m_ByteNs;
                    m_RxLineFreeNs = arrival;
                }
                m_Rx.push_back({buffer[i], arrival});
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            // The end of a stream: the TCP client has gone. (A pty reports EIO instead.)
            m_LineEnded = true;
            m_LineClosed = true;
            return;
        }
        // EIO: no one holds the other end open (the programmer closed its port). EAGAIN:
        // open, nothing waiting. Linux reads the bytes written before a close first.
        if (got < 0 && errno == EIO) {
            m_LineClosed = true;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_LineClosed = false;
        }
        return;
    }
}

void BoardSimulator::TakeArrived(std::int64_t nowNs) {
    while (!m_Rx.empty() && m_Rx.front().arrivalNs <= nowNs && !m_HungUp) {
        const RxByte byte = m_Rx.front();
        m_Rx.pop_front();
        if (m_Reader.Take(byte.value, byte.arrivalNs / NS_PER_MS)) {
            ++m_FramesReceived;
            HandleRequest(m_Reader.Code(), m_Reader.Data(), byte.arrivalNs);
        }
    }
}

void BoardSimulator::SendDue(std::int64_t nowNs) {
    std::uint8_t batch[4096];
    while (!m_Tx.empty()) {
        // Collect the bytes due by now; each paced byte ends on the wire one byte time after
        // the one before it, and not before its own ready time plus its byte time.
        std::size_t count = 0;
        std::int64_t lineFree = m_TxLineFreeNs;
        std::int64_t lastDue = 0;
        while (count < m_Tx.size() && count < sizeof batch) {
            const TxByte& byte = m_Tx[count];
            const std::int64_t due =
                m_ByteNs > 0 ? std::max(byte.readyNs, lineFree) + m_ByteNs : byte.readyNs;
            if (due > nowNs) {
                break;
            }
            batch[count++] = byte.value;
            lineFree = due;
            lastDue = due;
        }
        if (count == 0) {
            return;
        }
        const bool nobody = m_LineClosed || m_Fd < 0;
        if (nobody && m_Options.dropWhileClosed) {
            // No one listens, and this board loses what it sends then.
            LoseDue(count, lastDue);
            continue;
        }
        if (m_Fd < 0) {
            return; // no line at all (between two TCP clients): the answers wait for the next
        }
        // A real board answers whether or not anyone holds the port: with the pty's other end
        // closed the bytes still go out, and wait in the pty for the next opener.
        const ssize_t done = ::write(m_Fd, batch, count);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return; // the other end's queue is full; try again at the next step
            }
            m_LineClosed = true; // the line refuses them: they are lost on the wire
            LoseDue(count, lastDue);
            continue;
        }
        const std::size_t written = static_cast<std::size_t>(done);
        m_BytesSent += written;
        if (m_ByteNs > 0) {
            // Recompute the wire end of the last byte taken, in case the write was partial.
            std::int64_t free = m_TxLineFreeNs;
            for (std::size_t i = 0; i < written; ++i) {
                free = std::max(m_Tx[i].readyNs, free) + m_ByteNs;
            }
            m_TxLineFreeNs = free;
        } else {
            m_TxLineFreeNs = lastDue;
        }
        m_Tx.erase(m_Tx.begin(), m_Tx.begin() + static_cast<std::ptrdiff_t>(written));
        if (written < count) {
            return;
        }
    }
}

void BoardSimulator::LoseDue(std::size_t count, std::int64_t lastDueNs) {
    m_BytesLost += count;
    m_Tx.erase(m_Tx.begin(), m_Tx.begin() + static_cast<std::ptrdiff_t>(count));
    m_TxLineFreeNs = lastDueNs;
}

std::int64_t BoardSimulator::NextEventMs() const {
    const std::int64_t next = NextEventNs();
    return next < 0 ? -1 : CeilMs(next);
}

std::int64_t BoardSimulator::NextEventNs() const {
    std::int64_t next = -1;
    if (!m_Rx.empty()) {
        // The bytes already read are handled when the last of them has arrived: each is fed
        // to the decoder with its own arrival time, and the answers are scheduled from those.
        next = m_Rx.back().arrivalNs;
    }
    if (!m_Tx.empty()) {
        // The first byte's due time, or later: the end of its frame if that comes within the
        // batch, else the end of the batch.
        std::int64_t lineFree = m_TxLineFreeNs;
        std::int64_t due = 0;
        std::int64_t first = -1;
        for (const TxByte& byte : m_Tx) {
            due = m_ByteNs > 0 ? std::max(byte.readyNs, lineFree) + m_ByteNs : byte.readyNs;
            lineFree = due;
            if (first < 0) {
                first = due;
            }
            if (m_ByteNs == 0 || due > first + TX_BATCH_NS) {
                due = m_ByteNs == 0 ? first : first + TX_BATCH_NS;
                break;
            }
            if (byte.endsFrame) {
                break;
            }
        }
        next = next < 0 ? due : std::min(next, due);
    }
    return next;
}

void BoardSimulator::HangUp() {
    if (m_Fd >= 0) {
        // A slave descriptor held open keeps the pty's number allocated after the master is
        // closed; the device node itself disappears with the master.
        char slave[128] = {};
        if (::ptsname_r(m_Fd, slave, sizeof slave) == 0) {
            m_HeldSlave = ::open(slave, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
        ::close(m_Fd);
    }
    m_Fd = -1;
    m_HungUp = true;
    m_Rx.clear();
    m_Tx.clear();
}
