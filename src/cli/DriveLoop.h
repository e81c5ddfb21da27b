// The command-line programmer's drive loop: the same tick as the window's, every 10 ms and as
// soon as a whole frame has come (it waits on the port with poll() in between), until the
// programmer needs no more ticks; and the exit code of how the run ended.
#pragma once

#include "CliShell.h"
#include "Programmer.h"

enum class RunOutcome { Done, Failed, Aborted };

// Ticks every 10 ms until the scheduler needs no more ticks, and in between waits on the port:
// a whole frame that comes runs a tick at once, so no transfer waits for the timer. Ctrl+C
// requests an abort, which the next tick acts on as the window's Abort does. The exit code is
// then 128 + the number of the signal that asked for it (130 for Ctrl+C). After an abort the
// port is kept until the board's answers to the abandoned request have come (at most a few
// seconds): the next run, which cannot tell them from its own, does not meet them. A further
// stop request gives the port back at once.
RunOutcome RunUntilIdle(Programmer& programmer, CliShell& shell);

// How long a board's port and its timer are left alone now (0: not at all): while the answers to
// the request just sent cannot all have come yet (its watch's answersUs), or the rest of a frame
// under way cannot. The rest's wire time is a floor and a process that has slept long wakes
// slowly, so for the rest the port is watched again from a millisecond before.
std::int64_t LeaveAloneUs(const PortWatch& watch);

// 0 for Done, 1 for Failed, 128 + the stop signal's number for Aborted (130 for Ctrl+C).
int ExitCode(RunOutcome outcome);
