// The About box: the program's name, version and date, and where to find the command-line
// options. Created at start, shown modally from Help > About.
#pragma once

#include <QDialog>

class QLabel;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* owner = nullptr);

    QLabel* ProductName = nullptr;
    QLabel* Version = nullptr;
    QLabel* VersionDate = nullptr;

protected:
    // Each showing is placed in the centre of the screen.
    void showEvent(QShowEvent* event) override;
};
