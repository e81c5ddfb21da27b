// The simulated board's protocol handling: bytes in from the line, frames decoded with the
// link's decoder, requests carried out on the memories, acknowledgement and result queued
// with their wire times, bytes out when their time has come.
#include "BoardSimulator.h"

#include "LineRate.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::int64_t NS_PER_MS = 1000000;
constexpr int BITS_PER_BYTE = 10; // start bit, 8 data bits, stop bit

// The request's address, from as many of its first four bytes as the payload has.
std::uint32_t RequestAddress(const std::vector<std::uint8_t>& payload) {
    std::uint8_t bytes[4] = {};
    std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 4), bytes);
    return GetWireAddress(bytes);
}

// The decoder's clock is a signed 32-bit count that wraps to 0 after 0x7FFFFFFF.
std::int32_t DecoderClock(std::int64_t ns) {
    return static_cast<std::int32_t>((ns / NS_PER_MS) % 0x80000000LL);
}

std::int64_t CeilMs(std::int64_t ns) {
    return (ns + NS_PER_MS - 1) / NS_PER_MS;
}

} // namespace

namespace {
// The address a read or write result names: the request's, unless a fault says otherwise. The
// programmer does not examine it (a write error shows it).
std::uint32_t EchoedAddress(std::uint32_t address, const BoardFaults& faults) {
    return faults.echoZeros ? 0 : address + static_cast<std::uint32_t>(faults.echoOffset);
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
      m_Primary(BOARD_PRIMARY_END - BOARD_PRIMARY_BASE, 0xFF),
      m_Secondary(BOARD_SECONDARY_END - BOARD_SECONDARY_BASE, 0xFF),
      m_BootRam(BOARD_BOOT_RAM_END - BOARD_BOOT_RAM_BASE, 0xFF) {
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
            std::max<std::int64_t>(static_cast<std::int64_t>(BITS_PER_BYTE) * 1000000000LL / m_Baud, 1);
    }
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
        const std::int32_t clock = DecoderClock(byte.arrivalNs);
        CheckFrameTimeout(m_Decoder, clock, FrameTimeoutMs(m_Baud));
        if (FeedFrameByte(m_Decoder, m_Frame, byte.value, clock)) {
            ++m_FramesReceived;
            HandleRequest(byte.arrivalNs);
        }
    }
}

