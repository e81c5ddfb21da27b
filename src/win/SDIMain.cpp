// The main window: its construction, the window procedure, the tick and the port's wake-up,
// the commands and the two companion dialogs.
#include "SDIMain.h"

#include "ConnectionStop.h"
#include "Dialogs.h"
#include "Text.h"

namespace {

// While an operation runs the grid is told of new rows a few times a second: every change of
// its row count lays the view out and repaints it.
constexpr DWORD GRID_ROWS_SHOWN_MS = 100;
// The system's notice that devices came or went (DBT_DEVNODES_CHANGED of <dbt.h>).
constexpr WPARAM DBT_DEVNODES_CHANGED_CODE = 0x0007;
// The port status while a network port connects.
constexpr const char* CONNECTING_TEXT = "Connecting...";

std::string WindowTextOf(HWND window) {
    wchar_t text[64] = {};
    ::GetWindowTextW(window, text, static_cast<int>(sizeof text / sizeof text[0]));
    return Utf8(text);
}

} // namespace

TSDIAppForm::TSDIAppForm(const std::vector<std::string>& arguments, Prompter* prompter,
                         const ProgrammerOptions& options)
    : m_Prompter(prompter != nullptr ? prompter : &m_OwnPrompter), m_Core(*this, WithConnectionStop(options)),
      m_Enabled(static_cast<std::size_t>(COMMAND_COUNT), true),
      m_Checked(static_cast<std::size_t>(COMMAND_COUNT), false) {
    RegisterClasses();
    m_Dpi = ::GetDpiForSystem();
    // Placed by the system, at 727 x 423 pixels on a screen at 100 %.
    m_Window =
        ::CreateWindowExW(WS_EX_ACCEPTFILES, CLASS_NAME, Wide(BASE_CAPTION).c_str(),
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, Scale(WIDTH),
                          Scale(HEIGHT), nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    m_Dpi = ::GetDpiForWindow(m_Window);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, m_Dpi);
    m_UiFont = ::CreateFontIndirectW(&metrics.lfMessageFont);

    BuildMenus();
    BuildToolbar();
    m_Grid = std::make_unique<GridView>(m_Core, m_Window, 0, m_Dpi);
    BuildStatusBar();
    BuildTooltips();
    Layout();
    // The timer runs only while the door needs ticks: from the first queued operation (the
    // command line's file among them) until the idle tick after its end.

    // The title is built on the window's own caption.
    wchar_t caption[256] = {};
    ::GetWindowTextW(m_Window, caption, static_cast<int>(sizeof caption / sizeof caption[0]));
    // "Ready", and the grid's first reset: the title now reads " - Untitled".
    m_Core.Door().Start(Utf8(caption));
    for (int row = 0; row < COMMAND_COUNT; ++row) {
        const CommandEntry& entry = COMMANDS[row];
        if (entry.id == CommandId::VerificationResults1) {
            SetCommandEnabled(entry.id, false); // off until a verification has results
        }
    }
    // The command line: the port, the baud rate and the file to load; its boxes come first.
    m_EndRequested = !m_Core.ReadCommandLine(arguments);
    RefreshPortList();
    // The controls and the size panel start as an idle tick leaves them (Abort off).
    UpdateBusyState(false, OP_NONE);
    m_Core.Door().ShowFileSize();
    ShowPendingTexts();
}

TSDIAppForm::~TSDIAppForm() {
    if (m_Window != nullptr) {
        m_Closed = true; // destroyed by its owner: no question, no quit message
        ::DestroyWindow(m_Window);
    }
    if (m_Accelerators != nullptr) {
        ::DestroyAcceleratorTable(m_Accelerators);
    }
    if (m_Pictures != nullptr) {
        ImageList_Destroy(m_Pictures);
    }
    if (m_UiFont != nullptr) {
        ::DeleteObject(m_UiFont);
    }
}

