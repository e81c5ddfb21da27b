// The Windows window's one way into the core: every call the window makes into the programmer
// (the command line, the tick and the port's wake-up, the requests, the port and memory
// choices, the buffer's file commands, the grid's rows, the progress figures and the
// verification results) goes through this class, which owns the core's state. The window
// includes nothing else of the programmer layer, so that moving it onto another door of the
// core touches this file and its .cpp alone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DataGrid.h"
#include "Port.h"
#include "Progress.h"
#include "Shell.h"
#include "Types.h"
#include "VerifyResults.h"

struct ProgrammerState;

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

enum class PortWake {
    NothingCame, // readable with nothing to take (a line that hung up)
    TakenIn,     // part of a frame taken in: wait again
    Ticked,      // a whole frame had come, and a tick has run
};

// How a save went.
enum class SaveOutcome { Saved, NoBuffer, Failed };

class CoreAccess {
public:
    // shell: the window, which the core tells what to show; it must outlive this object.
    explicit CoreAccess(Shell& shell);
    ~CoreAccess();
    CoreAccess(const CoreAccess&) = delete;
    CoreAccess& operator=(const CoreAccess&) = delete;

    // ---- Start-up and the end ----
    // The window's designed caption, "Veltrane On-board Programmer".
    static const char* DesignedCaption();
    // The first state: the base caption, "Ready", the grid's reset (" - Untitled").
    void SetUp(const std::string& baseCaption);
    // Reads the arguments after the program's name and applies them (the port, its test open,
    // the load of a named file, the primary memory). False when the program is to end once
    // its message loop starts (the usage box, an invalid baud rate).
    bool ReadCommandLine(const std::vector<std::string>& arguments);
    // The window closes: the port and the working file (its copy deleted) are released.
    void Release();

    // ---- The tick ----
    void Tick();
    bool Busy() const; // the busy flag, as the last tick left it
    OperationCode CurrentOperation() const;
    PortWaitRequest PortWait(); // what to wait on until the next tick
    PortWake PortReadable();    // the port's handle became signalled

    // ---- Requests ----
    bool Request(OperationCode code); // the request handlers; false when refused (with a box)
    void Abort();                     // the abort question, and the request on Yes
    void MemoryMenuClick(bool primary);
    void MemoryButtonClick(bool primary, bool checked);

    // ---- The port ----
    std::vector<PortEntry> Ports() const;
    const std::string& ChosenPort() const;
    void ChoosePort(const std::string& name); // opens it to show whether it is there

    // ---- The buffer ----
    bool HasWorkingFile() const;
    const std::string& FileName() const;
    void NewBuffer();                            // File New
    void OpenFile(const std::string& name);      // File Open once a name is chosen
    void CloseBuffer();                          // File Close
    SaveOutcome SaveAs(const std::string& name); // Save and Save As, the name taken first

    // ---- The grid ----
    void SetGridObserver(DataGridObserver* observer);
    int GridRows() const;                            // data rows the view covers
    std::string GridCell(int row, int column) const; // row 0 the header, 1.. the data
    void GridScrolled(int topRow);                   // the first data row in view, 1-based

    // ---- Progress and results ----
    // The figures of the running board operation; false when none runs (idle, or a load).
    bool Progress(ProgressFigures& figures);
    bool ReadResults(std::vector<VerifyResultRow>& rows) const;
    // "0:07", "12:34", "1:02:03".
    static std::string Duration(std::int64_t ms);

    // For the tests: where the results file is written and read.
    void SetResultsPath(const std::string& path);

private:
    std::unique_ptr<ProgrammerState> m_State;
    ProgressClock m_Progress;
    OperationCode m_ProgressOperation = OP_NONE;
};
