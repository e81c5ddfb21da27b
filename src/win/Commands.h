// The Windows window's commands, from one table: each command's menu item (its menu, caption,
// separator above), shortcut, toolbar button (picture and tooltip), busy-state group and
// whether it is hidden. The menu bar, the accelerator table and the toolbar are all built from
// it, so that a menu item and its button are always the same command in the same state.
#pragma once

#include <cstdint>

enum class CommandId : std::uint16_t {
    FileNew = 40001,
    FileOpen,
    FileClose,
    FileSave,
    FileSaveAs,
    FileExit,
    OperationProgram,
    OperationWrite,
    OperationRead,
    OperationErase,
    OperationVerify,
    OperationDownloadRoutines,
    OperationReadMemoryRoutines,
    OperationVerifyMemoryRoutines,
    OperationPrimaryMemory,
    OperationSecondaryMemory,
    VerificationResults1,
    OperationAbort,
    ToolsExecute,
    ToolsTest,
    HelpAbout,
};

enum class CommandGroup {
    Request, // off while an operation runs
    Abort,   // on only while an operation runs
    Free,    // never touched by the busy state
};

enum class MenuId { File, Operation, Tools, Help };

struct CommandEntry {
    CommandId id;
    const char* name; // the control's name, as the tool's documentation knows it
    MenuId menu;
    bool separatorBefore;
    const char* caption;
    // The shortcut: a virtual key with or without Ctrl; 0 for none.
    std::uint16_t key;
    bool control;
    CommandGroup group;
    bool hidden; // kept out of the menu bar (the memory items, the Tools menu): still enabled
                 // and disabled with the busy state, and its shortcut still works
    // Its toolbar button: the icon resource (0 for none), its name and tooltip.
    int picture;
    const char* buttonName;
    const char* tooltip;
    bool buttonHidden;
};

extern const CommandEntry COMMANDS[];
extern const int COMMAND_COUNT;
// The toolbar's buttons, left to right.
extern const CommandId TOOLBAR_ORDER[];
extern const int TOOLBAR_COUNT;

const CommandEntry* FindCommand(CommandId id);
int CommandIndex(CommandId id); // its row in COMMANDS, -1 when unknown
