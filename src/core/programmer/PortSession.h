// The port's session around the operations: opening the selected port at the chosen rate (and
// showing whether it is there), closing it, and letting it go when an operation ends, kept open
// while the board may still send answers owed to an aborted request.
#pragma once

#include <string>

struct ProgrammerState;

// Chooses the port by its name without opening it: COM1 to COM6 are also the port table's entry
// (the selector's), any other name (a device path, socket://HOST:PORT) keeps the entry as it was.
void SelectPort(ProgrammerState& state, const std::string& name);

// Closes the port, opens the selected one at the state's baud rate, 8N1, and shows the outcome
// in the port status ("" or "Not Available"). A port opened starts the link's settling: the
// first step of the next operation waits until the line has been quiet (StartSettling).
bool OpenSelectedPort(ProgrammerState& state);
// Closes the port at once, ending any wait for an earlier run's answers.
bool ClosePort(ProgrammerState& state);
// The operation is over for the link: the port is closed, or kept while the board may still
// send answers owed to a request that is no longer awaited (an aborted one), until they have
// come or their waits have run out.
void ReleasePort(ProgrammerState& state);
