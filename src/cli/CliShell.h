// The terminal's face of the programmer: the status text as one updating line on a terminal
// (one line per change otherwise), with the bytes done, the total and the throughput; boxes
// become messages on stderr, and the sound before a box the terminal bell.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Console.h"
#include "Progress.h"
#include "Shell.h"

struct ProgrammerState;

class CliShell : public Shell {
public:
    CliShell(ProgrammerState& state, ProgressStyle style);

    void SetStatusText(const char* text) override;
    void SetFileSizeText(const char*) override {}
    void UpdateBusyState(bool, OperationCode) override {}
    void Beep(BeepKind kind) override;
    bool MessageBox(const char* caption, const char* text, BoxKind kind) override;
    void SetPortStatusText(const char*) override {}
    void SetTitle(const char*) override {}
    void EnableVerificationResults(bool) override {}

    // Ends the updating line before other output.
    void EndLine();
    bool Failed() const { return m_Failed; }
    void ClearFailure() { m_Failed = false; }
    // Starts the throughput clock for a new operation.
    void StartOperation();
    // While held, status texts are not shown (boxes still are): for the load before an
    // operation, which the command-line programmer reports in its own words.
    void HoldStatus(bool hold) { m_Held = hold; }

private:
    std::string ProgressSuffix() const;
    std::string VerdictText(const std::string& text) const;

    ProgrammerState& m_State;
    ProgressStyle m_Style;
    bool m_Interactive; // a terminal: one updating line, and the bell
    bool m_LineOpen = false;
    bool m_Failed = false;
    bool m_Held = false;
    std::string m_LastShown;
    std::string m_BoxText; // the failure just shown on stderr, not repeated on stdout
    // Milliseconds since the shell was made.
    std::int64_t NowMs() const;

    std::chrono::steady_clock::time_point m_Created;
    ProgressClock m_Progress; // the phases of the operation, as the window's progress bar sees them
    ProgressFigures m_Figures;
    // Characters of the updating line now on the screen.
    std::size_t m_ShownLength = 0;
    // The updating line is drawn at most once a timer interval, however often the ticks come;
    // a newer text waits here and is drawn at the next chance, or when the line ends.
    std::chrono::steady_clock::time_point m_LastDrawn;
    std::string m_Waiting;
    void Draw(const std::string& shown);
};