void TSDIAppForm::RegisterClasses() {
    static const bool registered = [] {
        WNDCLASSEXW main{};
        main.cbSize = sizeof main;
        main.lpfnWndProc = &TSDIAppForm::WindowProc;
        main.hInstance = ::GetModuleHandleW(nullptr);
        main.hIcon = ::LoadIconW(main.hInstance, MAKEINTRESOURCEW(1));
        main.hIconSm = static_cast<HICON>(::LoadImageW(main.hInstance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                       ::GetSystemMetrics(SM_CXSMICON),
                                                       ::GetSystemMetrics(SM_CYSMICON), 0));
        main.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        main.lpszClassName = CLASS_NAME;
        ::RegisterClassExW(&main);
        WNDCLASSEXW panel{};
        panel.cbSize = sizeof panel;
        panel.lpfnWndProc = &TSDIAppForm::PanelProc;
        panel.hInstance = ::GetModuleHandleW(nullptr);
        panel.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        panel.lpszClassName = L"TSpeedPanel";
        ::RegisterClassExW(&panel);
        return true;
    }();
    (void)registered;
}

LRESULT CALLBACK TSDIAppForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* self = static_cast<TSDIAppForm*>(create->lpCreateParams);
        self->m_Window = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TSDIAppForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return self->Handle(message, wParam, lParam);
}

