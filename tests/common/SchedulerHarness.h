// Test harness for the programmer's tick against the simulated board: shells that record what
// the tick shows (RecordingShell, and LoggingShell with every call in one ordered log), the
// test's clock, and a driver that runs ticks of a programmer on that clock with the board
// stepped in between, so whole operations run deterministically in the test's thread.
//
// Use (link with tarnwik_core and tarnwik_board):
//
//   #include "SchedulerHarness.h"
//   using namespace tarnwik_test;
//   PtyBoard board(options);                    // PtyHarness.h
//   TestClock clock;                            // the programmer's clock and the board's
//   RecordingShell shell;
//   Programmer programmer(shell, clock.Options());
//   TickDriver driver(programmer, board, clock); // the board's port chosen
//   programmer.Request(OP_ERASE);
//   ASSERT_TRUE(driver.RunUntilIdle(5000));     // ticks until the programmer needs no more
//   EXPECT_EQ(programmer.ResultText(), "Memory erased.");
//   EXPECT_EQ(shell.boxes.size(), 0u);
//
//   driver.Tick() runs one tick at clock.nowMs, pumps the board at clock.boardMs and then
//   moves both clocks on by the timer interval (10 ms); driver.ticks counts the ticks. The
//   programmer's clock wraps from 0x7FFFFFFF to 0 (set nowMs near it to test the wrap); the
//   board's clock runs on without wrapping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Programmer.h"
#include "ProgrammerState.h"
#include "PtyHarness.h"
#include "Shell.h"

namespace tarnwik_test {

// Records every call of the shell; message boxes answer `answer` (Yes for questions).
class RecordingShell : public Shell {
public:
    struct Box {
        std::string caption;
        std::string text;
        BoxKind kind;
    };
    std::vector<std::string> statusTexts; // every status text set, repeats included
    std::vector<Box> boxes;
    std::vector<BeepKind> beeps;
    std::string fileSizeText;
    std::string portStatusText;
    std::string title;
    bool busy = false;
    bool verificationResultsEnabled = false;
    bool primaryChecked = false; // the memory controls' check marks as last shown
    bool secondaryChecked = false;
    bool answer = true;
    int wakes = 0; // WakeTicks calls

    void SetStatusText(const char* text) override { statusTexts.emplace_back(text); }
    void SetFileSizeText(const char* text) override { fileSizeText = text; }
    void UpdateBusyState(bool isBusy, OperationCode) override { busy = isBusy; }
    void Beep(BeepKind kind) override { beeps.push_back(kind); }
    bool MessageBox(const char* caption, const char* text, BoxKind kind) override {
        boxes.push_back({caption, text, kind});
        return answer;
    }
    void SetPortStatusText(const char* text) override { portStatusText = text; }
    void SetTitle(const char* text) override { title = text; }
    void EnableVerificationResults(bool enabled) override { verificationResultsEnabled = enabled; }
    void WakeTicks() override { ++wakes; }
    void ShowMemorySelection(bool primary, bool secondary) override {
        primaryChecked = primary;
        secondaryChecked = secondary;
    }

    std::string LastStatus() const { return statusTexts.empty() ? std::string() : statusTexts.back(); }
};

// The recording shell with one ordered log of what the front end was asked, so that a test can
// say "the sound, then the box, then the status text".
class LoggingShell : public RecordingShell {
public:
    std::vector<std::string> log;
    bool logBusy = false; // busy updates come every tick; log them only where a test asks

    void SetStatusText(const char* text) override {
        RecordingShell::SetStatusText(text);
        log.push_back(std::string("status:") + text);
    }
    void UpdateBusyState(bool isBusy, OperationCode current) override {
        RecordingShell::UpdateBusyState(isBusy, current);
        if (logBusy) {
            log.push_back(isBusy ? "busy" : "idle");
        }
    }
    void Beep(BeepKind kind) override {
        RecordingShell::Beep(kind);
        log.push_back(kind == BeepKind::Warning ? "beep:warning" : "beep:question");
    }
    bool MessageBox(const char* caption, const char* text, BoxKind kind) override {
        const bool answer = RecordingShell::MessageBox(caption, text, kind);
        log.push_back(std::string("box:") + caption + ":" + text);
        if (onBox) {
            onBox(); // what happens while the box is open: the window's timer goes on
        }
        return answer;
    }
    std::function<void()> onBox;
};

// The test's clocks: the programmer's, which wraps from 0x7FFFFFFF to 0 (a test may set it near
// the wrap), and the board's, which starts with it and never goes back.
struct TestClock {
    explicit TestClock(std::int32_t startMs = 1000) : nowMs(startMs), boardMs(startMs) {}
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    // A programmer on this clock, with a board that answers only what this run asks: no answers
    // of an earlier run to let pass after the port opens, so the first request goes out in the
    // first tick.
    ProgrammerOptions Options(const std::string& resultsPath = VERIFY_RESULTS_NAME) {
        ProgrammerOptions options;
        options.clock = [this] { return nowMs; };
        options.settleOnOpen = false;
        options.resultsPath = resultsPath;
        return options;
    }
    // Both clocks on by ms.
    void Advance(int ms) {
        nowMs = static_cast<std::int32_t>((static_cast<std::int64_t>(nowMs) + ms) % 0x80000000LL);
        boardMs += ms;
    }

    std::int32_t nowMs;
    std::int64_t boardMs;
};

class TickDriver {
public:
    // The programmer is to run on clock (TestClock::Options); the board's port is chosen.
    TickDriver(Programmer& programmer, PtyBoard& board, TestClock& clock)
        : nowMs(clock.nowMs), boardMs(clock.boardMs), m_Programmer(programmer), m_Board(board),
          m_Clock(clock) {
        m_Programmer.SelectPort(board.SlavePath());
    }
    TickDriver(const TickDriver&) = delete;
    TickDriver& operator=(const TickDriver&) = delete;

    // One tick, the board's catching up, and the clock moved on. False when bytes did not
    // cross the pty within the harness's bound.
    bool Tick() {
        m_Programmer.Tick();
        const bool ok = m_Board.Pump(*StateOf(m_Programmer).link.port, boardMs);
        m_Clock.Advance(MAIN_TIMER_INTERVAL_MS);
        ++ticks;
        return ok;
    }

    // Ticks until the programmer needs no more ticks (at most maxTicks): the operation has
    // ended, the idle tick has marked the scheduler idle, and the link no longer waits for
    // answers owed to an aborted request. True when it got there with every pump in time.
    bool RunUntilIdle(int maxTicks) {
        for (int i = 0; i < maxTicks; ++i) {
            if (!Tick()) {
                return false;
            }
            if (!m_Programmer.NeedsTicks()) {
                return true;
            }
        }
        return false;
    }

    std::int32_t& nowMs;   // the programmer's clock: the test clock's
    std::int64_t& boardMs; // the board's clock
    int ticks = 0;

private:
    Programmer& m_Programmer;
    PtyBoard& m_Board;
    TestClock& m_Clock;
};

} // namespace tarnwik_test
