// Support for the Windows window's tests, which run the real window in their own process under
// wine: a prompter that answers boxes and file dialogs from a script and records what was asked,
// the window built as the program builds it, its messages pumped (with the wait on the port)
// until a condition holds, the texts of its controls read back as the system holds them, and a
// watcher that reads and answers a real modal dialog from inside its own message loop.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MessageLoop.h"
#include "SDIMain.h"
#include "Text.h"

namespace tarnwik_test {

struct Asked {
    enum Kind { BEEP, BOX, OPEN_DIALOG, SAVE_DIALOG } kind;
    std::string caption; // a box's caption
    std::string text;    // a box's text; the name a save dialog started at
    BoxKind box = BoxKind::Error;
    BeepKind beep = BeepKind::Warning;
};

class ScriptedPrompter : public Prompter {
public:
    std::deque<bool> answers;          // for boxes, in order; Yes/OK when the script has run out
    std::deque<std::string> fileNames; // for file dialogs; cancelled when the script has run out
    std::vector<Asked> asked;
    // Boxes go to the system's own MessageBoxW, and file names to the common file dialogs,
    // while these are set (a DialogWatcher answers them).
    bool realBoxes = false;
    bool realFileDialogs = false;

    void Beep(BeepKind kind) override { asked.push_back({Asked::BEEP, {}, {}, BoxKind::Error, kind}); }
    bool Box(HWND owner, const std::string& caption, const std::string& text, BoxKind kind) override {
        asked.push_back({Asked::BOX, caption, text, kind, BeepKind::Warning});
        if (realBoxes) {
            return Prompter::Box(owner, caption, text, kind);
        }
        if (answers.empty()) {
            return true;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::string OpenFileName(HWND owner) override {
        asked.push_back({Asked::OPEN_DIALOG, {}, {}, BoxKind::Error, BeepKind::Warning});
        return realFileDialogs ? Prompter::OpenFileName(owner) : NextName();
    }
    std::string SaveFileName(HWND owner, const std::string& current) override {
        asked.push_back({Asked::SAVE_DIALOG, {}, current, BoxKind::Error, BeepKind::Warning});
        return realFileDialogs ? Prompter::SaveFileName(owner, current) : NextName();
    }

    std::vector<Asked> Boxes() const {
        std::vector<Asked> boxes;
        for (const Asked& a : asked) {
            if (a.kind == Asked::BOX) {
                boxes.push_back(a);
            }
        }
        return boxes;
    }
    // Every box came right after a beep of the kind its question or error asks for.
    bool EveryBoxAfterItsBeep() const {
        for (std::size_t i = 0; i < asked.size(); ++i) {
            if (asked[i].kind != Asked::BOX) {
                continue;
            }
            if (i == 0 || asked[i - 1].kind != Asked::BEEP) {
                return false;
            }
            const bool abortQuestion = asked[i].caption == "Abort Operation";
            if ((asked[i - 1].beep == BeepKind::Question) != abortQuestion) {
                return false;
            }
        }
        return true;
    }

private:
    std::string NextName() {
        if (fileNames.empty()) {
            return {};
        }
        std::string name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
};

inline void SetVariable(const std::string& name, const std::string& value) {
    ::_putenv_s(name.c_str(), value.c_str());
}

inline std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// COM1 to COM6 name ports that are not there, and the machine's port list is an empty folder's,
// so that no test touches a port it did not ask for; the list is then the six of the table.
inline void PointPortsNowhere(const std::string& emptyFolder) {
    for (int i = 1; i <= 6; ++i) {
        SetVariable("TARNWIK_COM" + std::to_string(i), "\\\\.\\COM24" + std::to_string(i));
    }
    SetVariable("TARNWIK_PORT_DIR", emptyFolder);
}

// The folder of the test's own files, made once in the temporary folder.
std::string TestFolder();
// A file in it, written whole.
std::string WriteTestFile(const std::string& name, const std::string& contents);
std::string ReadWholeFile(const std::string& path);
// Intel HEX text of count bytes from address 0, 16 a record, with extended address records,
// CR LF line ends and an end record; byte i is (i * 7 + 3 + salt) & 0xFF.
std::string HexImage(std::uint32_t count, int salt = 0);

// The window as the program creates it, with its messages pumped by the test.
struct Window {
    explicit Window(const std::vector<std::string>& arguments = {})
        : form(std::make_unique<TSDIAppForm>(arguments, &prompter, Options())) {
        // Not shown: under wine without a window manager a shown window takes two seconds to
        // go again, and nothing tested here needs it on the screen (tests/win/window-tests
        // shows the program's own window).
    }
    ~Window() { form.reset(); }
    // The results file in the test's own folder.
    static ProgrammerOptions Options() {
        ProgrammerOptions options;
        options.resultsPath = TestFolder() + "\\Verify.dat";
        return options;
    }

    // Pumps for ms milliseconds.
    void Pump(DWORD ms) {
        const DWORD start = ::GetTickCount();
        while (::GetTickCount() - start < ms) {
            PumpMessages(*form, 5);
        }
    }
    // Pumps until done() or timeoutMs; answers done().
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
        const DWORD start = ::GetTickCount();
        while (!done()) {
            if (::GetTickCount() - start >= timeoutMs) {
                return done();
            }
            PumpMessages(*form, 5);
        }
        return true;
    }
    // Until the running operation has ended and the idle tick has put the controls back.
    bool PumpUntilIdle(DWORD timeoutMs) {
        return PumpUntil(
            [this] {
                return form->Core().Door().CurrentOperation() == OP_NONE && !form->Core().Door().Busy();
            },
            timeoutMs);
    }

    // ---- What the controls show ----
    std::string Title() const { return WindowText(form->Handle()); }
    std::string StatusPanel(int part) const {
        HWND bar = form->Control("StatusBar");
        const auto length = LOWORD(::SendMessageW(bar, SB_GETTEXTLENGTHW, static_cast<WPARAM>(part), 0));
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        ::SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.data()));
        text.resize(length);
        return Utf8(text);
    }
    std::string PortStatus() const { return WindowText(form->Control("PortStatus")); }
    std::vector<std::string> PortEntries() const {
        HWND box = form->Control("PortSel");
        std::vector<std::string> entries;
        const auto count = static_cast<int>(::SendMessageW(box, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            entries.push_back(ComboText(box, i));
        }
        return entries;
    }
    std::string ChosenPortEntry() const {
        HWND box = form->Control("PortSel");
        return ComboText(box, static_cast<int>(::SendMessageW(box, CB_GETCURSEL, 0, 0)));
    }
    int GridRows() const {
        return static_cast<int>(::SendMessageW(form->Control("DataGrid"), LVM_GETITEMCOUNT, 0, 0));
    }
    // A cell as the list view hands it out (row 1.. the data rows).
    std::string GridCell(int row, int column) const {
        wchar_t text[128] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 128;
        ::SendMessageW(form->Control("DataGrid"), LVM_GETITEMTEXTW, static_cast<WPARAM>(row - 1),
                       reinterpret_cast<LPARAM>(&item));
        return Utf8(text);
    }
    bool MenuItemEnabled(CommandId id) const {
        const UINT state = ::GetMenuState(form->MenuBar(), static_cast<UINT>(id), MF_BYCOMMAND);
        return state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED)) == 0;
    }
    bool InMenuBar(CommandId id) const {
        return ::GetMenuState(form->MenuBar(), static_cast<UINT>(id), MF_BYCOMMAND) != static_cast<UINT>(-1);
    }
    bool ButtonEnabled(CommandId id) const {
        return ::SendMessageW(form->Control("Toolbar"), TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0;
    }

    static std::string WindowText(HWND window) {
        wchar_t text[2048] = {};
        ::GetWindowTextW(window, text, 2048);
        return Utf8(text);
    }
    static std::string ComboText(HWND box, int index) {
        if (index < 0) {
            return {};
        }
        const auto length = ::SendMessageW(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
        ::SendMessageW(box, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
        return Utf8(text);
    }

    ScriptedPrompter prompter; // declared first: the window asks it while it is built
    std::unique_ptr<TSDIAppForm> form;
};

// Reads and answers a modal dialog of the given caption from inside its own message loop: a
// thread timer fires in any loop of the thread, the dialog's included. act gets the dialog's
// window and does what a user would (reads its controls, presses a button).
class DialogWatcher {
public:
    DialogWatcher(const std::wstring& caption, std::function<void(HWND)> act);
    ~DialogWatcher();
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;
    bool Seen() const { return m_Seen; }

private:
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD);
    std::wstring m_Caption;
    static constexpr int MOST_ACTS = 10;
    static constexpr DWORD ACT_AGAIN_MS = 500;
    std::function<void(HWND)> m_Act;
    UINT_PTR m_Timer = 0;
    bool m_Seen = false;
    int m_Acted = 0;
    DWORD m_ActedAt = 0;
};

// The text of a message box's message (its static control).
std::string BoxText(HWND box);
// The cells of a dialog's list view, row by row.
std::vector<std::vector<std::string>> ListCells(HWND list, int columns);

// The COM port that the runner mapped to a simulated board (TARNWIK_TEST_BOARD_PORT), empty
// when the tests run without one.
inline std::string BoardPort() {
    return Variable("TARNWIK_TEST_BOARD_PORT");
}

} // namespace tarnwik_test
