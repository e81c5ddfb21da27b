// Opening the display without a core dump: while it lives, Qt's messages are held back, and a
// platform that cannot start (no display named, a display that does not answer) ends the
// program with one clear line on stderr and exit code 1 instead of Qt's abort. Made just
// before the application object, ended just after it; the messages held are then passed on.
#pragma once

#include <QtGlobal>

class DisplayGuard {
public:
    DisplayGuard();
    // Passes the messages held on to the handler found, which takes every later one.
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// Whether the environment names a display at all (or a platform that needs none, such as
// offscreen): the usage then goes to the screen as well as to the terminal.
bool DisplayNamed();

// The exit code of a window that could not open its display.
constexpr int EXIT_NO_DISPLAY = 1;
