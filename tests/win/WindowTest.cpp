// The Windows window without a board: start-up and the command line, the menus, shortcuts and
// toolbar from the command table, the port selector, the File commands with their dialogs and
// boxes, dropped files, the grid over a large image, the About box.
#include <algorithm>

#include "WinTestSupport.h"
// DROPFILES, after <windows.h>.
#include "resource.h"
#include <shlobj.h>

namespace tarnwik_test {
namespace {

const char* const TITLE_UNTITLED = "Veltrane On-board Programmer - Untitled";

// The resources that tarnwik.exe carries (this program carries the same): the manifest's UTF-8
// code page and common controls of version 6, and the version's file description.
TEST(WindowStart, TheManifestAndTheVersionTook) {
    EXPECT_EQ(::GetACP(), static_cast<UINT>(CP_UTF8));
    // Version 6 of the common controls is the side-by-side assembly that the manifest names.
    HMODULE controls = ::GetModuleHandleW(L"comctl32.dll");
    ASSERT_NE(controls, nullptr);
    wchar_t loaded[MAX_PATH] = {};
    ::GetModuleFileNameW(controls, loaded, MAX_PATH);
    std::wstring path = loaded;
    std::transform(path.begin(), path.end(), path.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(::towlower(c)); });
    EXPECT_NE(path.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos)
        << Utf8(path);

    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const DWORD size = ::GetFileVersionInfoSizeW(self, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(::GetFileVersionInfoW(self, 0, size, block.data()));
    wchar_t* description = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\FileDescription",
                                 reinterpret_cast<void**>(&description), &length));
    EXPECT_STREQ(description, L"Hex file programmer");
}

TEST(WindowStart, NoArgumentsGiveTheFirstState) {
    Window w;
    w.Pump(100);
    EXPECT_EQ(w.Title(), TITLE_UNTITLED);
    EXPECT_EQ(w.StatusPanel(0), "Ready");
    EXPECT_EQ(w.StatusPanel(1), "0 Bytes");
    EXPECT_EQ(w.ChosenPortEntry(), "COM1");
    EXPECT_EQ(w.PortEntries(), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"}));
    // COM1 names a port that is not there: the test open at start says so.
    EXPECT_EQ(w.PortStatus(), "Not Available");
    EXPECT_FALSE(w.form->PortStatusReason().empty());
    EXPECT_FALSE(w.form->EndRequested());
    EXPECT_TRUE(w.prompter.asked.empty());
    RECT frame{};
    ::GetWindowRect(w.form->Handle(), &frame);
    const UINT dpi = ::GetDpiForWindow(w.form->Handle());
    EXPECT_EQ(frame.right - frame.left, MulDiv(TSDIAppForm::WIDTH, static_cast<int>(dpi), 96));
    EXPECT_EQ(frame.bottom - frame.top, MulDiv(TSDIAppForm::HEIGHT, static_cast<int>(dpi), 96));
}

struct CommandLineCase {
    const char* title;
    std::vector<std::string> arguments;
    const char* port;       // the selector's entry afterwards
    const char* boxCaption; // the box shown, if any
    const char* boxStart;   // the beginning of its text
    bool ends;              // the program is to end once its loop starts
};

std::ostream& operator<<(std::ostream& out, const CommandLineCase& c) {
    return out << c.title;
}

class WindowCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(WindowCommandLine, SelectsThePortOrShowsItsBox) {
    const CommandLineCase& c = GetParam();
    Window w(c.arguments);
    w.Pump(50);
    EXPECT_EQ(w.ChosenPortEntry(), c.port);
    EXPECT_EQ(w.form->EndRequested(), c.ends);
    const std::vector<Asked> boxes = w.prompter.Boxes();
    if (c.boxCaption == nullptr) {
        EXPECT_TRUE(boxes.empty());
        return;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.boxCaption);
    EXPECT_EQ(boxes[0].text.rfind(c.boxStart, 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].box, BoxKind::Plain);
    EXPECT_TRUE(w.prompter.EveryBoxAfterItsBeep());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowCommandLine,
    ::testing::Values(
        CommandLineCase{"LowerCasePortSwitch", {"/pcom3"}, "COM3", nullptr, nullptr, false},
        CommandLineCase{"DashPortSwitch", {"-PCOM3"}, "COM3", nullptr, nullptr, false},
        CommandLineCase{"PortOutsideTheTable", {"/pCOM7"}, "COM1", nullptr, nullptr, false},
        CommandLineCase{"TheLastPortWins", {"/pCOM2", "/pCOM5"}, "COM5", nullptr, nullptr, false},
        CommandLineCase{"AnEmptyArgumentEndsTheReading", {"", "/pCOM2"}, "COM1", nullptr, nullptr, false},
        CommandLineCase{"ABaudRateWithTrailingText", {"/b9600x"}, "COM1", nullptr, nullptr, false},
        CommandLineCase{"AZeroBaudRate",
                        {"/b0"},
                        "COM1",
                        "TARNWICK Command Line Options",
                        "Invalid baud rate received.",
                        true},
        CommandLineCase{"ABaudRateThatIsNoNumber",
                        {"/bfast"},
                        "COM1",
                        "TARNWICK Command Line Options",
                        "Invalid baud rate received.",
                        true},
        CommandLineCase{"TheUsageSwitch",
                        {"/?"},
                        "COM1",
                        "TARNWIK Command Line Options",
                        "Veltrane On-board Programmer \nVersion 1.20.10, Nov 15 2001\n\nTARNWIK [<Options>]",
                        true},
        CommandLineCase{"TheHelpWord",
                        {"/Help"},
                        "COM1",
                        "TARNWIK Command Line Options",
                        "Veltrane On-board Programmer \n",
                        true},
        CommandLineCase{"ADeviceOfItsOwn", {"/p\\\\.\\COM12"}, "\\\\.\\COM12", nullptr, nullptr, false}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.title); });

