// tarnwik-screenshot OUT.png ARGUMENT...: builds the window as the program does with the tool's
// arguments (a port and an image to load), runs Program from the toolbar, and halfway through
// the write opens the port list and saves a picture of the screen around the window: the list
// of ports and the progress bar. For the documentation (scripts/screenshot).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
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
    form.resize(800, 440); // room for the list of ports beside the toolbar
    form.show();

    enum { LOADING, PROGRAMMING, LIST_OPEN, FINISHING } phase = LOADING;
    int result = 1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ProgrammerState& state = form.State();
        const bool idle = state.currentOperation == OP_NONE && state.busy == 0;
        if (phase == LOADING && idle) {
            form.DataGrid->setFocus();
            form.ProgramButton->click();
            phase = PROGRAMMING;
        } else if (phase == PROGRAMMING && form.ProgressBar->isVisible() && state.progressTotal > 0 &&
                   state.progressDone * 2 >= state.progressTotal) {
            form.PortSel->showPopup();
            phase = LIST_OPEN;
            QTimer::singleShot(400, &application, [&] {
                QWidget* list = form.PortSel->view()->window();
                const QRect area = form.frameGeometry().united(list->frameGeometry());
                const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
                    0, area.x(), area.y(), area.width(), area.height());
                result = shot.save(out, "PNG") ? 0 : 1;
                std::printf("%s: %s | %s\n", qPrintable(out), qPrintable(form.StatusPanel0->text()),
                            qPrintable(form.ProgressBar->format()));
                form.PortSel->hidePopup();
                phase = FINISHING;
            });
        } else if (phase == FINISHING && idle) {
            std::printf("Program ended: %s\n", qPrintable(form.StatusPanel0->text()));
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
