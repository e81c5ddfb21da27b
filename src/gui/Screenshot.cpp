// tarnwik-screenshot OUT.png IMAGE.hex: builds the window as the program does, loads the image
// from the command line, runs Program on the board at COM1 from the toolbar, and saves a picture
// of the window once the operation has ended. For the documentation (scripts/screenshot).
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "About.h"
#include "SDIMain.h"
#include "VerifyResult.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("tarnwik");
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarnwik-screenshot OUT.png IMAGE.hex\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    TSDIAppForm form(std::vector<std::string>{argv[2]});
    TAboutBox about(&form);
    TVerifyResultDlg results(&form);
    form.AttachDialogs(&about, &results);
    form.show();

    enum { LOADING, PROGRAMMING, DONE } phase = LOADING;
    int result = 1;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        ProgrammerState& state = form.State();
        if (phase == LOADING && state.currentOperation == OP_NONE && state.busy == 0) {
            form.ProgramButton->click();
            phase = PROGRAMMING;
        } else if (phase == PROGRAMMING && state.currentOperation == OP_NONE && state.busy == 0) {
            phase = DONE;
            form.DataGrid->setFocus();
            result = form.grab().save(out, "PNG") ? 0 : 1;
            std::printf("%s: %s\n", qPrintable(out), qPrintable(form.StatusPanel0->text()));
            application.quit();
        }
    });
    watch.start(50);
    QTimer::singleShot(120000, &application, [&] {
        std::fprintf(stderr, "tarnwik-screenshot: Program did not end in time\n");
        application.quit();
    });
    application.exec();
    return result;
}
