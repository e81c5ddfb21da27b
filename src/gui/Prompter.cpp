// The window's prompter: real Qt message boxes and file dialogs.
#include "Prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

#include "SystemSound.h"

// Puts each question to the user in a modal Qt dialog that lives on the stack and blocks the call
// until it is answered. The methods that ask for a name answer an empty string when the dialog is
// cancelled. A dialog built elsewhere is only run here and its result passed on.
void Prompter::Beep(BeepKind kind) {
    PlaySystemSound(kind);
}

bool Prompter::Box(QWidget* parent, const QString& caption, const QString& text, BoxKind kind) {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
    case BoxKind::Error:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Plain:
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Question:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    // exec() runs a nested event loop, so timers and other events are still delivered while the
    // box is open.
    const int answer = box.exec();
    // Error and Plain boxes answer true however they are closed; a Question box does so only for
    // Yes, so dismissing it counts as No.
    return kind != BoxKind::Question || answer == QMessageBox::Yes;
}

QString Prompter::OpenFileName(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName("OpenDialog");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a file that does not exist is taken too; loading it then reports it.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Added when the typed name has no extension: "prog" comes back as "prog.HEX".
    dialog.setDefaultSuffix("HEX");
    dialog.setNameFilter("Intel Hex files (*.HEX)");
    // The check for an empty selection keeps first() from being called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

QString Prompter::NetworkPortName(QWidget* parent, const QString& current) {
    QInputDialog dialog(parent);
    dialog.setObjectName("NetworkPortDialog");
    dialog.setWindowTitle("Network Port");
    dialog.setLabelText("A serial-over-network server's port:\n"
                        "socket://HOST:PORT (a raw stream) or rfc2217://HOST:PORT (the line's rate is set)");
    dialog.setTextValue(current);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    // Blanks around the name are dropped; a name of blanks alone becomes empty and reads as
    // cancelled.
    return dialog.textValue().trimmed();
}

QString Prompter::SaveFileName(QWidget* parent, const QString& current) {
    QFileDialog dialog(parent);
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Lets a name be given for a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("hex");
    dialog.setNameFilters({"Hex Files (*.hex)", "All Files (*.*)"});
    if (!current.isEmpty()) {
        dialog.selectFile(current);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

int Prompter::ShowModal(QDialog* dialog) {
    // The dialog is not deleted here.
    return dialog->exec();
}
