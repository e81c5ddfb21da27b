// The one seam through which the window asks the user anything: the sound before a box, the
// message boxes, the two file dialogs and the modal showing of its companion dialogs. The
// window's own Prompter shows real Qt dialogs; the window tests put in one that answers from
// a script and records what was asked.
#pragma once

#include <QString>

#include "Shell.h"

class QDialog;
class QWidget;

class Prompter {
public:
    virtual ~Prompter() = default;
    virtual void Beep(BeepKind kind);
    // Error and Plain boxes have an OK button (answer true); Question boxes Yes (true) and No.
    virtual bool Box(QWidget* parent, const QString& caption, const QString& text, BoxKind kind);
    // The open dialog: default extension "HEX", filter "Intel Hex files (*.HEX)". Empty: cancelled.
    virtual QString OpenFileName(QWidget* parent);
    // The save dialog, starting at current: default extension "hex", asks before overwriting.
    virtual QString SaveFileName(QWidget* parent, const QString& current);
    // Asks for a network port's name (socket://HOST:PORT or rfc2217://HOST:PORT), starting
    // with current. Empty: cancelled.
    virtual QString NetworkPortName(QWidget* parent, const QString& current);
    // Shows a dialog modally and answers its result.
    virtual int ShowModal(QDialog* dialog);
};