TEST(WindowStart, AFileNamedInAnyScriptLoadsAtTheFirstTick) {
    const std::string path = WriteTestFile("Прошивка 固件.hex", HexImage(40));
    Window w({path, "second.hex"});
    ASSERT_TRUE(w.PumpUntil([&] { return w.StatusPanel(0) == "Done."; }, 5000)) << w.StatusPanel(0);
    ASSERT_TRUE(w.PumpUntilIdle(2000));   // the size panel follows at the next tick
    EXPECT_EQ(w.Title(), TITLE_UNTITLED); // a load from the command line keeps the title
    EXPECT_EQ(w.StatusPanel(1), "40 Bytes");
    EXPECT_EQ(w.GridRows(), 3);
    EXPECT_EQ(w.GridCell(1, 0), "0000000");
    EXPECT_EQ(w.GridCell(1, 1), "03");
    EXPECT_EQ(w.GridCell(3, 8), "14");
    EXPECT_EQ(w.GridCell(3, 9), "FF") << "a partial last row is filled out with FF";
    EXPECT_TRUE(w.prompter.Boxes().empty());
}

TEST(WindowMenus, EachVisibleCommandIsInItsMenuWithItsCaptionAndShortcut) {
    Window w;
    HMENU bar = w.form->MenuBar();
    ASSERT_EQ(::GetMenuItemCount(bar), 3) << "File, Operation and Help; Tools is hidden";
    const wchar_t* const menus[] = {L"&File", L"&Operation", L"&Help"};
    for (int i = 0; i < 3; ++i) {
        wchar_t text[64] = {};
        ::GetMenuStringW(bar, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, menus[i]);
    }
    for (int row = 0; row < COMMAND_COUNT; ++row) {
        const CommandEntry& entry = COMMANDS[row];
        EXPECT_EQ(w.InMenuBar(entry.id), !entry.hidden) << entry.name;
        if (entry.hidden) {
            continue;
        }
        wchar_t text[128] = {};
        ::GetMenuStringW(bar, static_cast<UINT>(entry.id), text, 128, MF_BYCOMMAND);
        EXPECT_EQ(Utf8(text), entry.caption) << entry.name;
    }
    // The misspelt item keeps the spelling the tool has always shown, although it is hidden.
    EXPECT_STREQ(FindCommand(CommandId::OperationSecondaryMemory)->caption, "Seconday Memory");
}

