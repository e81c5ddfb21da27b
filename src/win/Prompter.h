// The seam through which the Windows window asks the user: the sound before a box, the message
// boxes, and the file dialogs. The window's own prompter is the system's (MessageBeep,
// MessageBoxW, the common file dialogs); the tests put one in its place that answers from a
// script and records what was asked.
#pragma once

#include <string>

#include <windows.h>

#include "Shell.h"

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void Beep(BeepKind kind);
    // Answers true for Yes (and for OK). Texts in UTF-8.
    virtual bool Box(HWND owner, const std::string& caption, const std::string& text, BoxKind kind);
    // The name chosen in File Open's dialog (UTF-8); empty when cancelled.
    virtual std::string OpenFileName(HWND owner);
    // The name chosen in the save dialog, which starts at current; empty when cancelled.
    virtual std::string SaveFileName(HWND owner, const std::string& current);
};