void BoardSimulator::HandleRequest(std::int64_t atNs) {
    const std::uint8_t code = m_Frame.command;
    std::vector<std::uint8_t> payload(m_Frame.data, m_Frame.data + m_Frame.length);
    if (m_Options.keepLog) {
        m_Requests.push_back({code, payload, atNs / NS_PER_MS});
    }
    const BoardFaults& faults = m_Options.faults;
    if (faults.hangUpAfterFrames > 0 &&
        m_FramesReceived >= static_cast<std::uint64_t>(faults.hangUpAfterFrames)) {
        HangUp();
        return;
    }
    if (faults.silent) {
        return;
    }
    const std::uint64_t index = m_RequestsAnswered++;
    const std::int64_t ackAtNs = atNs + static_cast<std::int64_t>(std::max(faults.lateAckMs, 0)) * NS_PER_MS;
    if (faults.wrongAck || index < static_cast<std::uint64_t>(std::max(faults.wrongAckFirst, 0))) {
        const std::uint8_t wrong = static_cast<std::uint8_t>(code + 1);
        QueueFrame(ackAtNs, BOARD_ACK, &wrong, 1);
        return;
    }
    QueueFrame(ackAtNs, BOARD_ACK, &code, faults.emptyAck ? 0 : 1);

    std::uint8_t result[FRAME_MAX_PAYLOAD] = {};
    int resultLength = 1;
    switch (code) {
    case BOARD_ERASE_PRIMARY:
    case BOARD_ERASE_SECONDARY: {
        if (faults.eraseError != 0) {
            result[ERASE_RESULT_ERROR] = static_cast<std::uint8_t>(faults.eraseError);
            break;
        }
        auto& memory = MemoryOf(code == BOARD_ERASE_PRIMARY ? BoardMemory::Primary : BoardMemory::Secondary);
        std::fill(memory.begin(), memory.end(), 0xFF);
        result[ERASE_RESULT_ERROR] = BOARD_OK;
        break;
    }
    case BOARD_WRITE_PRIMARY:
    case BOARD_WRITE_SECONDARY:
    case BOARD_WRITE_BOOT_RAM: {
        const BoardMemory which = code == BOARD_WRITE_PRIMARY     ? BoardMemory::Primary
                                  : code == BOARD_WRITE_SECONDARY ? BoardMemory::Secondary
                                                                  : BoardMemory::BootRam;
        const std::uint32_t address = RequestAddress(payload);
        if (code != BOARD_WRITE_BOOT_RAM) {
            PutWireAddress(&result[WRITE_RESULT_ADDRESS], EchoedAddress(address, faults));
            resultLength = WRITE_RESULT_ADDRESS + 4;
        }
        const std::size_t n = payload.size() > WRITE_REQUEST_COUNT ? payload[WRITE_REQUEST_COUNT] : 0;
        if (payload.size() < WRITE_REQUEST_DATA || payload.size() != WRITE_REQUEST_DATA + n) {
            result[WRITE_RESULT_ERROR] = BOARD_ERROR_FORMAT;
            break;
        }
        if (faults.writeError != 0) {
            result[WRITE_RESULT_ERROR] = static_cast<std::uint8_t>(faults.writeError);
            break;
        }
        const std::uint64_t end = static_cast<std::uint64_t>(address) + n;
        if (address < BaseOf(which) || end > EndOf(which)) {
            result[WRITE_RESULT_ERROR] = BOARD_ERROR_RANGE;
            break;
        }
        auto& memory = MemoryOf(which);
        const std::size_t offset = address - BaseOf(which);
        for (std::size_t i = 0; i < n; ++i) {
            // Flash can only clear bits; the boot RAM takes the bytes as they come.
            const std::uint8_t value = payload[WRITE_REQUEST_DATA + i];
            memory[offset + i] = which == BoardMemory::BootRam ? value : (memory[offset + i] & value);
        }
        result[WRITE_RESULT_ERROR] = BOARD_OK;
        break;
    }
    case BOARD_READ_PRIMARY:
    case BOARD_READ_SECONDARY:
    case BOARD_READ_BOOT_RAM: {
        const BoardMemory which = code == BOARD_READ_PRIMARY     ? BoardMemory::Primary
                                  : code == BOARD_READ_SECONDARY ? BoardMemory::Secondary
                                                                 : BoardMemory::BootRam;
        const std::uint32_t address = RequestAddress(payload);
        PutWireAddress(&result[READ_RESULT_ADDRESS], EchoedAddress(address, faults));
        std::uint32_t n = payload.size() > READ_REQUEST_COUNT ? payload[READ_REQUEST_COUNT] : 0;
        n += static_cast<std::uint32_t>(std::max(faults.readExtra, 0));
        std::uint32_t end = EndOf(which);
        if (faults.readEnd > 0) {
            end = std::min(end, faults.readEnd);
        }
        const std::uint32_t available = address >= BaseOf(which) && address < end ? end - address : 0;
        n = std::min(n, available);
        if (faults.readLimit > 0) {
            n = std::min(n, static_cast<std::uint32_t>(faults.readLimit));
        }
        n = std::min(n, static_cast<std::uint32_t>(BOARD_READ_MAX));
        result[READ_RESULT_COUNT] = static_cast<std::uint8_t>(n);
        const auto& memory = MemoryOf(which);
        for (std::uint32_t i = 0; i < n; ++i) {
            result[READ_RESULT_DATA + i] = memory[address - BaseOf(which) + i];
        }
        resultLength = READ_RESULT_DATA + static_cast<int>(n);
        break;
    }
    default:
        result[WRITE_RESULT_ERROR] = BOARD_ERROR_UNKNOWN;
        break;
    }
    if (faults.noResult) {
        return;
    }
    if (faults.shortResult >= 0) {
        resultLength = std::min(resultLength, faults.shortResult);
    }
    const std::int64_t late = static_cast<std::int64_t>(std::max(faults.lateResultMs, 0)) * NS_PER_MS;
    QueueFrame(ackAtNs + late, code, result, resultLength);
}