// The toolbar's panel hands its children's notices and commands to the main window.
LRESULT CALLBACK TSDIAppForm::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_SETCURSOR:
        return ::SendMessageW(::GetParent(window), message, wParam, lParam);
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT TSDIAppForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == MAIN_TIMER) {
            OnMainTimer();
            return 0;
        }
        break;
    case TICK_NOW:
        // None once the timer has stopped (as when closing).
        if (m_TicksRunning) {
            OnMainTimer();
        }
        return 0;
    case WM_COMMAND: {
        const HWND from = reinterpret_cast<HWND>(lParam);
        if (from != nullptr && from == m_PortSel) {
            const int code = HIWORD(wParam);
            const bool dropped = ::SendMessageW(m_PortSel, CB_GETDROPPEDSTATE, 0, 0) != 0;
            if (code == CBN_DROPDOWN) {
                RefreshPortList(); // an adapter plugged in a moment ago is there to choose
            } else if ((code == CBN_SELCHANGE && !dropped) || code == CBN_SELENDOK) {
                PortSelChange();
            }
            return 0;
        }
        if (from != nullptr && (from == m_PrimaryMemoryButton || from == m_SecondaryMemoryButton)) {
            const bool checked = ::SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED;
            m_Core.Door().MemoryButtonClick(
                from == m_PrimaryMemoryButton ? MemoryChoice::Primary : MemoryChoice::Secondary, checked);
            return 0;
        }
        Command(static_cast<CommandId>(LOWORD(wParam)));
        return 0;
    }
    case WM_NOTIFY: {
        const auto& header = *reinterpret_cast<const NMHDR*>(lParam);
        LRESULT result = 0;
        if (m_Grid != nullptr && m_Grid->OnNotify(header, result)) {
            return result;
        }
        if (header.code == TTN_GETDISPINFOW && header.hwndFrom != m_Tooltips) {
            // The toolbar's tooltips, from the command table.
            auto& tip = reinterpret_cast<NMTTDISPINFOW&>(const_cast<NMHDR&>(header));
            static std::wstring text;
            const CommandEntry* entry = FindCommand(static_cast<CommandId>(header.idFrom));
            text = entry != nullptr && entry->tooltip != nullptr ? Wide(entry->tooltip) : std::wstring();
            tip.lpszText = text.data();
            return 0;
        }
        break;
    }
    case WM_SETCURSOR:
        if (SetCursorFor(reinterpret_cast<HWND>(wParam))) {
            return TRUE;
        }
        break;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_SETFOCUS:
        // The keys go to the grid: arrows, Page Down and End scroll the buffer.
        if (m_Grid != nullptr) {
            ::SetFocus(m_Grid->Handle());
        }
        return 0;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = {Scale(320), Scale(200)};
        return 0;
    }
    case WM_DPICHANGED:
        DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DEVICECHANGE:
        // An adapter plugged in or pulled out: the list follows while no operation runs (the
        // selector is off during one, and its next opening brings the list up to date).
        if (wParam == DBT_DEVNODES_CHANGED_CODE && m_Core.Door().CurrentOperation() == OP_NONE &&
            !m_Core.Door().Busy()) {
            RefreshPortList();
        }
        return TRUE;
    case WM_DROPFILES:
        FilesDropped(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_CLOSE:
        if (FormCloseQuery()) {
            FormClose();
            ::DestroyWindow(m_Window);
        }
        return 0;
    case WM_DESTROY:
        StopTicks();
        break;
    case WM_NCDESTROY: {
        ::SetWindowLongPtrW(m_Window, GWLP_USERDATA, 0);
        m_Window = nullptr;
        if (!m_Closed && onClosed) {
            onClosed();
        }
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcW(m_Window, message, wParam, lParam);
}

bool TSDIAppForm::TranslateKeys(MSG& message) {
    return m_Window != nullptr && m_Accelerators != nullptr &&
           ::TranslateAcceleratorW(m_Window, m_Accelerators, &message) != 0;
}

// ---- The tick and the port's wake-up -------------------------------------------------------

ProgrammerOptions TSDIAppForm::WithConnectionStop(ProgrammerOptions options) {
    options.stopOpening = [this, given = std::move(options.stopOpening)] {
        return ConnectionStopAsked() || (given && given());
    };
    return options;
}

bool TSDIAppForm::ConnectionStopAsked() {
    const CommandEntry* abort = FindCommand(CommandId::OperationAbort);
    // The port status says what the window waits for (the message loop, which would paint it,
    // does not run meanwhile); the door gives it the open's outcome once the wait has ended.
    if (m_PortStatus != nullptr && WindowTextOf(m_PortStatus) != CONNECTING_TEXT) {
        ::SetWindowTextW(m_PortStatus, Wide(CONNECTING_TEXT).c_str());
        // "Esc or Ctrl+A stops.": the shortcut as the Abort command's caption gives it.
        const std::string caption = abort->caption;
        const std::size_t tab = caption.find('\t');
        const std::string shortcut = tab != std::string::npos ? " or " + caption.substr(tab + 1) : "";
        SetPortStatusReason(("Connecting to the port: Esc" + shortcut + " stops.").c_str());
        ::UpdateWindow(m_PortStatus);
    }
    return StopKeysTyped(abort->key, abort->control);
}

void TSDIAppForm::OnMainTimer() {
    m_WatchPaused = false;
    m_Grid->Hold(true);
    m_Core.Door().Tick();
    m_Grid->Hold(false);
    AfterTick();
    ShowPendingTexts();
    UpdateProgress();
    m_PanelsShownAt = ::GetTickCount();
    StopTicksWhenIdle();
}

void TSDIAppForm::WakeTicks() {
    if (m_TicksRunning || m_Window == nullptr) {
        return;
    }
    m_TicksRunning = true;
    ::SetTimer(m_Window, MAIN_TIMER, MAIN_TIMER_INTERVAL_MS, nullptr);
    ::PostMessageW(m_Window, TICK_NOW, 0, 0);
}

void TSDIAppForm::StopTicksWhenIdle() {
    if (!m_TicksRunning) {
        return;
    }
    if (!m_Core.Door().NeedsTicks()) {
        StopTicks();
        return;
    }
    if (m_Core.Door().CurrentOperation() == OP_NONE && m_Core.Door().Busy()) {
        // The operation has ended: the idle tick that gives the controls back comes at once.
        ::PostMessageW(m_Window, TICK_NOW, 0, 0);
    }
}

void TSDIAppForm::StopTicks() {
    if (m_TicksRunning && m_Window != nullptr) {
        ::KillTimer(m_Window, MAIN_TIMER);
    }
    m_TicksRunning = false;
}

void TSDIAppForm::AfterTick() {
    const DWORD now = ::GetTickCount();
    if (m_Core.Door().CurrentOperation() == OP_NONE || now - m_GridShownAt >= GRID_ROWS_SHOWN_MS) {
        m_Grid->Release();
        m_GridShownAt = now;
    }
}

PortWaitRequest TSDIAppForm::PortWait() {
    if (m_WatchPaused || m_Window == nullptr) {
        return {};
    }
    return m_Core.PortWait();
}

void TSDIAppForm::PortBecameReadable() {
    m_Grid->Hold(true);
    const PortEvent wake = m_Core.Door().PortReadable();
    m_Grid->Hold(false);
    if (wake == PortEvent::NothingCame) {
        // Readable with nothing to take: the line has hung up, or a tick took the bytes first.
        // The timer's next tick looks again.
        m_WatchPaused = true;
        return;
    }
    if (wake == PortEvent::Ticked) {
        AfterTick();
        // The panels follow these ticks at the timer's pace at most.
        const DWORD now = ::GetTickCount();
        if (now - m_PanelsShownAt >= static_cast<DWORD>(MAIN_TIMER_INTERVAL_MS)) {
            ShowPendingTexts();
            UpdateProgress();
            m_PanelsShownAt = now;
        }
        StopTicksWhenIdle();
    }
}

// ---- Commands ------------------------------------------------------------------------------

bool TSDIAppForm::CommandEnabled(CommandId id) const {
    const int index = CommandIndex(id);
    return index >= 0 && m_Enabled[static_cast<std::size_t>(index)];
}

bool TSDIAppForm::CommandChecked(CommandId id) const {
    const int index = CommandIndex(id);
    return index >= 0 && m_Checked[static_cast<std::size_t>(index)];
}

void TSDIAppForm::SetCommandEnabled(CommandId id, bool enabled) {
    const int index = CommandIndex(id);
    if (index < 0 || m_Enabled[static_cast<std::size_t>(index)] == enabled) {
        return; // a command already in that state costs nothing and redraws nothing
    }
    m_Enabled[static_cast<std::size_t>(index)] = enabled;
    const auto command = static_cast<UINT>(id);
    if (m_Menu != nullptr) {
        ::EnableMenuItem(m_Menu, command,
                         static_cast<UINT>(MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED)));
    }
    if (m_Toolbar != nullptr && COMMANDS[index].picture != 0) {
        ::SendMessageW(m_Toolbar, TB_ENABLEBUTTON, command, MAKELPARAM(enabled ? TRUE : FALSE, 0));
    }
}