TEST(WindowMenus, TheAcceleratorTableHoldsEveryShortcutTheHiddenOnesIncluded) {
    struct Shortcut {
        WORD key;
        bool control;
        CommandId command;
    };
    const Shortcut expected[] = {
        {'N', true, CommandId::FileNew},          {'O', true, CommandId::FileOpen},
        {'S', true, CommandId::FileSave},         {VK_F12, false, CommandId::FileSaveAs},
        {'P', true, CommandId::OperationProgram}, {'W', true, CommandId::OperationWrite},
        {'R', true, CommandId::OperationRead},    {'E', true, CommandId::OperationErase},
        {'V', true, CommandId::OperationVerify},  {'M', true, CommandId::OperationDownloadRoutines},
        {'A', true, CommandId::OperationAbort},   {'X', true, CommandId::ToolsExecute},
        {'T', true, CommandId::ToolsTest},
    };
    Window w;
    for (const Shortcut& s : expected) {
        BYTE keys[256] = {};
        if (s.control) {
            keys[VK_CONTROL] = 0x80;
        }
        ::SetKeyboardState(keys);
        MSG message{w.form->Handle(), WM_KEYDOWN, s.key, 1, 0, {}};
        // The shortcut reaches the window as its command: the request shows in the state at once.
        bool translated = w.form->TranslateKeys(message);
        EXPECT_TRUE(translated) << FindCommand(s.command)->name;
    }
    BYTE none[256] = {};
    ::SetKeyboardState(none);
    MSG plain{w.form->Handle(), WM_KEYDOWN, 'P', 1, 0, {}};
    EXPECT_FALSE(w.form->TranslateKeys(plain)) << "P without Ctrl is no shortcut";
}

TEST(WindowToolbar, TheButtonsInOrderWithTheirTooltipsAndTheToolsButtonsHidden) {
    Window w;
    HWND toolbar = w.form->Control("Toolbar");
    ASSERT_EQ(::SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0), TOOLBAR_COUNT);
    const char* const names[] = {
        "NewButton",     "OpenButton",   "SaveButton",  "ProgramButton", "ReadButton",
        "WriteButton",   "VerifyButton", "EraseButton", "AbortButton",   "DownloadMemoryRoutinesButton",
        "ExecuteButton", "TestButton"};
    for (int i = 0; i < TOOLBAR_COUNT; ++i) {
        TBBUTTON button{};
        ::SendMessageW(toolbar, TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&button));
        const CommandEntry* entry = FindCommand(static_cast<CommandId>(button.idCommand));
        ASSERT_NE(entry, nullptr);
        EXPECT_STREQ(entry->buttonName, names[i]);
        const bool hidden = (button.fsState & TBSTATE_HIDDEN) != 0;
        EXPECT_EQ(hidden, entry->id == CommandId::ToolsExecute || entry->id == CommandId::ToolsTest)
            << names[i];
        // The tooltip the toolbar asks the window for.
        NMTTDISPINFOW tip{};
        tip.hdr.hwndFrom = reinterpret_cast<HWND>(::SendMessageW(toolbar, TB_GETTOOLTIPS, 0, 0));
        tip.hdr.idFrom = static_cast<UINT_PTR>(button.idCommand);
        tip.hdr.code = TTN_GETDISPINFOW;
        ::SendMessageW(w.form->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
        ASSERT_NE(tip.lpszText, nullptr);
        EXPECT_EQ(Utf8(tip.lpszText), entry->tooltip) << names[i];
    }
}

