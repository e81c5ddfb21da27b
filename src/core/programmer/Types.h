// Shared vocabulary of the programmer and its front ends: operation codes, step results, the
// one text buffer through which every step reports progress and outcome, the memory choice,
// the figures of a running operation and what a front end watches the port for.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Port.h"

using OperationCode = std::uint8_t;

// Operation codes, each the index of its own slot.
enum : OperationCode {
    OP_NONE = 0,
    OP_PROGRAM = 1,
    OP_WRITE = 2,
    OP_ERASE = 3,
    OP_READ = 4,
    OP_VERIFY = 5,
    OP_EXECUTE = 6,
    OP_TEST = 7,
    OP_EXCHANGE = 8, // never an operation: the command exchange keeps its state in the link
    OP_DOWNLOAD_ROUTINES = 9,
    OP_WRITE_ROUTINES = 10,
    OP_READ_ROUTINES = 11,
    OP_VERIFY_ROUTINES = 12,
    OP_OPEN_FILE = 13,
    OP_SAVE_FILE = 14,
};
constexpr int OPERATION_SLOT_COUNT = 15;

// The main timer's interval: every operation step runs on its tick.
constexpr int MAIN_TIMER_INTERVAL_MS = 10;

// The window's file-name field, terminator included: a name holds at most 2047 characters.
constexpr int FILE_NAME_SIZE = 2048;
// The window's base caption, on which its title is built.
constexpr const char* BASE_CAPTION = "Veltrane On-board Programmer";

// Which of the board's two memories Erase, Write, Read and Verify work on.
enum class MemoryChoice : std::uint8_t { Secondary = 0, Primary = 1 };

using StepResult = std::uint8_t;
enum : StepResult {
    STEP_DONE = 0,
    STEP_BUSY = 1,
    STEP_FAILED = 2,
    STEP_NO_RESULT = 3,
    STEP_NO_ACK = 4,
    STEP_BAD_RESPONSE = 5,
    STEP_TX_ERROR = 6,
};

// The 256-character text buffer shared by all steps and the exchange.
class ResultMessage {
public:
    static constexpr std::size_t CAPACITY = 256;

    void Clear() { m_Text[0] = '\0'; }
    void Set(const char* text) { std::snprintf(m_Text, CAPACITY, "%s", text); }
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void
    Format(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(m_Text, CAPACITY, format, args);
        va_end(args);
    }
    const char* c_str() const {
        return m_Text;
    }
    bool empty() const {
        return m_Text[0] == '\0';
    }

private:
    char m_Text[CAPACITY] = {};
};

// Guard for sub-states that no input can reach: reports where, and counts as a failure.
#define TARNWIK_UNREACHABLE_STATE(msg)                                                                       \
    do {                                                                                                     \
        (msg).Format("Internal error: unknown state at %s:%d", __FILE__, __LINE__);                          \
    } while (0)

// The figures a front end shows of a running operation (Progress.h says how they are counted):
// the bytes done of the total, the time since the operation began and the estimated time left
// of its current phase.
struct ProgressFigures {
    std::uint32_t done = 0;
    std::uint32_t total = 0;       // 0 while nothing is counted (an erase)
    std::int64_t elapsedMs = 0;    // since the operation began
    std::int64_t phaseMs = 0;      // since the current phase began: done / phaseMs is its rate
    std::int64_t remainingMs = -1; // of the current phase; -1 until it can be estimated
};

// "0:07", "12:34", "1:02:03".
std::string FormatDuration(std::int64_t ms);

// What a front end watches between two timer ticks while an operation runs: the port's handle,
// readable when bytes have come.
struct PortWatch {
    PortWaitHandle handle = NO_PORT_WAIT; // NO_PORT_WAIT: nothing to watch, the timer alone
    // The wire time still to run of the rest of the frame being received: it cannot have come
    // sooner, so the port is not worth looking at before then (0: no frame under way, or a
    // stream).
    std::int64_t restUs = 0;
    // The wire time still to run before all the answers awaited can have come, when the
    // board's last answers of the kind tell how long they are (0: unknown, or a frame under
    // way). Reading once then takes them all in one read.
    std::int64_t answersUs = 0;
};

// What came of the port's becoming readable.
enum class PortEvent {
    NothingCame, // readable, yet nothing to take (a line that hung up): leave the port until
                 // the next timer tick
    TakenIn,     // bytes taken in and nothing to do on them yet (part of a frame, or the
                 // acknowledgement whose result is still to come): watch again
    Ticked,      // a whole frame had come, and the tick has run
};
