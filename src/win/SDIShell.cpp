// The window as the core's front end: the Shell in Win32 controls (status panels, busy state,
// boxes and their sounds, title, port status, the results item, the memory check marks), and
// the progress bar.
#include <algorithm>

#include "SDIMain.h"
#include "Text.h"

namespace {

constexpr int STATUS_PANEL0_WIDTH = 500;
constexpr int STATUS_PANEL1_WIDTH = 150;
constexpr int PROGRESS_BAR_WIDTH = 160;
constexpr int PROGRESS_STEPS = 1000;

std::wstring Duration(std::int64_t ms) {
    return Wide(FormatDuration(ms));
}

} // namespace

void TSDIAppForm::SetStatusText(const char* text) {
    // A status panel holds one line: the line breaks of a two-line text show as spaces.
    std::string line = text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    if (m_StatusText != line) {
        m_StatusText = line;
        m_StatusShown = false;
    }
}

void TSDIAppForm::SetFileSizeText(const char* text) {
    if (m_FileSizeText != text) {
        m_FileSizeText = text;
        m_FileSizeShown = false;
    }
}

void TSDIAppForm::ShowPendingTexts() {
    if (m_StatusBar == nullptr) {
        return;
    }
    if (!m_StatusShown) {
        m_StatusShown = true;
        ::SendMessageW(m_StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(m_StatusText).c_str()));
    }
    if (!m_FileSizeShown) {
        m_FileSizeShown = true;
        ::SendMessageW(m_StatusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(Wide(m_FileSizeText).c_str()));
    }
}

void TSDIAppForm::UpdateBusyState(bool busy, OperationCode current) {
    const bool gridLocked = busy && (current == OP_READ || current == OP_WRITE);
    m_Busy = busy;
    if (m_AppliedBusy == static_cast<int>(busy) && m_AppliedGridLocked == gridLocked) {
        return; // every tick asks; only a change costs anything
    }
    m_AppliedBusy = busy ? 1 : 0;
    m_AppliedGridLocked = gridLocked;
    ++m_BusyApplications;

    for (int row = 0; row < COMMAND_COUNT; ++row) {
        const CommandEntry& entry = COMMANDS[row];
        if (entry.group == CommandGroup::Request) {
            SetCommandEnabled(entry.id, !busy);
        } else if (entry.group == CommandGroup::Abort) {
            SetCommandEnabled(entry.id, busy);
        }
    }
    for (HWND control : {m_PrimaryMemoryButton, m_SecondaryMemoryButton, m_PortSel}) {
        ::EnableWindow(control, busy ? FALSE : TRUE);
    }
    // The grid is disabled only during Read and Write; any other operation leaves it as it was.
    if (!busy) {
        ::EnableWindow(m_Grid->Handle(), TRUE);
    } else if (gridLocked) {
        ::EnableWindow(m_Grid->Handle(), FALSE);
    }
    m_GridLocked = gridLocked;
    // The cursor over the window follows at once, not at the mouse's next move.
    POINT at{};
    ::GetCursorPos(&at);
    ::SetCursorPos(at.x, at.y);
}

void TSDIAppForm::Beep(BeepKind kind) {
    m_Prompter->Beep(kind);
}

bool TSDIAppForm::MessageBox(const char* caption, const char* text, BoxKind kind) {
    ShowPendingTexts();
    return m_Prompter->Box(m_Window, caption, text, kind);
}

void TSDIAppForm::SetPortStatusText(const char* text) {
    ::SetWindowTextW(m_PortStatus, Wide(text).c_str());
}

void TSDIAppForm::SetPortStatusReason(const char* reason) {
    m_PortReason = reason;
    m_PortReasonWide = Wide(reason);
    if (m_Tooltips == nullptr) {
        return;
    }
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = m_Window;
    tool.uId = reinterpret_cast<UINT_PTR>(m_PortStatus);
    tool.lpszText = m_PortReasonWide.data();
    ::SendMessageW(m_Tooltips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TSDIAppForm::SetTitle(const char* title) {
    ::SetWindowTextW(m_Window, Wide(title).c_str());
}

void TSDIAppForm::EnableVerificationResults(bool enabled) {
    SetCommandEnabled(CommandId::VerificationResults1, enabled);
}

void TSDIAppForm::ShowMemorySelection(bool primaryChecked, bool secondaryChecked) {
    SetCommandChecked(CommandId::OperationPrimaryMemory, primaryChecked);
    SetCommandChecked(CommandId::OperationSecondaryMemory, secondaryChecked);
    ::SendMessageW(m_PrimaryMemoryButton, BM_SETCHECK, primaryChecked ? BST_CHECKED : BST_UNCHECKED, 0);
    ::SendMessageW(m_SecondaryMemoryButton, BM_SETCHECK, secondaryChecked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// ---- The progress bar ----------------------------------------------------------------------

void TSDIAppForm::SetStatusParts(bool withProgress) {
    // Panel 0 yields the progress bar its room while it shows, so the panels keep their places.
    const int panel0 =
        Scale(withProgress ? STATUS_PANEL0_WIDTH - PROGRESS_BAR_WIDTH - 90 : STATUS_PANEL0_WIDTH);
    int parts[4] = {panel0, panel0 + Scale(STATUS_PANEL1_WIDTH), -1, -1};
    int count = 3;
    if (withProgress) {
        parts[2] = parts[1] + Scale(PROGRESS_BAR_WIDTH);
        count = 4;
    }
    ::SendMessageW(m_StatusBar, SB_SETPARTS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(parts));
    if (withProgress && m_ProgressBar != nullptr) {
        RECT part{};
        ::SendMessageW(m_StatusBar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part));
        ::InflateRect(&part, -Scale(2), -Scale(2));
        ::MoveWindow(m_ProgressBar, part.left, part.top, part.right - part.left, part.bottom - part.top,
                     TRUE);
    }
}

void TSDIAppForm::UpdateProgress() {
    ProgressFigures figures;
    if (!m_Core.Progress(figures)) {
        if (m_ProgressShown) {
            m_ProgressShown = false;
            m_ProgressText.clear();
            ::ShowWindow(m_ProgressBar, SW_HIDE);
            SetStatusParts(false);
            ::SendMessageW(m_StatusBar, SB_SETTEXTW, 2, reinterpret_cast<LPARAM>(L""));
        }
        return;
    }
    int value = 0;
    std::wstring text;
    if (figures.total > 0) {
        const std::uint64_t done = std::min(figures.done, figures.total);
        value = static_cast<int>(done * PROGRESS_STEPS / figures.total);
        // The bytes done and the total are in the status text; the bar's part tells the time.
        text = Duration(figures.elapsedMs) + L", " +
               (figures.remainingMs < 0 ? std::wstring(L"-:--") : Duration(figures.remainingMs)) + L" left";
    } else {
        text = Duration(figures.elapsedMs) + L" elapsed";
    }
    if (!m_ProgressShown) {
        m_ProgressShown = true;
        SetStatusParts(true);
        ::ShowWindow(m_ProgressBar, SW_SHOWNA);
    }
    if (::SendMessageW(m_ProgressBar, PBM_GETPOS, 0, 0) != value) {
        ::SendMessageW(m_ProgressBar, PBM_SETPOS, static_cast<WPARAM>(value), 0);
    }
    if (text != m_ProgressText) {
        m_ProgressText = text;
        ::SendMessageW(m_StatusBar, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(m_ProgressText.c_str()));
    }
}