TEST(WindowBusyState, WhileIdleEveryRequestIsOnAndAbortOff) {
    Window w;
    w.Pump(50);
    for (int row = 0; row < COMMAND_COUNT; ++row) {
        const CommandEntry& entry = COMMANDS[row];
        const bool on = entry.group == CommandGroup::Request ||
                        (entry.group == CommandGroup::Free && entry.id != CommandId::VerificationResults1);
        EXPECT_EQ(w.form->CommandEnabled(entry.id), on) << entry.name;
        if (!entry.hidden) {
            EXPECT_EQ(w.MenuItemEnabled(entry.id), on) << entry.name;
        }
        if (entry.picture != 0) {
            EXPECT_EQ(w.ButtonEnabled(entry.id), on) << entry.name;
        }
    }
    EXPECT_TRUE(::IsWindowEnabled(w.form->Control("PortSel")));
    EXPECT_TRUE(::IsWindowEnabled(w.form->Control("DataGrid")));
}

// The hidden Tools items' shortcuts store their codes: the next tick opens the port (here it is
// not there, and says so), and a code without a step runs nothing.
TEST(WindowBusyState, TheHiddenToolsShortcutsAskForThePort) {
    Window w;
    w.Pump(30);
    BYTE keys[256] = {};
    keys[VK_CONTROL] = 0x80;
    ::SetKeyboardState(keys);
    MSG message{w.form->Handle(), WM_KEYDOWN, 'X', 1, 0, {}};
    ASSERT_TRUE(w.form->TranslateKeys(message));
    BYTE none[256] = {};
    ::SetKeyboardState(none);
    ASSERT_TRUE(w.PumpUntil([&] { return !w.prompter.Boxes().empty(); }, 3000));
    const Asked box = w.prompter.Boxes()[0];
    EXPECT_EQ(box.caption, "Command Error");
    EXPECT_EQ(
        box.text.rfind("Selected serial port is not available.Make sure that selected port is present and "
                       "board is connected to it.",
                       0),
        0u);
    EXPECT_EQ(w.StatusPanel(0), "Serial Communication error - Command aborted.");
    EXPECT_TRUE(w.prompter.EveryBoxAfterItsBeep());
}

