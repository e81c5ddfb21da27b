// The Windows console's stop events as signal numbers, for the console control handler and its
// tests (wine cannot send a console Ctrl+Break).
#pragma once

// SIGINT for Ctrl+C; SIGBREAK for Ctrl+Break and for the console's closing, log-off and
// shut-down; 0 for any other event, which the handler leaves to the next handler.
int StopSignalOfConsoleEvent(unsigned long event);
