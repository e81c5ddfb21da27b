// The simulated board: answers the boot loader's requests on the master side of a
// pseudo-terminal, with memories that erase to 0xFF and programming that only clears bits
// (BoardMemory.h), optional pacing at a baud rate, and faults injected on request. Its frames
// are its own codec's (BoardFrames.h): it shares only the protocol table with the programmer.
// BoardSimulator.cpp is its paced line, BoardRequests.cpp its answers and their faults.
//
// The board is stepped from outside with a millisecond clock (Step(nowMs)), so a test can run
// it in its own thread between the programmer's ticks and the program tarnwik-board can run it
// in a poll loop. It never blocks and never prints.
//
// What it answers. Every request frame is first acknowledged (code 6, data[0] = the request's
// code), then answered by a result frame carrying the request's code:
//   erase 3 / 9            result data[0] = error code; the memory becomes 0xFF again
//   write 2 / 8            payload addr(4, LSB first) flag(1) n(1) bytes(n);
//                          result data[0] = error code, data[1..4] = the request's address
//   write boot RAM 12      same payload; result data[0] = error code
//   read 1 / 7 / 11        payload addr(4) count(1); result data[0..3] = addr, data[4] = n,
//                          data[5..] = n bytes from addr; n = 0 when addr lies outside the memory
// Memories: primary 0x000000..0x1FFFFF, secondary 0x020000..0x1FFFFF, boot RAM 0x400..0x7FF.
// The primary and secondary memories are flash: a write can only clear bits (new = old & data)
// and only an erase sets them back. The boot RAM is RAM: a write stores the bytes as given.
// A write that does not lie wholly inside its memory changes nothing and answers
// BOARD_ERROR_RANGE; a malformed payload answers BOARD_ERROR_FORMAT. A read returns
// min(count asked + the read-extra fault, bytes left before the memory's end or the read-end
// fault, the read-limit fault, 245: what a frame holds).
// An unknown request code is acknowledged and answered with a result of the same code whose
// data[0] is BOARD_ERROR_UNKNOWN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "BoardFrames.h"
#include "BoardMemory.h"
#include "Protocol.h"

// Error codes the simulated board answers in data[0] of a result.
constexpr std::uint8_t BOARD_OK = 0;
constexpr std::uint8_t BOARD_ERROR_RANGE = 1;      // a write that does not fit in its memory
constexpr std::uint8_t BOARD_ERROR_FORMAT = 2;     // a payload too short, or n not matching it
constexpr std::uint8_t BOARD_ERROR_UNKNOWN = 0xFF; // a request code the board does not know

// The most data bytes a read result carries: a frame's 250 payload bytes less the five of
// address and count.
constexpr int BOARD_READ_MAX = FRAME_MAX_PAYLOAD - READ_RESULT_DATA;

struct BoardFaults {
    bool silent = false;       // takes every request in, never answers
    bool wrongAck = false;     // acknowledges every request with data[0] = code + 1, then nothing
    int wrongAckFirst = 0;     // only the first this many requests get the wrong acknowledgement
    bool noResult = false;     // acknowledges and carries out the request, sends no result
    int lateAckMs = 0;         // the acknowledgement leaves this many ms after the request came
    int lateResultMs = 0;      // the result leaves this many ms after the acknowledgement
    int eraseError = 0;        // error code for every erase, memory left as it was (0: success)
    int writeError = 0;        // error code for every write, memory left as it was (0: success)
    int corruptEvery = 0;      // every k-th frame sent (acknowledgements count) has a wrong checksum
    int garbageBytes = 0;      // bytes of garbage before every frame sent (never the start byte 0x02)
    int readLimit = 0;         // reads answered with at most this many bytes (0: as asked)
    int hangUpAfterFrames = 0; // closes the line when the N-th frame arrives, unanswered (0: never)
    std::uint32_t readEnd = 0; // reads answer no data at and above this address (0: the memory's end)
    bool emptyAck = false;     // acknowledgements carry no data byte at all
    int shortResult = -1;      // result frames carry only their first K data bytes (-1: all)
    int readExtra = 0;         // reads answered with this many bytes more than asked
    int dropEvery = 0;         // every k-th byte sent is lost on the wire (garbage counts)
    int echoOffset = 0;        // read and write results name the request's address plus this
    bool echoZeros = false;    // read and write results carry zeros where the address would be
};

