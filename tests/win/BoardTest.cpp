// The Windows window against the Linux simulated board, through a COM port that the runner
// (tests/win/window-tests) maps in the wine prefix to the board's pseudo-terminal and names in
// TARNWIK_TEST_BOARD_PORT: every command's state while busy, Program with its progress to
// "Device verified.", Read then Save, Verify with a mismatch and its results dialog, Abort with
// its question.
#include <algorithm>

#include "WinTestSupport.h"
#include "resource.h"

namespace tarnwik_test {
namespace {

class WindowBoard : public ::testing::Test {
protected:
    void SetUp() override {
        if (BoardPort().empty()) {
            GTEST_SKIP() << "no simulated board: run through tests/win/window-tests";
        }
        // COM2 of the selector reaches the board; the user chooses it there.
        SetVariable("TARNWIK_COM2", "\\\\.\\" + BoardPort());
        window = std::make_unique<Window>();
        HWND box = window->form->Control("PortSel");
        ::SendMessageW(box, CB_SETCURSEL, 1, 0);
        ::SendMessageW(window->form->Handle(), WM_COMMAND, MAKEWPARAM(102, CBN_SELENDOK),
                       reinterpret_cast<LPARAM>(box));
        ASSERT_EQ(window->PortStatus(), "") << window->form->PortStatusReason();
    }
    void TearDown() override {
        window.reset();
        SetVariable("TARNWIK_COM2", "\\\\.\\COM242");
    }

    // Loads a file through File Open and waits for it.
    void Load(const std::string& path) {
        window->prompter.fileNames.push_back(path);
        window->form->Command(CommandId::FileOpen);
        ASSERT_TRUE(window->PumpUntil([&] { return window->StatusPanel(0) == "Done."; }, 10000));
        window->PumpUntilIdle(2000);
    }
    // Runs a command to its end; answers the status text it left.
    std::string Run(CommandId command, DWORD timeoutMs = 60000) {
        window->form->Command(command);
        EXPECT_TRUE(window->PumpUntil([&] { return window->form->Core().Door().Busy(); }, 5000))
            << "it never started";
        EXPECT_TRUE(window->PumpUntilIdle(timeoutMs)) << window->StatusPanel(0);
        return window->StatusPanel(0);
    }

