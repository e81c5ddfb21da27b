// Shared vocabulary of the programmer: operation codes, the per-operation state record,
// step results and the one text buffer through which every step reports progress and outcome.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
