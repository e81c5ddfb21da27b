// The system sound before a box. <windows.h> stays in this file alone: it renames MessageBox
// and other names by macro, which the window's own classes use.
#include "SystemSound.h"

#include "Shell.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <QApplication>
#endif

void PlaySystemSound(BeepKind kind) {
#ifdef _WIN32
    MessageBeep(kind == BeepKind::Question ? MB_ICONQUESTION : MB_ICONWARNING);
#else
    (void)kind;
    QApplication::beep();
#endif
}
