// The figures a front end shows of a running operation, from the counts the operations keep
// (progressDone and progressTotal of the state): the bytes done of the total, the time since
// the operation began and the estimated time left of its current phase. Any transfer is a
// phase (Program's and Download Memory Routines' count runs on over their write and verify):
// a count that falls back or a new total starts one, and its rate is measured from the last
// moment it had counted nothing.
#pragma once

#include <cstdint>
#include <string>

struct ProgressFigures {
    std::uint32_t done = 0;
    std::uint32_t total = 0;       // 0 while nothing is counted (an erase)
    std::int64_t elapsedMs = 0;    // since the operation began
    std::int64_t phaseMs = 0;      // since the current phase began: done / phaseMs is its rate
    std::int64_t remainingMs = -1; // of the current phase; -1 until it can be estimated
};

class ProgressClock {
public:
    // A new operation begins now.
    void Start(std::int64_t nowMs);
    // The figures for the counts now.
    ProgressFigures Update(std::uint32_t done, std::uint32_t total, std::int64_t nowMs);

private:
    std::int64_t m_StartMs = 0;
    std::int64_t m_PhaseStartMs = 0;
    std::uint32_t m_LastDone = 0;
    std::uint32_t m_LastTotal = 0;
};

// "0:07", "12:34", "1:02:03".
std::string FormatDuration(std::int64_t ms);
