// The verification results dialog.
#include "VerifyResult.h"

#include <QFrame>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include "ScreenCentre.h"

TVerifyResultDlg::TVerifyResultDlg(QWidget* owner) : QDialog(owner) {
    setObjectName("VerifyResultDlg");
    setWindowTitle("Verification Results");
    setModal(true);
    setFixedSize(407, 179);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 311, 161);

    VerifyGrid1 = new QTableWidget(2 - 1, 3, this);
    VerifyGrid1->setObjectName("VerifyGrid1");
    VerifyGrid1->setGeometry(13, 13, 293, 144);
    VerifyGrid1->setHorizontalHeaderLabels({"Address", "Expected Data", "Received Data"});
    VerifyGrid1->verticalHeader()->hide();
    // Comes after the header texts are set, because it measures them.
    FitHeaders();
    VerifyGrid1->verticalHeader()->setMinimumSectionSize(24);
    VerifyGrid1->verticalHeader()->setDefaultSectionSize(24);
    VerifyGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    VerifyGrid1->horizontalHeader()->setSectionsMovable(true);
    VerifyGrid1->setShowGrid(true);
    VerifyGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    VerifyGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VerifyGrid1->verticalScrollBar()->setTracking(true);
    // A long list scrolls.
    VerifyGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setGeometry(326, 8, 75, 25);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

// Sets the column widths, then looks for a header font that suits them. Each call starts again
// from the grid's own font, so a size reached by an earlier call is not carried over. The widths
// add up to 269 of the grid's 293 pixels, which leaves 24 for the frame and a vertical scroll bar.
void TVerifyResultDlg::FitHeaders() {
    static constexpr int WIDTHS[3] = {93, 94, 82};
    static constexpr qreal SMALLEST_POINTS = 5.0;
    QHeaderView* header = VerifyGrid1->horizontalHeader();
    for (int column = 0; column < 3; ++column) {
        VerifyGrid1->setColumnWidth(column, WIDTHS[column]);
    }
    // The columns keep their widths; the headers' font is made smaller, half a point at a time,
    // until each header text fits its column.
    QFont font = VerifyGrid1->font();
    header->setFont(font);
    // The size hint follows the header's current font, so a font has to be set on the header
    // before this is asked about it.
    auto fits = [&] {
        for (int column = 0; column < 3; ++column) {
            if (header->sectionSizeHint(column) > WIDTHS[column]) {
                return false;
            }
        }
        return true;
    };
    // pointSizeF() is -1 for a font sized in pixels. Its pixel size is then converted at 96 dots
    // per inch: 12 pixels give 9 points.
    qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    // From 9 points this takes at most eight steps and ends at 5, even if a text is still too
    // wide.
    while (!fits() && points > SMALLEST_POINTS) {
        points -= 0.5;
        font.setPointSizeF(points);
        header->setFont(font);
    }
}

void TVerifyResultDlg::ShowRows(const std::vector<VerifyResultRow>& rows) {
    FitHeaders(); // the system font may have changed since the dialog was built
    // Removes the old cells but keeps the header texts. Without it an empty list shown after a
    // full one would still have the old first row, as the row count never goes below one.
    VerifyGrid1->clearContents();
    VerifyGrid1->setRowCount(rows.empty() ? 1 : static_cast<int>(rows.size()));
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const VerifyResultRow& line = rows[static_cast<std::size_t>(row)];
        const std::string* cells[3] = {&line.address, &line.expected, &line.received};
        for (int column = 0; column < 3; ++column) {
            // The table takes ownership of the item and deletes it when the cells are cleared.
            VerifyGrid1->setItem(row, column, new QTableWidgetItem(QString::fromStdString(*cells[column])));
        }
    }
}

void TVerifyResultDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(this);
}
