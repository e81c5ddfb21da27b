// The File commands of the main window (New, Open, Close, Save, Save As), opening a file dropped
// on the window, the port selector's entries, and closing the window.
#include <algorithm>

#include "SDIMain.h"
// After the window's headers: the system's MessageBox macro then renames Shell's member
// alike in both.
#include "FileCommands.h"
#include "Text.h"

void TSDIAppForm::FileNewClick() {
    m_Core.Door().NewBuffer();
}

void TSDIAppForm::FileOpenClick() {
    const std::string chosen = m_Prompter->OpenFileName(m_Window);
    if (!chosen.empty()) {
        OpenNamedFile(chosen);
    }
}

void TSDIAppForm::OpenNamedFile(const std::string& name) {
    if (!TakeFileName(*this, name, CAPTION_OPEN_ERROR)) {
        return;
    }
    m_Core.Door().Load(name); // loaded at the next tick
}

void TSDIAppForm::FileCloseClick() {
    m_Core.Door().CloseBuffer();
}

bool TSDIAppForm::TakeSaveName(const std::string& chosen) {
    return TakeFileName(*this, chosen, CAPTION_SAVE_ERROR);
}

void TSDIAppForm::FileSaveClick() {
    std::string name = m_Core.Door().FileName();
    if (name.empty()) {
        name = m_Prompter->SaveFileName(m_Window, std::string());
        if (name.empty() || !TakeSaveName(name)) {
            return;
        }
    }
    SaveBuffer(name);
}

void TSDIAppForm::FileSaveAsClick() {
    const std::string name = m_Prompter->SaveFileName(m_Window, m_Core.Door().FileName());
    if (name.empty() || !TakeSaveName(name)) {
        return;
    }
    SaveBuffer(name);
}

void TSDIAppForm::SaveBuffer(const std::string& name) {
    // The name is taken before the save is tried: after a failed save the window's file name is
    // the new one while the title still shows the old one.
    // A save writes a complete copy beside the destination and only then moves it over it; the
    // box of a failure says why, and where an image read from the board was kept instead.
    std::string detail;
    const SaveOutcome outcome = m_Core.Door().Save(name, detail);
    ReportSave(*this, outcome, detail);
}

// ---- Dropping a file -----------------------------------------------------------------------

void TSDIAppForm::FilesDropped(HDROP drop) {
    // The File commands are off while an operation runs, and so is this one; of several files
    // the first is opened, as File Open of it would.
    const bool idle = CommandEnabled(CommandId::FileOpen) && m_Core.Door().CurrentOperation() == OP_NONE;
    std::wstring name;
    const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
    if (idle && length > 0) {
        name.resize(length + 1);
        ::DragQueryFileW(drop, 0, name.data(), length + 1);
        name.resize(length);
    }
    ::DragFinish(drop);
    if (!name.empty()) {
        OpenNamedFile(Utf8(name));
        ShowPendingTexts();
    }
}

// ---- The port selector ---------------------------------------------------------------------

void TSDIAppForm::RefreshPortList() {
    std::vector<PortEntry> entries = CoreAccess::Ports();
    const std::string& chosen = m_Core.Door().PortName();
    // The chosen port stays chosen, also when the machine does not list it (a port named on the
    // command line, an adapter pulled out): it is then an entry of its own.
    const bool listed =
        std::any_of(entries.begin(), entries.end(), [&](const PortEntry& e) { return e.name == chosen; });
    if (!listed && !chosen.empty()) {
        entries.push_back({chosen, chosen});
    }
    ::SendMessageW(m_PortSel, CB_RESETCONTENT, 0, 0);
    m_PortNames.clear();
    int selected = -1;
    HDC dc = ::GetDC(m_PortSel);
    const HGDIOBJ old = ::SelectObject(dc, m_UiFont);
    int widest = 0;
    for (const PortEntry& entry : entries) {
        const std::wstring label = Wide(entry.label);
        ::SendMessageW(m_PortSel, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        if (entry.name == chosen) {
            selected = static_cast<int>(m_PortNames.size());
        }
        m_PortNames.push_back(entry.name);
        SIZE size{};
        ::GetTextExtentPoint32W(dc, label.c_str(), static_cast<int>(label.size()), &size);
        widest = std::max<int>(widest, size.cx);
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(m_PortSel, dc);
    ::SendMessageW(m_PortSel, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    // The open list as wide as its widest label.
    ::SendMessageW(m_PortSel, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest + Scale(32)), 0);
}

void TSDIAppForm::PortSelChange() {
    const LRESULT index = ::SendMessageW(m_PortSel, CB_GETCURSEL, 0, 0);
    if (index < 0 || static_cast<std::size_t>(index) >= m_PortNames.size()) {
        return;
    }
    // A copy: choosing the port may bring the list up to date.
    const std::string name = m_PortNames[static_cast<std::size_t>(index)];
    // Opened at once, to show whether it is there; held until the next operation ends.
    m_Core.Door().SelectPort(name);
    m_Core.Door().OpenPort();
}

// ---- Closing -------------------------------------------------------------------------------

bool TSDIAppForm::FormCloseQuery() {
    if (!m_Core.Door().Busy()) {
        return true;
    }
    return AskQuitWhileBusy(*this);
}

void TSDIAppForm::FormClose() {
    StopTicks(); // no tick may open the port again
    m_Core.Door().Release();
}
