// The command table of the Windows window.
#include "Commands.h"

#include <windows.h>

#include "resource.h"

using C = CommandId;
using G = CommandGroup;
using M = MenuId;

// In menu order: the File menu, the Operation menu (the memory items hidden, the results item
// disabled until a verification has results), the hidden Tools menu, Help.
const CommandEntry COMMANDS[] = {
    {C::FileNew, "FileNew", M::File, false, "&New\tCtrl+N", 'N', true, G::Request, false, IDI_NEW,
     "NewButton", "New (Ctrl+N)", false},
    {C::FileOpen, "FileOpen", M::File, false, "&Open...\tCtrl+O", 'O', true, G::Request, false, IDI_OPEN,
     "OpenButton", "Open (Ctrl+O)", false},
    {C::FileClose, "FileClose", M::File, false, "Close", 0, false, G::Request, false, 0, nullptr, nullptr,
     false},
    {C::FileSave, "FileSave", M::File, true, "&Save\tCtrl+S", 'S', true, G::Request, false, IDI_SAVE,
     "SaveButton", "Save (Ctrl+S)", false},
    {C::FileSaveAs, "FileSaveAs", M::File, false, "&Save As...\tF12", VK_F12, false, G::Request, false, 0,
     nullptr, nullptr, false},
    {C::FileExit, "FileExit", M::File, true, "E&xit", 0, false, G::Free, false, 0, nullptr, nullptr, false},

    {C::OperationProgram, "OperationProgram", M::Operation, false, "&Program\tCtrl+P", 'P', true, G::Request,
     false, IDI_PROGRAM, "ProgramButton", "Program (Ctrl+P)", false},
    {C::OperationWrite, "OperationWrite", M::Operation, false, "&Write\tCtrl+W", 'W', true, G::Request, false,
     IDI_WRITE, "WriteButton", "Write (Ctrl+W)", false},
    {C::OperationRead, "OperationRead", M::Operation, false, "&Read\tCtrl+R", 'R', true, G::Request, false,
     IDI_READ, "ReadButton", "Read (Ctrl+R)", false},
    {C::OperationErase, "OperationErase", M::Operation, false, "&Erase\tCtrl+E", 'E', true, G::Request, false,
     IDI_ERASE, "EraseButton", "Erase (Ctrl+E)", false},
    {C::OperationVerify, "OperationVerify", M::Operation, false, "&Verify\tCtrl+V", 'V', true, G::Request,
     false, IDI_VERIFY, "VerifyButton", "Verify (Ctrl+V)", false},
    {C::OperationDownloadRoutines, "OperationDownloadRoutines", M::Operation, true,
     "Download Memory Routines\tCtrl+M", 'M', true, G::Request, false, IDI_DOWNLOAD,
     "DownloadMemoryRoutinesButton", "Download Memory Routines (Ctrl+M)", false},
    {C::OperationReadMemoryRoutines, "OperationReadMemoryRoutines", M::Operation, false,
     "Read Memory Routines", 0, false, G::Request, false, 0, nullptr, nullptr, false},
    {C::OperationVerifyMemoryRoutines, "OperationVerifyMemoryRoutines", M::Operation, false,
     "Verify Memory Routines", 0, false, G::Request, false, 0, nullptr, nullptr, false},
    {C::OperationPrimaryMemory, "OperationPrimaryMemory", M::Operation, true, "Primary Memory", 0, false,
     G::Request, true, 0, nullptr, nullptr, false},
    {C::OperationSecondaryMemory, "OperationSecondaryMemory", M::Operation, false, "Seconday Memory", 0,
     false, G::Request, true, 0, nullptr, nullptr, false},
    {C::VerificationResults1, "VerificationResults1", M::Operation, true, "Verification Results", 0, false,
     G::Free, false, 0, nullptr, nullptr, false},
    {C::OperationAbort, "OperationAbort", M::Operation, false, "Abort\tCtrl+A", 'A', true, G::Abort, false,
     IDI_ABORT, "AbortButton", "Abort (Ctrl+A)", false},

    {C::ToolsExecute, "ToolsExecute", M::Tools, false, "Execute\tCtrl+X", 'X', true, G::Request, true,
     IDI_EXECUTE, "ExecuteButton", "Execute (Ctrl+X)", true},
    {C::ToolsTest, "ToolsTest", M::Tools, false, "Test\tCtrl+T", 'T', true, G::Request, true, IDI_TEST,
     "TestButton", "Test (Ctrl+T)", true},

    {C::HelpAbout, "HelpAbout", M::Help, false, "&About...", 0, false, G::Free, false, 0, nullptr, nullptr,
     false},
};
// Counted here because only this file sees the whole array: the header declares it without a size,
// so sizeof does not work on it elsewhere. The count follows the table by itself when a row is
// added or removed; it is 21 now.
const int COMMAND_COUNT = static_cast<int>(sizeof COMMANDS / sizeof COMMANDS[0]);

// The order is kept apart from the table because it differs from the menus: Read stands before
// Write and Verify before Erase here, the other way round in the Operation menu. Each command
// listed has a picture, a button name and a tooltip in its row, and each row with a picture is
// listed once. A new button therefore needs both its row's button fields and a place here. The
// last two, Execute and Test, have buttonHidden set in their rows.
const CommandId TOOLBAR_ORDER[] = {
    C::FileNew,         C::FileOpen,
    C::FileSave,        C::OperationProgram,
    C::OperationRead,   C::OperationWrite,
    C::OperationVerify, C::OperationErase,
    C::OperationAbort,  C::OperationDownloadRoutines,
    C::ToolsExecute,    C::ToolsTest,
};
// Counts the hidden buttons too: 12 entries, two of them with buttonHidden set.
const int TOOLBAR_COUNT = static_cast<int>(sizeof TOOLBAR_ORDER / sizeof TOOLBAR_ORDER[0]);

// Compares the ids row by row instead of subtracting the first id from the one sought. The rows
// now stand in the order of the enum, so OperationAbort (40018) is found at index 17, but the
// search stays right if rows are moved. If an id stood in two rows, the first would be found.
int CommandIndex(CommandId id) {
    for (int i = 0; i < COMMAND_COUNT; ++i) {
        if (COMMANDS[i].id == id) {
            return i;
        }
    }
    return -1;
}

// The pointer leads into the constant table itself, so it stays valid while the program runs and
// must not be freed. It is null for an id without a row.
const CommandEntry* FindCommand(CommandId id) {
    const int index = CommandIndex(id);
    // The index is tested before it is used, since -1 would address memory in front of the table.
    return index < 0 ? nullptr : &COMMANDS[index];
}
