// The command-line programmer's drive loop and its exit codes.
#include "DriveLoop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "Console.h"

namespace {

// How long before the rest of a frame can have come the port is watched again.
constexpr std::int64_t WATCH_BEFORE_REST_US = 1000;

} // namespace

RunOutcome RunUntilIdle(Programmer& programmer, CliShell& shell) {
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(MAIN_TIMER_INTERVAL_MS);
    auto nextTick = Clock::now();
    bool abortAsked = false;
    bool waitTold = false;
    int stopsBeforeWait = 0;
    while (programmer.NeedsTicks()) {
        const int stops = StopRequestCount();
        if (stops != 0 && !abortAsked && programmer.CurrentOperation() != OP_NONE) {
            programmer.RequestAbort();
            abortAsked = true;
            nextTick = Clock::now(); // acted on at once
        }
        if (programmer.CurrentOperation() == OP_NONE && programmer.WaitingForLastAnswers()) {
            if (!waitTold) {
                shell.EndLine();
                std::printf("Waiting for the board's last answer... (Ctrl+C again stops at once)\n");
                std::fflush(stdout);
                waitTold = true;
                stopsBeforeWait = stops;
            } else if (stops > stopsBeforeWait) {
                programmer.ClosePort();
            }
        }
        auto now = Clock::now();
        if (programmer.CurrentOperation() == OP_NONE && !programmer.WaitingForLastAnswers()) {
            nextTick = now; // the idle tick that ends the run comes at once
        }
        // While the answers to the request just sent cannot all have come yet (the board's last
        // answers of the kind tell how long they are), or the rest of a frame under way cannot,
        // the port is left alone, the timer's tick too (it would read the part that has come):
        // then what has come is taken in one read, and what is still missing is watched for.
        // The rest's wire time is a floor (the bytes taken in may have waited before they were
        // read) and a process that has slept long wakes slowly: for the rest the port is
        // watched from a millisecond before. The waits are measured in elapsed time, so a later
        // tick shortens none of them, and a stop request cuts the sleep short.
        const PortWatch watch = programmer.WatchPort();
        const std::int64_t notBeforeUs = LeaveAloneUs(watch);
        if (watch.handle != NO_PORT_WAIT && !programmer.AbortRequested() && notBeforeUs > 0) {
            WaitOnPort(NO_PORT_WAIT, notBeforeUs);
            const std::int64_t intervalUs =
                std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
            if (WaitOnPort(watch.handle, intervalUs) && programmer.PortReadable() == PortEvent::NothingCame) {
                std::this_thread::sleep_for(interval); // a line that has hung up: the tick says so
            }
            continue;
        }
        if (now >= nextTick) {
            programmer.Tick();
            nextTick += interval;
            if (nextTick < now) {
                nextTick = now; // a late timer tick is not made up for by a burst of them
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(nextTick - now).count();
        if (WaitOnPort(watch.handle, left) && programmer.PortReadable() == PortEvent::NothingCame) {
            // Readable with nothing to take: the line has hung up. The timer tick will say so.
            std::this_thread::sleep_until(nextTick);
        }
    }
    shell.EndLine();
    if (programmer.Aborted()) {
        return RunOutcome::Aborted;
    }
    return shell.Failed() ? RunOutcome::Failed : RunOutcome::Done;
}

std::int64_t LeaveAloneUs(const PortWatch& watch) {
    return watch.restUs > WATCH_BEFORE_REST_US ? watch.restUs - WATCH_BEFORE_REST_US : watch.answersUs;
}

int ExitCode(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Done:
        return 0;
    case RunOutcome::Failed:
        return 1;
    case RunOutcome::Aborted:
        return 128 + (StopRequest() != 0 ? StopRequest() : SIGINT);
    }
    return 1;
}
