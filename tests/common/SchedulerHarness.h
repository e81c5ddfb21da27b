// Test harness for the programmer's tick against the simulated board: shells that record what
// the tick shows (RecordingShell, and LoggingShell with every call in one ordered log), and a
// driver that runs ticks on the test's clock with the board
// stepped in between, so whole operations run deterministically in the test's thread.
//
// Use (link with tarnwik_core and tarnwik_board):
//
//   #include "SchedulerHarness.h"
//   using namespace tarnwik_test;
//   PtyBoard board(options);                    // PtyHarness.h
//   ProgrammerState state;
//   RecordingShell shell;
//   TickDriver driver(state, board, &shell);    // sets state.clock, state.portName, state.shell
//   RequestOperation(state, OP_ERASE);
//   ASSERT_TRUE(driver.RunUntilIdle(5000));     // ticks until the scheduler needs no more
//   EXPECT_STREQ(state.resultMessage.c_str(), "Memory erased.");
//   EXPECT_EQ(shell.boxes.size(), 0u);
//
//   driver.Tick() runs one tick at driver.nowMs, pumps the board at driver.boardMs and then
//   moves both clocks on by the timer interval (10 ms); driver.ticks counts the ticks. The
//   programmer's clock wraps from 0x7FFFFFFF to 0 (set nowMs near it to test the wrap); the
//   board's clock runs on without wrapping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ProgrammerState.h"
#include "PtyHarness.h"
#include "Scheduler.h"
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

class TickDriver {
public:
    TickDriver(ProgrammerState& state, PtyBoard& board, Shell* shell = nullptr, std::int32_t startMs = 1000)
        : nowMs(startMs), boardMs(startMs), m_State(state), m_Board(board) {
        m_State.clock = [this] { return nowMs; };
        m_State.portName = board.SlavePath();
        // The board in the test answers only what this run asks: no answers of an earlier run
        // to let pass after the port opens, so the first request goes out in the first tick.
        m_State.link.settleOnOpen = false;
        if (shell != nullptr) {
            m_State.shell = shell;
        }
    }

    // The state's clock pointed at this driver; it goes back to the program clock.
    ~TickDriver() { m_State.clock = ProgramClockMs; }
    TickDriver(const TickDriver&) = delete;
    TickDriver& operator=(const TickDriver&) = delete;

    // One tick, the board's catching up, and the clock moved on. False when bytes did not
    // cross the pty within the harness's bound.
    bool Tick() {
        OnMainTimer(m_State);
        const bool ok = m_Board.Pump(*m_State.link.port, boardMs);
        const int interval = MAIN_TIMER_INTERVAL_MS;
        // The programmer's clock wraps to 0 after 0x7FFFFFFF; the board's never goes back.
        nowMs = static_cast<std::int32_t>((static_cast<std::int64_t>(nowMs) + interval) % 0x80000000LL);
        boardMs += interval;
        ++ticks;
        return ok;
    }

    // Ticks until the scheduler needs no more ticks (at most maxTicks): the operation has
    // ended, the idle tick has marked the scheduler idle, and the link no longer waits for
    // answers owed to an aborted request. True when it got there with every pump in time.
    bool RunUntilIdle(int maxTicks) {
        for (int i = 0; i < maxTicks; ++i) {
            if (!Tick()) {
                return false;
            }
            if (!NeedsTicks(m_State)) {
                return true;
            }
        }
        return false;
    }

    std::int32_t nowMs;       // the programmer's clock (state.clock); a test may set it near the wrap
    std::int64_t boardMs = 0; // the board's clock: starts at nowMs, moves on with it, never wraps
    int ticks = 0;

private:
    ProgrammerState& m_State;
    PtyBoard& m_Board;
};

} // namespace tarnwik_test
