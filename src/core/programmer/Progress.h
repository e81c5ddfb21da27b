// The figures a front end shows of a running operation, from the counts the operations keep
// (the scheduler's progress counts): the bytes done of the total, the time since
// the operation began and the estimated time left of its current phase. Any transfer is a
// phase (Program's and Download Memory Routines' count runs on over their write and verify):
// a count that falls back or a new total starts one, and its rate is measured from the last
// moment it had counted nothing.
#pragma once

#include <cstdint>
#include <string>

#include "Types.h"

class ProgressClock {
public:
    // A new operation begins now.
    void Start(std::int64_t nowMs);
    // The counts now: a count that falls back, a new total or a count of 0 starts a phase.
    void Note(std::uint32_t done, std::uint32_t total, std::int64_t nowMs);
    // The figures for the counts noted last, at nowMs.
    ProgressFigures Figures(std::int64_t nowMs) const;
    // Both: the counts noted now, and their figures.
    ProgressFigures Update(std::uint32_t done, std::uint32_t total, std::int64_t nowMs);

private:
    std::int64_t m_StartMs = 0;
    std::int64_t m_PhaseStartMs = 0;
    std::uint32_t m_LastDone = 0;
    std::uint32_t m_LastTotal = 0;
};