// The board builds its frames byte by byte with an encoder of its own, on purpose: it checks the
// programmer's encoder independently, and its faults act on single bytes of the frame.
void BoardSimulator::QueueFrame(std::int64_t readyNs, std::uint8_t code, const std::uint8_t* data,
                                int length) {
    ++m_FramesSent;
    const BoardFaults& faults = m_Options.faults;
    readyNs = std::max(readyNs, m_LastReadyNs);
    m_LastReadyNs = readyNs;
    auto put = [&](std::uint8_t value) {
        ++m_TxBytesQueued;
        if (faults.dropEvery > 0 && m_TxBytesQueued % static_cast<std::uint64_t>(faults.dropEvery) == 0) {
            return; // lost on the wire
        }
        m_Tx.push_back({value, readyNs, false});
    };
    for (int i = 0; i < faults.garbageBytes; ++i) {
        m_GarbageSeed = m_GarbageSeed * 1103515245u + 12345u;
        std::uint8_t value = static_cast<std::uint8_t>(m_GarbageSeed >> 16);
        // Garbage never holds the start byte, so the frame behind it still decodes.
        if (value == FRAME_START) {
            value = 0xFD;
        }
        put(value);
    }
    auto putEscaped = [&](std::uint8_t value) {
        if (value == FRAME_ESCAPE) {
            put(FRAME_ESCAPE);
        }
        put(value);
    };
    put(FRAME_START);
    put(FRAME_ESCAPE);
    put(FRAME_START);
    const std::uint8_t n = static_cast<std::uint8_t>(std::clamp(length, 0, FRAME_MAX_PAYLOAD));
    std::uint8_t checksum = n;
    putEscaped(n);
    checksum = static_cast<std::uint8_t>(checksum + code);
    putEscaped(code);
    for (int i = 0; i < n; ++i) {
        checksum = static_cast<std::uint8_t>(checksum + data[i]);
        putEscaped(data[i]);
    }
    if (faults.corruptEvery > 0 && m_FramesSent % static_cast<std::uint64_t>(faults.corruptEvery) == 0) {
        checksum = static_cast<std::uint8_t>(checksum + 1);
    }
    putEscaped(checksum);
    put(FRAME_ESCAPE);
    put(FRAME_END);
    if (!m_Tx.empty() && m_Tx.back().value == FRAME_END) {
        m_Tx.back().endsFrame = true; // unless the wire lost it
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

std::uint32_t BoardSimulator::BaseOf(BoardMemory memory) {
    switch (memory) {
    case BoardMemory::Primary:
        return BOARD_PRIMARY_BASE;
    case BoardMemory::Secondary:
        return BOARD_SECONDARY_BASE;
    case BoardMemory::BootRam:
        return BOARD_BOOT_RAM_BASE;
    }
    return 0;
}

std::uint32_t BoardSimulator::EndOf(BoardMemory memory) {
    switch (memory) {
    case BoardMemory::Primary:
        return BOARD_PRIMARY_END;
    case BoardMemory::Secondary:
        return BOARD_SECONDARY_END;
    case BoardMemory::BootRam:
        return BOARD_BOOT_RAM_END;
    }
    return 0;
}

std::vector<std::uint8_t>& BoardSimulator::MemoryOf(BoardMemory memory) {
    switch (memory) {
    case BoardMemory::Secondary:
        return m_Secondary;
    case BoardMemory::BootRam:
        return m_BootRam;
    case BoardMemory::Primary:
        break;
    }
    return m_Primary;
}

const std::vector<std::uint8_t>& BoardSimulator::MemoryOf(BoardMemory memory) const {
    return const_cast<BoardSimulator*>(this)->MemoryOf(memory);
}

std::uint8_t BoardSimulator::Peek(BoardMemory memory, std::uint32_t address) const {
    if (address < BaseOf(memory) || address >= EndOf(memory)) {
        return 0xFF;
    }
    return MemoryOf(memory)[address - BaseOf(memory)];
}

std::vector<std::uint8_t> BoardSimulator::Peek(BoardMemory memory, std::uint32_t address,
                                               std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = Peek(memory, static_cast<std::uint32_t>(address + i));
    }
    return bytes;
}

void BoardSimulator::Preset(BoardMemory memory, std::uint32_t address,
                            const std::vector<std::uint8_t>& bytes) {
    auto& store = MemoryOf(memory);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::uint64_t at = static_cast<std::uint64_t>(address) + i;
        if (at >= BaseOf(memory) && at < EndOf(memory)) {
            store[at - BaseOf(memory)] = bytes[i];
        }
    }
}

void BoardSimulator::EraseAll() {
    std::fill(m_Primary.begin(), m_Primary.end(), 0xFF);
    std::fill(m_Secondary.begin(), m_Secondary.end(), 0xFF);
    std::fill(m_BootRam.begin(), m_BootRam.end(), 0xFF);
}
