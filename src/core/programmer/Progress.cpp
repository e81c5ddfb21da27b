// The figures of a running operation.
#include "Progress.h"

void ProgressClock::Start(std::int64_t nowMs) {
    m_StartMs = nowMs;
    m_PhaseStartMs = nowMs;
    m_LastDone = 0;
    m_LastTotal = 0;
}

void ProgressClock::Note(std::uint32_t done, std::uint32_t total, std::int64_t nowMs) {
    // The rate is measured from the last moment nothing of the phase was done: a wait before
    // the first byte (Program's erase) does not slow the estimate down.
    if (done < m_LastDone || total != m_LastTotal || done == 0) {
        m_PhaseStartMs = nowMs;
    }
    m_LastDone = done;
    m_LastTotal = total;
}

ProgressFigures ProgressClock::Figures(std::int64_t nowMs) const {
    const std::uint32_t done = m_LastDone;
    const std::uint32_t total = m_LastTotal;
    ProgressFigures figures;
    figures.done = done;
    figures.total = total;
    figures.elapsedMs = nowMs - m_StartMs;
    const std::int64_t phaseMs = nowMs - m_PhaseStartMs;
    figures.phaseMs = phaseMs;
    if (total > 0 && done >= total) {
        figures.remainingMs = 0;
    } else if (total > 0 && done > 0 && phaseMs > 0) {
        // At the rate of the phase so far.
        figures.remainingMs =
            phaseMs * static_cast<std::int64_t>(total - done) / static_cast<std::int64_t>(done);
    }
    return figures;
}

ProgressFigures ProgressClock::Update(std::uint32_t done, std::uint32_t total, std::int64_t nowMs) {
    Note(done, total, nowMs);
    return Figures(nowMs);
}

std::string FormatDuration(std::int64_t ms) {
    const std::int64_t seconds = ms < 0 ? 0 : (ms + 500) / 1000;
    const std::int64_t hours = seconds / 3600;
    const std::int64_t minutes = seconds / 60 % 60;
    const std::int64_t rest = seconds % 60;
    auto two = [](std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); };
    if (hours > 0) {
        return std::to_string(hours) + ":" + two(minutes) + ":" + two(rest);
    }
    return std::to_string(minutes) + ":" + two(rest);
}
