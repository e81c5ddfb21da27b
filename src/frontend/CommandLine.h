// The window's command line, shared by both windows (Qt and Win32): switches begin with '-' or
// '/' (? or H usage, and --help, P port, B baud rate); any other argument names a file to load,
// the first one winning. An empty argument ends the reading. The port switch takes COM1..COM6 or
// a device path (/p/dev/ttyUSB0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Programmer.h"

struct COMMAND_LINE_OPTIONS {
    std::int32_t portIndex = 0;
    std::string portDevice; // a device path given with the port switch (/p/dev/ttyUSB0), else empty
    std::string fileName;
};

extern const char* const TEXT_USAGE;
// The usage box's text: TEXT_USAGE, then the device switch and the device behind each COMn.
std::string UsageText();
extern const char* const CAPTION_USAGE;        // "TARNWIK Command Line Options"
extern const char* const CAPTION_INVALID_BAUD; // "TARNWICK Command Line Options"

// Reads the arguments after the program's own name; sets the programmer's baud rate and the
// options. Shows the usage box or the invalid-baud box through the window's shell; answers false
// when the program is to end once its message loop starts.
bool ParseCommandLine(Programmer& programmer, Shell& ui, const std::vector<std::string>& arguments,
                      COMMAND_LINE_OPTIONS& options);

// Whether the arguments ask for the usage (/?, /h, -H, /help, --help), read as ParseCommandLine
// reads them: so that the program can print it before it needs a display.
bool AsksForUsage(const std::vector<std::string>& arguments);

// Selects the port, copies the file name, tests the port once (open and close), queues the
// load of a named file, and selects the primary memory.
void ApplyCommandLine(Programmer& programmer, const COMMAND_LINE_OPTIONS& options);