    std::unique_ptr<Window> window;
};

TEST_F(WindowBoard, WhileBusyEveryRequestIsOffAbortOnAndTheGridLockedForRead) {
    Window& w = *window;
    w.form->Command(CommandId::OperationRead);
    ASSERT_TRUE(w.PumpUntil([&] { return w.form->Core().Door().Busy(); }, 5000));
    for (int row = 0; row < COMMAND_COUNT; ++row) {
        const CommandEntry& entry = COMMANDS[row];
        if (entry.group == CommandGroup::Free) {
            continue; // Exit, About and the results item are not the busy state's
        }
        const bool on = entry.group == CommandGroup::Abort;
        EXPECT_EQ(w.form->CommandEnabled(entry.id), on) << entry.name;
        if (!entry.hidden) {
            EXPECT_EQ(w.MenuItemEnabled(entry.id), on) << entry.name;
        }
        if (entry.picture != 0) {
            EXPECT_EQ(w.ButtonEnabled(entry.id), on) << entry.name;
        }
    }
    EXPECT_TRUE(w.MenuItemEnabled(CommandId::FileExit));
    EXPECT_TRUE(w.MenuItemEnabled(CommandId::HelpAbout));
    EXPECT_FALSE(::IsWindowEnabled(w.form->Control("PortSel")));
    EXPECT_FALSE(::IsWindowEnabled(w.form->Control("DataGrid"))) << "a read locks the grid";
    // A disabled command does nothing, whichever way it comes.
    w.form->Command(CommandId::FileNew);
    EXPECT_EQ(w.form->Core().Door().CurrentOperation(), OP_READ);
    // The loop waits on the port's event beside the messages while the read runs.
    EXPECT_TRUE(w.PumpUntil([&] { return w.form->PortWait().handle != NO_PORT_WAIT; }, 5000));

    // Abort: the short question for a read, answered Yes; the next tick acts on it.
    w.prompter.answers.push_back(true);
    w.form->Command(CommandId::OperationAbort);
    ASSERT_EQ(w.prompter.Boxes().size(), 1u);
    EXPECT_EQ(w.prompter.Boxes()[0].caption, "Abort Operation");
    EXPECT_EQ(w.prompter.Boxes()[0].text,
              "You have selected to abort current operation.\nDo you want to continue?");
    EXPECT_EQ(w.prompter.Boxes()[0].box, BoxKind::Question);
    ASSERT_TRUE(w.PumpUntilIdle(5000));
    EXPECT_EQ(w.StatusPanel(0), "Operation aborted");
    EXPECT_TRUE(w.prompter.EveryBoxAfterItsBeep());
    EXPECT_TRUE(w.form->CommandEnabled(CommandId::FileNew));
    EXPECT_FALSE(w.form->CommandEnabled(CommandId::OperationAbort));
    EXPECT_TRUE(::IsWindowEnabled(w.form->Control("DataGrid")));
    EXPECT_EQ(w.form->PortWait().handle, NO_PORT_WAIT) << "idle: the timer alone";
}

// The long question for an Erase, asked in a real message box and answered No through its button:
// the erase goes on to its end.
TEST_F(WindowBoard, AbortAnsweredNoInTheSystemsBoxLetsTheOperationGoOn) {
    Window& w = *window;
    w.prompter.realBoxes = true;
    w.form->Command(CommandId::OperationErase);
    ASSERT_TRUE(w.PumpUntil([&] { return w.form->Core().Door().Busy(); }, 5000));
    EXPECT_TRUE(::IsWindowEnabled(w.form->Control("DataGrid"))) << "only Read and Write lock the grid";
    std::string text;
    DialogWatcher watcher(L"Abort Operation", [&](HWND box) {
        text = BoxText(box);
        ::SendMessageW(::GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
    });
    w.form->Command(CommandId::OperationAbort);
    EXPECT_TRUE(watcher.Seen());
    EXPECT_EQ(text,
              "You have selected to abort current operation.\nAborting an operation may require you to erase "
              "or reset the device.\nDo you want to continue?");
    ASSERT_TRUE(w.PumpUntilIdle(60000));
    EXPECT_EQ(w.StatusPanel(0), "Memory erased.");
}

TEST_F(WindowBoard, ProgramShowsItsProgressAndEndsWithTheDeviceVerified) {
    Window& w = *window;
    Load(WriteTestFile("program.hex", HexImage(4000)));
    EXPECT_EQ(w.StatusPanel(1), "3.906 KB");
    w.form->Command(CommandId::OperationProgram);
    bool barShown = false;
    int largestStep = 0;
    std::vector<std::string> texts;
    ASSERT_TRUE(w.PumpUntil(
        [&] {
            HWND bar = w.form->Control("ProgressBar");
            if ((::GetWindowLongPtrW(bar, GWL_STYLE) & WS_VISIBLE) != 0) {
                barShown = true;
                largestStep = std::max(largestStep, static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0)));
            }
            const std::string text = w.StatusPanel(0);
            if (texts.empty() || texts.back() != text) {
                texts.push_back(text);
            }
            return w.form->Core().Door().CurrentOperation() == OP_NONE && !w.form->Core().Door().Busy();
        },
        120000));
    EXPECT_EQ(w.StatusPanel(0), "Device verified.");
    EXPECT_TRUE(barShown);
    EXPECT_GT(largestStep, 0);
    EXPECT_EQ(::GetWindowLongPtrW(w.form->Control("ProgressBar"), GWL_STYLE) & WS_VISIBLE, 0)
        << "hidden once the operation has ended";
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Erasing entire memory..."), texts.end());
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind("Writing ", 0) == 0; }));
    EXPECT_TRUE(w.prompter.Boxes().empty());
    EXPECT_EQ(ReadWholeFile(TestFolder() + "\\Verify.dat"), "") << "a clean verify records nothing";
}

