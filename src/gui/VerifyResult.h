// The verification results dialog: the mismatches recorded in the results file, one row each
// with the address, the buffer's byte and the board's byte. It has no logic of its own; the
// main window fills it from the core's reader and shows it.
#pragma once

#include <QDialog>
#include <vector>

#include "Programmer.h"

class QFrame;
class QPushButton;
class QTableWidget;

class TVerifyResultDlg : public QDialog {
    Q_OBJECT
public:
    explicit TVerifyResultDlg(QWidget* owner = nullptr);

    // The header row and one row per results line; one empty data row when there are none.
    void ShowRows(const std::vector<VerifyResultRow>& rows);

    // The header texts fit their columns at the dialog's fixed widths: the headers take a smaller
    // font than the cells where the system font is too wide for them.
    void FitHeaders();

    QFrame* Bevel1 = nullptr;
    QTableWidget* VerifyGrid1 = nullptr;
    QPushButton* OKBtn = nullptr;

protected:
    // Each showing is placed in the centre of the screen.
    void showEvent(QShowEvent* event) override;
};