void TSDIAppForm::SetCommandChecked(CommandId id, bool checked) {
    const int index = CommandIndex(id);
    if (index < 0) {
        return;
    }
    m_Checked[static_cast<std::size_t>(index)] = checked;
    if (m_Menu != nullptr) {
        ::CheckMenuItem(m_Menu, static_cast<UINT>(id),
                        static_cast<UINT>(MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED)));
    }
}

void TSDIAppForm::Command(CommandId id) {
    // A disabled command does nothing, whichever way it came: the hidden items' shortcuts reach
    // the window without a menu item that the system could find disabled.
    if (!CommandEnabled(id)) {
        return;
    }
    switch (id) {
    case CommandId::FileNew:
        FileNewClick();
        break;
    case CommandId::FileOpen:
        FileOpenClick();
        break;
    case CommandId::FileClose:
        FileCloseClick();
        break;
    case CommandId::FileSave:
        FileSaveClick();
        break;
    case CommandId::FileSaveAs:
        FileSaveAsClick();
        break;
    case CommandId::FileExit:
        // The port stays open until closing is allowed: answering No to the Quit question lets
        // a running transfer go on without losing the bytes in transit.
        ::PostMessageW(m_Window, WM_CLOSE, 0, 0);
        break;
    case CommandId::OperationProgram:
        m_Core.Door().Request(OP_PROGRAM);
        break;
    case CommandId::OperationWrite:
        m_Core.Door().Request(OP_WRITE);
        break;
    case CommandId::OperationRead:
        m_Core.Door().Request(OP_READ);
        break;
    case CommandId::OperationErase:
        m_Core.Door().Request(OP_ERASE);
        break;
    case CommandId::OperationVerify:
        m_Core.Door().Request(OP_VERIFY);
        break;
    case CommandId::OperationDownloadRoutines:
        m_Core.Door().Request(OP_DOWNLOAD_ROUTINES);
        break;
    case CommandId::OperationReadMemoryRoutines:
        m_Core.Door().Request(OP_READ_ROUTINES);
        break;
    case CommandId::OperationVerifyMemoryRoutines:
        m_Core.Door().Request(OP_VERIFY_ROUTINES);
        break;
    case CommandId::OperationPrimaryMemory:
        m_Core.Door().MemoryMenuClick(MemoryChoice::Primary);
        break;
    case CommandId::OperationSecondaryMemory:
        m_Core.Door().MemoryMenuClick(MemoryChoice::Secondary);
        break;
    case CommandId::VerificationResults1:
        VerificationResults1Click();
        break;
    case CommandId::OperationAbort:
        // The question is asked over a grid that shows every row read so far.
        m_Grid->Release();
        m_Core.Door().AbortClick();
        break;
    case CommandId::ToolsExecute:
        m_Core.Door().Request(OP_EXECUTE);
        break;
    case CommandId::ToolsTest:
        m_Core.Door().Request(OP_TEST);
        break;
    case CommandId::HelpAbout:
        HelpAboutClick();
        break;
    }
    ShowPendingTexts();
}

