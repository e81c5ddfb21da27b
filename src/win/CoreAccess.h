// The Windows window's adapter to the programmer's door: the few conversions the window needs
// between the door's calls and its own controls (the port list as entries, the wait on the
// port as the message loop takes it, the command line read through the shared parser). The
// window includes nothing else of the programmer layer but the door's own headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Programmer.h"

// One entry of the port selector: what is opened, and how the list names it.
struct PortEntry {
    std::string name;  // "COM5", or a device name from the command line
    std::string label; // "USB Serial Port (COM5)", or the name
};

// What the wake-up on the port asks of the message loop.
struct PortWaitRequest {
    PortWaitHandle handle = NO_PORT_WAIT; // NO_PORT_WAIT: the timer alone
    std::int64_t notBeforeUs = 0;         // the rest of the frame cannot have come before then
};

class CoreAccess {
public:
    // shell: the window, which the core tells what to show; it must outlive this object.
    CoreAccess(Shell& shell, const ProgrammerOptions& options);
    CoreAccess(const CoreAccess&) = delete;
    CoreAccess& operator=(const CoreAccess&) = delete;

    Programmer& Door() { return m_Programmer; }
    const Programmer& Door() const { return m_Programmer; }

    // Reads the arguments after the program's name and applies them (the port, its test open,
    // the load of a named file, the primary memory). False when the program is to end once
    // its message loop starts (the usage box, an invalid baud rate).
    bool ReadCommandLine(const std::vector<std::string>& arguments);
    // What to wait on until the next tick, when the window waits on the port at all.
    PortWaitRequest PortWait();
    // The ports to choose from, in the list's order.
    static std::vector<PortEntry> Ports();
    // The figures of the running board operation; false when none runs (idle, or a load).
    bool Progress(ProgressFigures& figures);

private:
    Shell& m_Shell;
    Programmer m_Programmer;
    OperationCode m_ProgressOperation = OP_NONE; // the operation the bar shows
};
