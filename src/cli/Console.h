// The console that the command-line programmer runs in: how its progress line can be drawn,
// and the requests to stop (Ctrl+C and the like) that end an operation between two steps,
// as the window's Abort does. ConsolePosix.cpp and ConsoleWin32.cpp implement it; the build
// takes one of them.
#pragma once

#include <cstddef>

// How the status line is shown on standard output.
enum class ProgressStyle {
    Lines,          // not a terminal (a file, a pipe): one line per change of the text
    Escape,         // a terminal that takes escape sequences: carriage return and erase-line
    CarriageReturn, // a console without them: carriage return, and blanks over the rest
};

// Looks at standard output and prepares it: on a Windows console, turns on the processing of
// escape sequences where the console has it.
ProgressStyle PrepareConsole();

// The width of the terminal on standard output in characters; 0 when it is not one or does
// not say.
std::size_t ConsoleWidth();

// Installs the stop handlers. POSIX: SIGINT, SIGTERM and SIGHUP ask to stop; SIGPIPE and SIGXFSZ
// are ignored, so that the writes they would end fail and are reported.
// Windows: Ctrl+C and Ctrl+Break ask to stop; closing the console, logging off and shutting
// down ask to stop and hold the system's ending of the process for a few seconds, so that the
// operation is aborted and the working copies are deleted as at any other end.
void InstallStopHandlers();

// The signal number of the first stop request (SIGINT for Ctrl+C, SIGTERM, SIGBREAK for
// Ctrl+Break or the console's closing), 0 while none has come. The exit code after an abort
// is 128 + this number.
int StopRequest();
// How many stop requests have come so far: a second one ends a wait that the first began.
int StopRequestCount();