struct BoardOptions {
    int baud = 0; // 0: no pacing; else both directions at 10 bits a byte at this rate
    // Paces at the rate the pty's line is set to, read from its settings at every step, as a
    // real board's line runs at what the other end set (baud until the line names a rate).
    bool rateFromLine = false;
    BoardFaults faults;
    bool keepLog = true; // record every request (the program turns it off for long runs)
    // Bytes that fall due while no one holds the port are lost, instead of going out and
    // waiting on the line as a real board's answers do.
    bool dropWhileClosed = false;
};

// One request frame as the board received it.
struct BoardRequest {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> payload;
    std::int64_t atMs = 0; // when its last byte arrived
};

class BoardSimulator {
public:
    // Takes ownership of masterFd (made non-blocking here) and closes it at destruction or at
    // the hang-up fault. A negative fd gives a board with no line, useful for nothing but tests.
    BoardSimulator(int masterFd, const BoardOptions& options = {});
    ~BoardSimulator();
    BoardSimulator(const BoardSimulator&) = delete;
    BoardSimulator& operator=(const BoardSimulator&) = delete;

    // One step at the clock reading nowMs (which must not go backwards): takes in the bytes
    // waiting at the line, handles every request whose last byte has arrived by nowMs, and
    // writes every byte whose time has come. Never blocks. StepNs is the same to the
    // nanosecond, for the program's precise pacing.
    void Step(std::int64_t nowMs);
    void StepNs(std::int64_t atNs);

    // The clock reading at which something is next due (a byte to take in or to send), or -1
    // when nothing is pending. A poll loop sleeps until then. Paced bytes are let out in
    // batches of up to TX_BATCH_NS of wire time, but the last byte of a frame at its own
    // time, so that a frame is complete at the host exactly when its wire time says.
    std::int64_t NextEventMs() const;
    std::int64_t NextEventNs() const;
    static constexpr std::int64_t TX_BATCH_NS = 500000;

    // The line: the master descriptor (-1 after the hang-up) and whether the board hung up.
    // After the hang-up the device is gone, but the board keeps its number taken until it is
    // destroyed, so that the programmer's next open of the same path fails instead of reaching
    // some other pseudo-terminal that got the number meanwhile.
    int MasterFd() const { return m_Fd; }
    bool HungUp() const { return m_HungUp; }
    // True while no one holds the other end open (the programmer closes the port between
    // operations), and while the board has no line at all. Like a real board it answers on
    // then: on a pty the bytes wait on the line for the next opener; with no line at all (TCP
    // mode between clients) they wait for the next client. With dropWhileClosed they are lost.
    bool LineClosed() const { return m_LineClosed; }
    // True once a read of the line found its end: a TCP client has closed its connection.
    bool LineEnded() const { return m_LineEnded; }

    // A line of another kind, for the program's TCP mode: serves fd (a connected socket, made
    // non-blocking here, closed by the board) in place of the line it had, which is closed.
    void AttachLine(int fd);
    // Closes the line; the board runs on without one until the next AttachLine.
    void DetachLine();

