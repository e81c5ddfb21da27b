// The About box.
#include "About.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "Icons.h"
#include "ScreenCentre.h"
#include "TarnwikVersion.h"

// Builds the whole dialog once: a sunken panel with icon, names and texts in a grid, and a centred
// OK button below it. Every widget gets a Qt parent here, so Qt deletes it with the dialog and no
// destructor is needed. The version labels start with placeholder words and get their real text at
// the end. Each later showing only passes through showEvent, which positions the box.
TAboutBox::TAboutBox(QWidget* owner) : QDialog(owner) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    setModal(true);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* programIcon = new QLabel(panel);
    programIcon->setObjectName("ProgramIcon");
    programIcon->setPixmap(QPixmap::fromImage(DrawPicture(Picture::App, 48)));

    ProductName = new QLabel("Veltrane On board Programmer", panel);
    ProductName->setObjectName("ProductName");
    // font() gives a copy, so the bold flag takes effect only once the copy is set back.
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    Version = new QLabel("Version", panel);
    Version->setObjectName("Version");
    VersionDate = new QLabel("Date", panel);
    VersionDate->setObjectName("VersionDate");
    auto* copyright = new QLabel("Copyright \u00A9 2001 Veltrane", panel);
    copyright->setObjectName("Copyright");
    auto* comments = new QLabel("Programs the Veltrane demonstration board through its boot loader.", panel);
    comments->setObjectName("Comments");
    comments->setWordWrap(true);
    auto* label2 = new QLabel("For command-line options, execute with \"/?\" as parameter.", panel);
    label2->setObjectName("Label2");
    label2->setWordWrap(true);

    auto* grid = new QGridLayout(panel);
    // The icon spans rows 0 to 2 of column 0, beside the three name and version labels; the texts
    // from row 3 on take both columns.
    grid->addWidget(programIcon, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    grid->addWidget(VersionDate, 2, 1);
    grid->addWidget(copyright, 3, 0, 1, 2);
    grid->addWidget(comments, 4, 0, 1, 2);
    grid->addWidget(label2, 5, 0, 1, 2);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    // Equal stretches on both sides keep the button in the middle.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize); // a fixed-size dialog

    // The version and its date are set here, so the box always shows the build it belongs to.
    Version->setText("Version " TARNWIK_VERSION);
    VersionDate->setText("Nov 15 2001");
}

void TAboutBox::showEvent(QShowEvent* event) {
    // The base class handles the event before the box is moved.
    QDialog::showEvent(event);
    CentreOnScreen(this);
}