// The machine's ports, from the registry's serial device map, in the order of their numbers;
// a port that comes while the window is idle is listed when the system says devices changed.
// Ports added to the serial device map, and the machine's list in place of the tests' empty
// folder, for the test's time; both as they were at its end, whatever it found.
class MachinePorts {
public:
    MachinePorts() : m_Folder(Variable("TARNWIK_PORT_DIR")) {
        SetVariable("TARNWIK_PORT_DIR", "");
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                          REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_Map, nullptr);
    }
    ~MachinePorts() {
        for (const std::wstring& device : m_Added) {
            ::RegDeleteValueW(m_Map, device.c_str());
        }
        if (m_Map != nullptr) {
            ::RegCloseKey(m_Map);
        }
        SetVariable("TARNWIK_PORT_DIR", m_Folder);
    }
    MachinePorts(const MachinePorts&) = delete;
    MachinePorts& operator=(const MachinePorts&) = delete;
    bool Add(const wchar_t* device, const wchar_t* port) {
        const bool added =
            m_Map != nullptr &&
            ::RegSetValueExW(m_Map, device, 0, REG_SZ, reinterpret_cast<const BYTE*>(port),
                             static_cast<DWORD>((std::wcslen(port) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
        if (added) {
            m_Added.emplace_back(device);
        }
        return added;
    }

private:
    std::string m_Folder;
    HKEY m_Map = nullptr;
    std::vector<std::wstring> m_Added;
};

// The machine's ports, from the registry's serial device map, in the order of their numbers;
// a port that comes while the window is idle is listed when the system says devices changed.
TEST(WindowPorts, TheSelectorListsTheMachinesPortsAndFollowsTheirComing) {
    MachinePorts ports;
    ASSERT_TRUE(ports.Add(L"\\Device\\TarnwikWindow10", L"COM210"));
    ASSERT_TRUE(ports.Add(L"\\Device\\TarnwikWindow9", L"COM209"));
    Window w;
    std::vector<std::string> entries = w.PortEntries();
    const auto at = [&](const char* name) { return std::find(entries.begin(), entries.end(), name); };
    ASSERT_NE(at("COM209"), entries.end());
    ASSERT_NE(at("COM210"), entries.end());
    EXPECT_LT(at("COM209"), at("COM210"));
    EXPECT_EQ(at("COM211"), entries.end());
    ASSERT_TRUE(ports.Add(L"\\Device\\TarnwikWindow11", L"COM211"));
    ::SendMessageW(w.form->Handle(), WM_DEVICECHANGE, 0x0007, 0);
    entries = w.PortEntries();
    EXPECT_NE(at("COM211"), entries.end());
    EXPECT_EQ(w.ChosenPortEntry(), "COM1") << "the chosen port stays chosen";
}

TEST(WindowFiles, OpenShowsTheNameAndLoadsAtTheNextTick) {
    const std::string path = WriteTestFile("open.hex", HexImage(5008));
    Window w;
    w.prompter.fileNames.push_back(path);
    w.form->Command(CommandId::FileOpen);
    EXPECT_EQ(w.Title(), "Veltrane On-board Programmer - " + path);
    ASSERT_TRUE(w.PumpUntil([&] { return w.StatusPanel(0) == "Done."; }, 5000));
    ASSERT_TRUE(w.PumpUntilIdle(2000));
    EXPECT_EQ(w.StatusPanel(1), "4.891 KB");
    EXPECT_EQ(w.GridRows(), 313);
    EXPECT_EQ(w.GridCell(313, 0), "0001380");
    EXPECT_FALSE(w.form->CommandEnabled(CommandId::VerificationResults1));
}

TEST(WindowFiles, AFileThatCannotBeOpenedSaysSoAndSaveFindsNothing) {
    Window w;
    const std::string missing = TestFolder() + "\\missing.hex";
    w.prompter.fileNames.push_back(missing);
    w.form->Command(CommandId::FileOpen);
    ASSERT_TRUE(w.PumpUntil([&] { return !w.prompter.Boxes().empty(); }, 5000));
    EXPECT_EQ(w.prompter.Boxes()[0].caption, "Command Error");
    EXPECT_EQ(w.prompter.Boxes()[0].text.rfind("Could not open file.", 0), 0u);
    EXPECT_EQ(w.Title(), "Veltrane On-board Programmer - " + missing);
    w.PumpUntilIdle(2000);
    w.form->Command(CommandId::FileSave);
    ASSERT_EQ(w.prompter.Boxes().size(), 2u);
    EXPECT_EQ(w.prompter.Boxes()[1].caption, "Save Error");
    EXPECT_EQ(w.prompter.Boxes()[1].text, "No file to save.");
}

TEST(WindowFiles, SaveAsWritesTheBufferUnderANameInAnyScriptAndCloseForgetsIt) {
    const std::string image = HexImage(100);
    const std::string source = WriteTestFile("source.hex", image);
    const std::string saved = TestFolder() + "\\Образ 📦.hex";
    Window w({source});
    ASSERT_TRUE(w.PumpUntil([&] { return w.StatusPanel(0) == "Done."; }, 5000));
    // The load held the busy state for its tick; the File commands are back after the next.
    ASSERT_TRUE(w.PumpUntilIdle(2000));
    EXPECT_TRUE(w.form->CommandEnabled(CommandId::FileSaveAs));
    w.prompter.fileNames.push_back(saved);
    w.form->Command(CommandId::FileSaveAs);
    EXPECT_TRUE(w.prompter.Boxes().empty());
    EXPECT_EQ(ReadWholeFile(saved), image);
    EXPECT_EQ(w.Title(), "Veltrane On-board Programmer - " + saved);
    w.form->Command(CommandId::FileClose);
    w.Pump(50);
    EXPECT_EQ(w.Title(), "Veltrane On-board Programmer");
    EXPECT_EQ(w.StatusPanel(0), "Ready");
    EXPECT_EQ(w.StatusPanel(1), "0 Bytes");
    EXPECT_EQ(ReadWholeFile(saved), image) << "closing never touches the user's file";
}

// The system's own file dialogs, a name in Cyrillic and Greek typed into each: Open loads it,
// Save As writes the buffer under the other.
TEST(WindowFiles, TheCommonDialogsTakeNamesInAnyScript) {
    const std::string image = HexImage(64);
    const std::string source = WriteTestFile("Открыть.hex", image);
    const std::string saved = TestFolder() + "\\Αποθήκευση.hex";
    Window w;
    w.prompter.realFileDialogs = true;
    // The dialog's file name box: edt1 in the older layout, the combo box cmb13 in the newer.
    const auto typeAndOk = [](const std::string& name) {
        return [name](HWND dialog) {
            const std::wstring wide = Wide(name);
            for (const int box : {0x480, 0x47C}) {
                if (HWND edit = ::GetDlgItem(dialog, box); edit != nullptr) {
                    ::SetWindowTextW(edit, wide.c_str());
                }
            }
            ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        };
    };
    {
        DialogWatcher open(L"Open", typeAndOk(source));
        w.form->Command(CommandId::FileOpen);
        ASSERT_TRUE(open.Seen());
    }
    EXPECT_EQ(w.Title(), "Veltrane On-board Programmer - " + source);
    ASSERT_TRUE(w.PumpUntil([&] { return w.StatusPanel(0) == "Done."; }, 5000));
    ASSERT_TRUE(w.PumpUntilIdle(2000));
    {
        DialogWatcher save(L"Save As", typeAndOk(saved));
        w.form->Command(CommandId::FileSaveAs);
        ASSERT_TRUE(save.Seen());
    }
    EXPECT_TRUE(w.prompter.Boxes().empty());
    EXPECT_EQ(ReadWholeFile(saved), image);
    wchar_t current[MAX_PATH] = {};
    ::GetCurrentDirectoryW(MAX_PATH, current);
    EXPECT_NE(Utf8(current).rfind(TestFolder(), 0), 0u)
        << "the dialogs leave the current folder where it was";
}

TEST(WindowFiles, ADroppedFileOpensAsFileOpenOfItDoes) {
    const std::string path = WriteTestFile("dropped κάτι.hex", HexImage(64));
    Window w;
    const std::wstring name = Wide(path);
    // What the shell hands a window: the files' names after a DROPFILES header, wide.
    const std::size_t bytes = sizeof(DROPFILES) + (name.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::copy(name.begin(), name.end(), reinterpret_cast<wchar_t*>(drop + 1));
    ::GlobalUnlock(memory);
    ::SendMessageW(w.form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    EXPECT_EQ(w.Title(), "Veltrane On-board Programmer - " + path);
    ASSERT_TRUE(w.PumpUntil([&] { return w.StatusPanel(0) == "Done."; }, 5000));
    EXPECT_EQ(w.GridRows(), 4);
}

TEST(WindowGrid, TheGridsColumnsFontAndTheLastRowOfALargeImage) {
    const std::uint32_t size = 2 * 1024 * 1024;
    const std::string path = WriteTestFile("large.hex", HexImage(size));
    Window w({path});
    ASSERT_TRUE(w.PumpUntil([&] { return w.StatusPanel(0) == "Done."; }, 60000));
    HWND grid = w.form->Control("DataGrid");
    const UINT dpi = ::GetDpiForWindow(grid);
    for (int column = 0; column < GridView::COLUMN_COUNT; ++column) {
        EXPECT_EQ(ListView_GetColumnWidth(grid, column),
                  MulDiv(GridView::COLUMN_WIDTHS[column], static_cast<int>(dpi), 96))
            << column;
    }
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(grid, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(font.lfFaceName, L"Terminal");
    EXPECT_EQ(font.lfCharSet, OEM_CHARSET);
    EXPECT_EQ(font.lfHeight, -MulDiv(13, static_cast<int>(dpi), 96));
    // The range covers every row at once; the last row is formatted when it comes into view.
    ASSERT_EQ(w.GridRows(), static_cast<int>(size / 16));
    ListView_EnsureVisible(grid, w.GridRows() - 1, FALSE);
    w.Pump(50);
    EXPECT_EQ(w.form->Grid().TopRow() + ListView_GetCountPerPage(grid) - 1, w.GridRows());
    EXPECT_EQ(w.GridCell(w.GridRows(), 0), "01ffff0");
    const std::uint32_t last = size - 16;
    char expected[3];
    std::snprintf(expected, sizeof expected, "%02X", ((last + 15) * 7 + 3) & 0xFF);
    EXPECT_EQ(w.GridCell(w.GridRows(), 16), expected);
}

TEST(WindowGrid, TheCharactersColumnDrawsEveryByteAsTheOemCodePageDoes) {
    // 0x01 a face, 0x41 a letter, 0x00 and 0xFF two spaces, 0xB0 a shade.
    const std::string image = ":05000000014100FFB00A\r\n:00000001FF\r\n";
    Window w({WriteTestFile("glyphs.hex", image)});
    ASSERT_TRUE(w.PumpUntil([&] { return w.StatusPanel(0) == "Done."; }, 5000));
    const std::wstring characters = w.form->Grid().CellText(1, 17);
    ASSERT_GE(characters.size(), 10u);
    EXPECT_EQ(characters.substr(0, 10), L" \u263A A     \u2591");
}

// A move to a screen of another scale: the system suggests the new frame, and the window's
// pictures, the grid's font and its columns follow the new scale.
TEST(WindowGrid, AMoveToAScreenOfAnotherScaleScalesTheGridAndThePictures) {
    Window w;
    const UINT dpi = 144;
    RECT suggested{10, 10, 10 + MulDiv(TSDIAppForm::WIDTH, dpi, 96),
                   10 + MulDiv(TSDIAppForm::HEIGHT, dpi, 96)};
    ::SendMessageW(w.form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                   reinterpret_cast<LPARAM>(&suggested));
    RECT frame{};
    ::GetWindowRect(w.form->Handle(), &frame);
    EXPECT_EQ(frame.right - frame.left, suggested.right - suggested.left);
    HWND grid = w.form->Control("DataGrid");
    for (int column = 0; column < GridView::COLUMN_COUNT; ++column) {
        EXPECT_EQ(ListView_GetColumnWidth(grid, column), MulDiv(GridView::COLUMN_WIDTHS[column], dpi, 96))
            << column;
    }
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(grid, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(GridView::FONT_PIXELS, dpi, 96));
    int width = 0;
    int height = 0;
    const auto pictures =
        reinterpret_cast<HIMAGELIST>(::SendMessageW(w.form->Control("Toolbar"), TB_GETIMAGELIST, 0, 0));
    ASSERT_TRUE(ImageList_GetIconSize(pictures, &width, &height));
    EXPECT_EQ(width, 36);
    EXPECT_EQ(height, 36);
}

TEST(WindowDialogs, TheAboutBoxShowsTheVersionAndClosesWithOk) {
    Window w;
    std::string version;
    std::string date;
    std::string product;
    DialogWatcher watcher(L"About", [&](HWND box) {
        version = Window::WindowText(::GetDlgItem(box, IDC_VERSION));
        date = Window::WindowText(::GetDlgItem(box, IDC_VERSION_DATE));
        product = Window::WindowText(::GetDlgItem(box, IDC_PRODUCT_NAME));
        ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    w.form->Command(CommandId::HelpAbout);
    EXPECT_TRUE(watcher.Seen());
    EXPECT_EQ(version, "Version 1.20.10");
    EXPECT_EQ(date, "Nov 15 2001");
    EXPECT_EQ(product, "Veltrane On board Programmer");
}

} // namespace
} // namespace tarnwik_test