TEST_F(WindowBoard, ReadThenSaveWritesWhatTheBoardHolds) {
    Window& w = *window;
    const std::string image = HexImage(4096, 5);
    Load(WriteTestFile("read-source.hex", image));
    ASSERT_EQ(Run(CommandId::OperationProgram), "Device verified.");
    const std::string read = Run(CommandId::OperationRead, 120000);
    EXPECT_EQ(read, "Done.");
    EXPECT_EQ(w.Title(), "Veltrane On-board Programmer - Untitled") << "a read gives the buffer no name";
    EXPECT_EQ(w.GridCell(1, 0), "0000000");
    char first[3];
    std::snprintf(first, sizeof first, "%02X", (3 + 5) & 0xFF);
    EXPECT_EQ(w.GridCell(1, 1), first);
    // Save asks for a name, since the read emptied it.
    const std::string saved = TestFolder() + "\\read back.hex";
    w.prompter.fileNames.push_back(saved);
    w.form->Command(CommandId::FileSave);
    ASSERT_EQ(w.prompter.asked.back().kind, Asked::SAVE_DIALOG);
    EXPECT_TRUE(w.prompter.Boxes().empty());
    EXPECT_EQ(ReadWholeFile(saved), image);
    EXPECT_EQ(w.Title(), "Veltrane On-board Programmer - " + saved);
}

TEST_F(WindowBoard, AVerifyMismatchIsReportedAndListedInTheResultsDialog) {
    Window& w = *window;
    Load(WriteTestFile("verify-a.hex", HexImage(512)));
    ASSERT_EQ(Run(CommandId::OperationProgram), "Device verified.");
    Load(WriteTestFile("verify-b.hex", HexImage(512, 1)));
    EXPECT_FALSE(w.form->CommandEnabled(CommandId::VerificationResults1));
    Run(CommandId::OperationVerify);
    const std::vector<Asked> boxes = w.prompter.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Command Error");
    // The box's text stays in the status bar, on one line.
    std::string oneLine = boxes[0].text;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    EXPECT_EQ(w.StatusPanel(0), oneLine);
    EXPECT_TRUE(w.form->CommandEnabled(CommandId::VerificationResults1));
    EXPECT_TRUE(w.MenuItemEnabled(CommandId::VerificationResults1));

    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> headers;
    DialogWatcher watcher(L"Verification Results", [&](HWND dialog) {
        HWND list = ::GetDlgItem(dialog, IDC_VERIFY_GRID1);
        cells = ListCells(list, 3);
        HWND header = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
        for (int column = 0; column < 3; ++column) {
            wchar_t text[64] = {};
            HDITEMW item{};
            item.mask = HDI_TEXT;
            item.pszText = text;
            item.cchTextMax = 64;
            ::SendMessageW(header, HDM_GETITEMW, static_cast<WPARAM>(column),
                           reinterpret_cast<LPARAM>(&item));
            headers.push_back(Utf8(text));
        }
        ::SendMessageW(::GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    });
    w.form->Command(CommandId::VerificationResults1);
    ASSERT_TRUE(watcher.Seen());
    EXPECT_EQ(headers, (std::vector<std::string>{"Address", "Expected Data", "Received Data"}));
    // Every byte differs: the first of each block of 192 is recorded, 3 blocks for 512 bytes.
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], (std::vector<std::string>{"0000000 ", "04", "03"}));
    EXPECT_EQ(cells[1][0], "00000C0 ");
    const std::string results = ReadWholeFile(TestFolder() + "\\Verify.dat");
    EXPECT_EQ(results.substr(0, 16), "0000000 04 03\r\n0");
}

TEST_F(WindowBoard, QuittingWhileBusyAsksAndNoKeepsTheWindow) {
    Window& w = *window;
    w.form->Command(CommandId::OperationErase);
    ASSERT_TRUE(w.PumpUntil([&] { return w.form->Core().Door().Busy(); }, 5000));
    w.prompter.answers.push_back(false);
    ::SendMessageW(w.form->Handle(), WM_CLOSE, 0, 0);
    ASSERT_EQ(w.prompter.Boxes().size(), 1u);
    EXPECT_EQ(w.prompter.Boxes()[0].caption, "Quit");
    EXPECT_EQ(w.prompter.Boxes()[0].text,
              "A command is in progress.\nDo you want to abort it and exit the program?");
    EXPECT_TRUE(::IsWindow(w.form->Handle()));
    ASSERT_TRUE(w.PumpUntilIdle(60000));
    EXPECT_EQ(w.StatusPanel(0), "Memory erased.");
}

} // namespace
} // namespace tarnwik_test