bool TSDIAppForm::SetCursorFor(HWND over) {
    if (!m_Busy) {
        return false;
    }
    POINT at{};
    ::GetCursorPos(&at);
    RECT grid{};
    ::GetWindowRect(m_Grid->Handle(), &grid);
    // A disabled grid hands its cursor to the main window.
    if (over == m_Grid->Handle() || ::IsChild(m_Grid->Handle(), over) ||
        (over == m_Window && ::PtInRect(&grid, at))) {
        ::SetCursor(::LoadCursorW(nullptr, m_GridLocked ? IDC_WAIT : IDC_APPSTARTING));
        return true;
    }
    if (over == m_SpeedPanel || ::IsChild(m_SpeedPanel, over)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_APPSTARTING));
        return true;
    }
    return false;
}

// ---- The companion dialogs -----------------------------------------------------------------

void TSDIAppForm::HelpAboutClick() {
    ShowAboutBox(m_Window);
}

void TSDIAppForm::VerificationResults1Click() {
    if (m_ResultsGuard) {
        return;
    }
    m_ResultsGuard = true;
    std::vector<VerifyResultRow> rows;
    if (m_Core.Door().ReadResults(rows)) {
        ShowVerifyResults(m_Window, rows);
    }
    m_ResultsGuard = false;
}

HWND TSDIAppForm::Control(const std::string& name) const {
    const std::pair<const char*, HWND> controls[] = {
        {"SDIAppForm", m_Window},
        {"SpeedPanel", m_SpeedPanel},
        {"Toolbar", m_Toolbar},
        {"PrimaryMemoryButton", m_PrimaryMemoryButton},
        {"SecondaryMemoryButton", m_SecondaryMemoryButton},
        {"PortSelection", m_PortSelection},
        {"PortSel", m_PortSel},
        {"PortStatus", m_PortStatus},
        {"DataGrid", m_Grid != nullptr ? m_Grid->Handle() : nullptr},
        {"StatusBar", m_StatusBar},
        {"ProgressBar", m_ProgressBar},
    };
    for (const auto& [known, handle] : controls) {
        if (name == known) {
            return handle;
        }
    }
    return nullptr;
}
