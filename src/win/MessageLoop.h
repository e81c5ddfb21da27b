// The window's message loop: between two messages it waits on the port as well, so that a
// whole frame runs a tick as soon as it has come instead of at the next timer tick. The tests
// pump the same way.
#pragma once

#include <windows.h>

class TSDIAppForm;

// Waits at most maxWaitMs for a message or the port, then handles what came. False once the
// quit message has come (its code in exitCode).
bool PumpMessages(TSDIAppForm& form, DWORD maxWaitMs, int* exitCode = nullptr);

// Runs until the quit message; answers its code.
int RunMessageLoop(TSDIAppForm& form);
