// What the scheduler, the request handlers and the steps ask of a front end: the two status
// panels, the busy state of the controls, the title, the port status, the sound before a box
// and the boxes themselves. The window implements it with Qt, the command-line programmer with
// a terminal, the tests with a recorder. Steps never show boxes; only the scheduler and the
// handlers do.
#pragma once

#include "Types.h"

enum class BeepKind { Warning, Question };

enum class BoxKind {
    Error,    // OK button, exclamation icon
    Plain,    // OK button, no icon (the command-line boxes)
    Question, // Yes/No, question icon
};

class Shell {
public:
    virtual ~Shell() = default;
    virtual void SetStatusText(const char* text) = 0;   // status panel 0
    virtual void SetFileSizeText(const char* text) = 0; // status panel 1
    // Applies the busy flag to the controls; current tells whether the grid is to be disabled.
    // Called at every tick: an implementation does nothing when nothing changed.
    virtual void UpdateBusyState(bool busy, OperationCode current) = 0;
    virtual void Beep(BeepKind kind) = 0;
    // Shows a box; answers true for Yes (and for OK).
    virtual bool MessageBox(const char* caption, const char* text, BoxKind kind) = 0;
    virtual void SetPortStatusText(const char* text) = 0;
    // Why the last opening failed, in the user's words; empty after a success.
    virtual void SetPortStatusReason(const char* reason) { (void)reason; }
    virtual void SetTitle(const char* title) = 0;
    virtual void EnableVerificationResults(bool enabled) = 0;
    // The check marks of the memory-selection controls follow the selection.
    virtual void ShowMemorySelection(bool primaryChecked, bool secondaryChecked) {
        (void)primaryChecked;
        (void)secondaryChecked;
    }
    // The core needs ticks again (an operation was queued, an abort asked for): a front end
    // whose timer stops while idle starts it here, and stops it after a tick once NeedsTicks
    // answers false.
    virtual void WakeTicks() {}
};

// A shell that shows nothing; for tests and batch use that need none of it.
class NullShell : public Shell {
public:
    void SetStatusText(const char*) override {}
    void SetFileSizeText(const char*) override {}
    void UpdateBusyState(bool, OperationCode) override {}
    void Beep(BeepKind) override {}
    bool MessageBox(const char*, const char*, BoxKind) override { return true; }
    void SetPortStatusText(const char*) override {}
    void SetTitle(const char*) override {}
    void EnableVerificationResults(bool) override {}
};