    // Memories, for tests: read and preset bytes. Addresses outside the memory are ignored
    // (Peek gives 0xFF there). Preset stores the bytes as they are, without the flash rule.
    std::uint8_t Peek(BoardMemory memory, std::uint32_t address) const {
        return m_Memories.Peek(memory, address);
    }
    std::vector<std::uint8_t> Peek(BoardMemory memory, std::uint32_t address, std::size_t count) const {
        return m_Memories.Peek(memory, address, count);
    }
    void Preset(BoardMemory memory, std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
        m_Memories.Preset(memory, address, bytes);
    }
    void EraseAll() { m_Memories.EraseAll(); } // every memory back to 0xFF
    static std::uint32_t BaseOf(BoardMemory memory) { return BoardMemories::BaseOf(memory); }
    static std::uint32_t EndOf(BoardMemory memory) { return BoardMemories::EndOf(memory); }

    // What happened, for tests.
    const std::vector<BoardRequest>& Requests() const { return m_Requests; }
    void ClearRequests() { m_Requests.clear(); }
    std::uint64_t FramesReceived() const { return m_FramesReceived; }
    std::uint64_t FramesSent() const { return m_FramesSent; }       // frames queued for sending
    std::uint64_t BytesReceived() const { return m_BytesReceived; } // bytes read from the line
    std::uint64_t BytesSent() const { return m_BytesSent; }         // bytes written to the line
    std::uint64_t BytesLost() const { return m_BytesLost; }         // dropped while the line was closed
    std::size_t BytesQueued() const { return m_Tx.size(); }         // not yet due or not yet taken

    // The rate the board paces at now (0: none): the option's, or the line's with rateFromLine.
    int Baud() const { return m_Baud; }

    // Faults can change between steps, for tests that break the board in mid-run.
    BoardFaults& Faults() { return m_Options.faults; }
    const BoardOptions& Options() const { return m_Options; }

private:
    struct RxByte {
        std::uint8_t value;
        std::int64_t arrivalNs;
    };
    struct TxByte {
        std::uint8_t value;
        std::int64_t readyNs; // not sent before this time
        bool endsFrame;       // the last byte of a frame (the trailer's 0x03)
    };

    void Pace(int baud);
    void FollowLineRate();
    void ReadLine(std::int64_t nowNs);
    void TakeArrived(std::int64_t nowNs);
    void SendDue(std::int64_t nowNs);
    void HandleRequest(std::uint8_t code, const std::vector<std::uint8_t>& payload, std::int64_t atNs);
    // The result of a request carried out on the memories; answers its length.
    int CarryOut(std::uint8_t code, const std::vector<std::uint8_t>& payload, std::uint8_t* result);
    void QueueFrame(std::int64_t readyNs, std::uint8_t code, const std::uint8_t* data, int length);
    void HangUp();
    void LoseDue(std::size_t count, std::int64_t lastDueNs);

    int m_Fd = -1;
    int m_HeldSlave = -1; // after the hang-up: keeps the device's number from being reused
    bool m_HungUp = false;
    bool m_LineClosed = false;
    bool m_LineEnded = false;
    BoardOptions m_Options;
    int m_Baud = 0;            // the rate paced at, 0 without pacing
    std::int64_t m_ByteNs = 0; // wire time of one byte, 0 without pacing

    BoardFrameReader m_Reader;
    std::deque<RxByte> m_Rx;
    std::deque<TxByte> m_Tx;
    std::int64_t m_RxLineFreeNs = 0; // when the last byte taken from the line ends on the wire
    std::int64_t m_TxLineFreeNs = 0; // when the last byte sent ends on the wire
    std::int64_t m_LastReadyNs = 0;  // ready time of the last byte queued: later bytes never overtake
    std::int64_t m_NowNs = 0;

    BoardMemories m_Memories;

    std::vector<BoardRequest> m_Requests;
    std::uint64_t m_FramesReceived = 0;
    std::uint64_t m_FramesSent = 0;
    std::uint64_t m_BytesReceived = 0;
    std::uint64_t m_BytesSent = 0;
    std::uint64_t m_BytesLost = 0;
    std::uint64_t m_RequestsAnswered = 0; // requests taken in, for wrongAckFirst
    std::uint32_t m_GarbageSeed = 0x5A;
    std::uint64_t m_TxBytesQueued = 0; // for dropEvery
};
