// The terminal's face of the programmer: the status text as one updating line on a terminal
// (one line per change otherwise), with the bytes done, the total and the throughput; boxes
// become messages on stderr, and the sound before a box the terminal bell.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "Console.h"
#include "Programmer.h"
#include "Shell.h"

class CliShell : public Shell {
public:
    explicit CliShell(ProgressStyle style);
    // The programmer whose figures and results the lines show; it must outlive the shell's use.
    void Show(const Programmer& programmer) { m_Programmer = &programmer; }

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
    // The first line of the last failure, else the last status text shown: the run's result.
    const std::string& Verdict() const { return m_Failed ? m_Failure : m_Status; }
    void ClearFailure() { m_Failed = false; }
    // A new operation is about to start: the figures of the one before are not shown for it.
    void StartOperation();
    // While held, status texts are not shown (boxes still are): for the load before an
    // operation, which the command-line programmer reports in its own words.
    void HoldStatus(bool hold) { m_Held = hold; }

private:
    std::string ProgressSuffix() const;
    std::string VerdictText(const std::string& text) const;

    const Programmer* m_Programmer = nullptr;
    ProgressStyle m_Style;
    bool m_Interactive; // a terminal: one updating line, and the bell
    bool m_LineOpen = false;
    bool m_Failed = false;
    bool m_Held = false;
    std::string m_LastShown;
    std::string m_Status;
    std::string m_Failure;
    std::string m_BoxText;     // the failure just shown on stderr, not repeated on stdout
    ProgressFigures m_Figures; // the running operation's, as the programmer counts them
    // Characters of the updating line now on the screen.
    std::size_t m_ShownLength = 0;
    // The updating line is drawn at most once a timer interval, however often the ticks come;
    // a newer text waits here and is drawn at the next chance, or when the line ends.
    std::chrono::steady_clock::time_point m_LastDrawn;
    std::string m_Waiting;
    void Draw(const std::string& shown);
};
