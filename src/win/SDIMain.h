// The main window on Windows, in plain Win32: the menu bar and its accelerator table, the
// toolbar with the port selector and its status, the grid, the status bar with its two panels
// and a progress bar, and the 10 ms timer, over the programmer's door (with CoreAccess for the
// few conversions the window needs). The window implements the core's Shell: what a tick or a
// handler shows comes back through it. The timer runs only while the door needs ticks.
//
// The class is written in four files: SDIMain.cpp (construction, the window procedure, the
// tick, the commands), SDIBuild.cpp (the controls and their layout), SDIShell.cpp (the Shell,
// the status panels and the progress bar) and SDIFile.cpp (the File commands, dropped files,
// the port selector, closing the window).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include "Commands.h"
#include "CoreAccess.h"
#include "GridView.h"
#include "Prompter.h"

class TSDIAppForm : public Shell {
public:
    // arguments: the process's arguments after the program's own name, in UTF-8. prompter:
    // the seam for boxes, sounds and file dialogs (the system's when null); it must outlive
    // the window.
    // options: how the programmer behind the window is made (the tests' results file).
    explicit TSDIAppForm(const std::vector<std::string>& arguments, Prompter* prompter = nullptr,
                         const ProgrammerOptions& options = {});
    ~TSDIAppForm() override;
    TSDIAppForm(const TSDIAppForm&) = delete;
    TSDIAppForm& operator=(const TSDIAppForm&) = delete;

    HWND Handle() const { return m_Window; }
    // The command line asked the program to end once its message loop starts.
    bool EndRequested() const { return m_EndRequested; }
    // Called once the window has been destroyed (the program posts its quit message there).
    std::function<void()> onClosed;

    // ---- The message loop's part ----
    // The accelerators: true when the message was a shortcut and has been handled.
    bool TranslateKeys(MSG& message);
    // What to wait on beside the messages until the next tick.
    PortWaitRequest PortWait();
    void PortBecameReadable();

    // ---- Commands, as the menu, the toolbar and the shortcuts give them ----
    // Runs the command unless the busy state has disabled it.
    void Command(CommandId id);
    bool CommandEnabled(CommandId id) const;
    bool CommandChecked(CommandId id) const;

    // ---- The controls, for the tests ----
    HMENU MenuBar() const { return m_Menu; }
    HWND Control(const std::string& name) const; // "SpeedPanel", "PortSel", "DataGrid", ...
    GridView& Grid() { return *m_Grid; }
    CoreAccess& Core() { return m_Core; }
    const std::string& PortStatusReason() const { return m_PortReason; }
    // How often the busy state was actually applied to the controls.
    int BusyStateApplications() const { return m_BusyApplications; }

    // ---- Shell ----
    void SetStatusText(const char* text) override;
    void SetFileSizeText(const char* text) override;
    void UpdateBusyState(bool busy, OperationCode current) override;
    void Beep(BeepKind kind) override;
    bool MessageBox(const char* caption, const char* text, BoxKind kind) override;
    void SetPortStatusText(const char* text) override;
    void SetPortStatusReason(const char* reason) override;
    void SetTitle(const char* title) override;
    void EnableVerificationResults(bool enabled) override;
    void ShowMemorySelection(bool primaryChecked, bool secondaryChecked) override;
    // An operation has been queued (or an abort asked for): the timer starts, and its first
    // tick comes as soon as the handler has returned.
    void WakeTicks() override;
    // Whether the 10 ms timer runs (tests).
    bool TicksRunning() const { return m_TicksRunning; }

    static constexpr int WIDTH = 727;
    static constexpr int HEIGHT = 423;
    static constexpr UINT_PTR MAIN_TIMER = 1;
    // A tick posted to come at once: the first of an operation, the idle one after it.
    static constexpr UINT TICK_NOW = WM_APP + 1;
    static constexpr const wchar_t* CLASS_NAME = L"TSDIAppForm";

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    static void RegisterClasses();

    // SDIBuild.cpp
    void BuildMenus();
    void BuildToolbar();
    void BuildStatusBar();
    void BuildTooltips();
    void LoadPictures();
    void Layout();
    void DpiChanged(UINT dpi, const RECT& suggested);
    int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(m_Dpi), 96); }

    // SDIMain.cpp
    // The options with the window's stop of a port's opening added to any the caller gave.
    ProgrammerOptions WithConnectionStop(ProgrammerOptions options);
    // Asked while a network port connects: shows that it does, and whether Esc or the Abort
    // command's shortcut has been typed since.
    bool ConnectionStopAsked();
    void OnMainTimer();
    void AfterTick();
    // Stops the timer after a tick that left the door needing no more ticks; once an operation
    // has ended, the idle tick that gives the controls back comes at once.
    void StopTicksWhenIdle();
    void StopTicks();
    bool SetCursorFor(HWND over);
    void SetCommandEnabled(CommandId id, bool enabled);
    void SetCommandChecked(CommandId id, bool checked);
    void HelpAboutClick();
    void VerificationResults1Click();

    // SDIShell.cpp
    void ShowPendingTexts();
    void UpdateProgress();
    void SetStatusParts(bool withProgress);

    // SDIFile.cpp
    void FileNewClick();
    void FileOpenClick();
    void FileCloseClick();
    void FileSaveClick();
    void FileSaveAsClick();
    void OpenNamedFile(const std::string& name);
    bool TakeSaveName(const std::string& chosen);
    void SaveBuffer(const std::string& name);
    void FilesDropped(HDROP drop);
    bool FormCloseQuery();
    void FormClose();
    void RefreshPortList();
    void PortSelChange();

    Prompter m_OwnPrompter;
    Prompter* m_Prompter;
    CoreAccess m_Core;
    bool m_EndRequested = false;
    bool m_ResultsGuard = false;
    bool m_Closed = false;
    UINT m_Dpi = 96;

    HWND m_Window = nullptr;
    HWND m_SpeedPanel = nullptr;
    HWND m_Toolbar = nullptr;
    HWND m_PrimaryMemoryButton = nullptr;
    HWND m_SecondaryMemoryButton = nullptr;
    HWND m_PortSelection = nullptr;
    HWND m_PortSel = nullptr;
    HWND m_PortStatus = nullptr;
    HWND m_StatusBar = nullptr;
    HWND m_ProgressBar = nullptr;
    HWND m_Tooltips = nullptr;
    std::unique_ptr<GridView> m_Grid;
    HMENU m_Menu = nullptr;
    HACCEL m_Accelerators = nullptr;
    HIMAGELIST m_Pictures = nullptr;
    HFONT m_UiFont = nullptr;

    std::vector<bool> m_Enabled; // by the command's row in COMMANDS
    std::vector<bool> m_Checked;
    std::vector<std::string> m_PortNames; // the selector's entries, in order
    std::string m_PortReason;
    std::wstring m_PortReasonWide; // the tooltip's text, kept while it is shown

    int m_AppliedBusy = -1; // as last applied: -1 before the first tick
    bool m_AppliedGridLocked = false;
    bool m_Busy = false;
    bool m_GridLocked = false;
    int m_BusyApplications = 0;

    std::string m_StatusText;
    std::string m_FileSizeText;
    bool m_StatusShown = true;
    bool m_FileSizeShown = true;
    bool m_ProgressShown = false;
    std::wstring m_ProgressText;
    DWORD m_PanelsShownAt = 0;   // when the panels were last brought up to date
    DWORD m_GridShownAt = 0;     // when the grid was last told of new rows
    bool m_WatchPaused = false;  // the line was readable with nothing to take: the timer alone
    bool m_TicksRunning = false; // the 10 ms timer is set
};
