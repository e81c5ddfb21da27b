// The programmer's front door: one board's programmer, as a front end drives it. A front end
// holds one Programmer per board and asks everything through it: operations requested and
// aborted, the tick and the port's wake-up, the port, the baud rate and the memory chosen, the
// buffer loaded, saved, closed or emptied, and the figures and texts it shows. What the user is
// to see comes back through the Shell it was made with. Its state is its own: no front end
// reaches past this class into the programmer's fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DataGrid.h"
#include "ProgrammerOptions.h"
#include "ReadRange.h"
#include "Shell.h"
#include "Types.h"
#include "VerifyResults.h"

struct ProgrammerState;

// How a save went: saved; no buffer to save (no working file); or the file could not be written.
enum class SaveOutcome { Saved, NoBuffer, Failed };

// What went over the line since the port object was made, for measuring the tool against it.
struct LineStatistics {
    std::uint64_t bytesWritten = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t reads = 0; // reads that took bytes from the port
};

class Programmer {
public:
    // shell: the front end, which must outlive the programmer.
    explicit Programmer(Shell& shell, ProgrammerOptions options = {});
    ~Programmer();
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;

    // ---- Start-up and the end ----
    // The first state a window shows: its base caption, "Ready" and the grid's reset (the
    // title then reads " - Untitled").
    void Start(const std::string& baseCaption = BASE_CAPTION);
    // The front end closes: the port and the working file (its copy deleted) are let go.
    void Release();

    // ---- The tick ----
    void Tick();              // one tick of the 10 ms timer
    bool NeedsTicks() const;  // the Shell::WakeTicks contract: tick until this answers false
    PortWatch WatchPort();    // what to watch between two timer ticks
    PortEvent PortReadable(); // the watched port became readable

    // ---- Requests ----
    // The request handlers: queues the operation (false, after an error box, when refused).
    // While another operation is queued or running the request is refused (false, no box,
    // nothing changed): the board is in the middle of that one's exchange.
    bool Request(OperationCode code);
    // Abort with the question (the Abort command), or without it (a stop signal, Ctrl+C).
    void AbortClick();
    void RequestAbort();
    // An abort has been asked for and the tick has not acted on it yet.
    bool AbortRequested() const;

    // ---- The session's choices ----
    // The port by its name ("COM3", a device path, "socket://HOST:PORT"), chosen without opening
    // it; OpenPort then opens it (and shows whether it is there), ClosePort lets it go at once.
    void SelectPort(const std::string& name);
    bool OpenPort();
    void ClosePort();
    void SetBaudRate(std::int32_t baud);
    void SelectMemory(MemoryChoice choice);
    // The memory controls' handlers: a menu item (primary or secondary), a radio button with its
    // check mark after the click.
    void MemoryMenuClick(MemoryChoice choice);
    void MemoryButtonClick(MemoryChoice choice, bool checked);
    // Program verifies whatever the buffer's size (the command line's "program --verify").
    void SetAlwaysVerify(bool always);
    // The part of the selected memory that Read reads (the command line's "read --range").
    void SetReadRange(const std::optional<ReadRange>& range);
    void SetLoadSettings(const LoadSettings& settings);

    // ---- The buffer ----
    // File Open's work once a name is chosen: the grid reset, the load queued (it runs at the
    // next tick), the title with the name, "Verification Results" disabled.
    void Load(const std::string& fileName);
    // The load of a file named on a command line: the name taken and the load queued, the grid
    // and the title as they are.
    void QueueLoad(const std::string& fileName);
    // File New: the grid emptied, "Ready"; the working file stays.
    void NewBuffer();
    // File Close: the working file closed (its copy deleted), the title the base caption alone.
    void CloseBuffer();
    // File Save and Save As, at once: the name is taken first, then the buffer saved under it;
    // on a failure detail says why, and for an image read from the board where it was kept.
    SaveOutcome Save(const std::string& fileName, std::string& detail);
    // The grid was scrolled: the first data row in view, 1-based.
    void GridScrolled(int topRow);
    void SetGridObserver(DataGridObserver* observer);

    // ---- What a front end shows ----
    // The clock every wait and figure is measured on (milliseconds, a signed 32-bit count).
    std::int32_t Now() const;
    // Shows the buffer's size in the file-size panel now (the tick shows it at every tick).
    void ShowFileSize();
    bool Busy() const;
    OperationCode CurrentOperation() const;
    // The figures of the running operation (or of the last one, as it ended).
    ProgressFigures Progress() const;
    std::string ResultText() const;
    // The last operation ended by an abort, not by its own end.
    bool Aborted() const;
    // The last Program ended with its write, unverified (its buffer too large to verify).
    bool ProgramLeftUnverified() const;
    // Whether a Program of the buffer now would verify what it writes: below this many bytes,
    // or always when told so.
    bool ProgramVerifies() const;
    static std::uint32_t ProgramVerifyLimit();
    // The verdict of a Verify that recorded mismatches (two lines; the window's menu on the second).
    static const char* VerificationFailedText();

    const DataGrid& Grid() const;
    bool HasWorkingFile() const;
    std::uint32_t ByteCount() const;
    const std::vector<std::string>& LoadWarnings() const;
    const std::string& FileName() const;
    const std::string& BaseCaption() const;

    const std::string& PortName() const;
    int PortIndex() const; // the port table's entry chosen, when a COMn is
    std::int32_t BaudRate() const;
    bool PortIsOpen() const;
    // Why the last opening of the port failed (0 and "" after a success).
    int PortOpenError() const;
    const std::string& PortOpenReason() const;
    // The port is kept open after an aborted transfer for the board's last answers.
    bool WaitingForLastAnswers() const;
    LineStatistics LineStats() const;

    bool IsPrimaryMemorySelected() const;
    // A verification recorded mismatches; they, as this run recorded them, and the results file.
    bool VerifyMismatch() const;
    const VerifyResultsWriter& VerifyResults() const;
    const std::string& ResultsPath() const;
    bool ReadResults(std::vector<VerifyResultRow>& rows) const;

private:
    friend ProgrammerState& StateOf(Programmer& programmer);
    std::unique_ptr<ProgrammerState> m_State;
};
