// tarnwik-screenshot OUT.png ARGUMENT...: builds the window as the program does with the tool's
// arguments (a port and an image to load), opens the port list once the image is loaded, then
// runs Program from the toolbar and, halfway through the write, saves the two pictures of the
// screen around the window one above the other: the list of ports and the progress bar. For the
// documentation (scripts/screenshot).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "About.h"
#include "ProgramArguments.h"
#include "SDIMain.h"
#include "VerifyResult.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarnwik-screenshot OUT.png ARGUMENT...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // The tool's arguments are those after the picture's name.
    ProgramArguments arguments(argc - 1, argv + 1);
    QApplication application(arguments.QtArgc(), arguments.QtArgv());
    QApplication::setApplicationName("tarnwik");
    TSDIAppForm form(arguments.Tool());
    TAboutBox about(&form);
    TVerifyResultDlg results(&form);
    form.AttachDialogs(&about, &results);
    form.move(0, 0);
    form.resize(800, 400); // room for the list of ports beside the toolbar
    form.show();
    // The window's controls, found by their names.
    auto* portSel = form.findChild<QComboBox*>("PortSel");
    auto* grid = form.findChild<QTableView*>("DataGrid");
    auto* programButton = form.findChild<QToolButton*>("ProgramButton");
    auto* status = form.findChild<QLabel*>("StatusPanel0");
    auto* bar = form.findChild<QProgressBar*>("ProgressBar");

    // Two pictures, one above the other: the port list opened once the image is loaded, and the
    // window halfway through the write with its progress bar (the list cannot be opened then).
    auto grabAround = [&](const QRect& area) {
        return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(),
                                                            area.height());
    };
    QPixmap listShot;
    enum { LOADING, LIST_OPEN, PROGRAMMING, FINISHING } phase = LOADING;
    int result = 1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const Programmer& programmer = form.Door();
        const bool idle = programmer.CurrentOperation() == OP_NONE && !programmer.Busy();
        const ProgressFigures figures = programmer.Progress();
        if (phase == LOADING && idle) {
            grid->setFocus();
            portSel->showPopup();
            phase = LIST_OPEN;
            QTimer::singleShot(400, &application, [&] {
                QWidget* list = portSel->view()->window();
                listShot = grabAround(form.frameGeometry().united(list->frameGeometry()));
                portSel->hidePopup();
                programButton->click();
                phase = PROGRAMMING;
            });
        } else if (phase == PROGRAMMING && bar->isVisible() && figures.total > 0 &&
                   static_cast<std::uint64_t>(figures.done) * 2 >= figures.total) {
            const QPixmap progressShot = grabAround(form.frameGeometry());
            constexpr int GAP = 8;
            QPixmap both(std::max(listShot.width(), progressShot.width()),
                         listShot.height() + GAP + progressShot.height());
            both.fill(Qt::white);
            QPainter painter(&both);
            painter.drawPixmap(0, 0, listShot);
            painter.drawPixmap(0, listShot.height() + GAP, progressShot);
            painter.end();
            result = both.save(out, "PNG") ? 0 : 1;
            std::printf("%s: %s | %s\n", qPrintable(out), qPrintable(status->text()),
                        qPrintable(bar->format()));
            phase = FINISHING;
        } else if (phase == FINISHING && idle) {
            std::printf("Program ended: %s\n", qPrintable(status->text()));
            application.quit();
        }
    });
    watch.start(20);
    QTimer::singleShot(180000, &application, [&] {
        std::fprintf(stderr, "tarnwik-screenshot: Program did not end in time\n");
        result = 1;
        application.quit();
    });
    application.exec();
    return result;
}
