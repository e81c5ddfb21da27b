// tarnwik: the window. Creates the main window, the About box and the verification results
// dialog, in that order, and runs the message loop until the main window closes.
#include <QApplication>
#include <QMetaObject>
#include <cstdio>

#include "About.h"
#include "ProgramArguments.h"
#include "SDIMain.h"
#include "TarnwikVersion.h"
#include "VerifyResult.h"

int main(int argc, char** argv) {
    ProgramArguments arguments(argc, argv);
    if (arguments.AsksForVersion()) {
        std::printf("tarnwik %s\n", TARNWIK_VERSION);
        return 0;
    }
    QApplication application(arguments.QtArgc(), arguments.QtArgv());
    // The system lists the program under the desktop file's name, "Veltrane On-board
    // Programmer"; a display name would also be appended to every window title.
    QApplication::setApplicationName("tarnwik");
    QApplication::setApplicationVersion(TARNWIK_VERSION);
    QGuiApplication::setDesktopFileName("tarnwik");

    TSDIAppForm form(arguments.Tool());
    TAboutBox about(&form);
    TVerifyResultDlg results(&form);
    form.AttachDialogs(&about, &results);

    if (form.EndRequested()) {
        // The command line asked to end: the program ends as soon as its message loop starts.
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    } else {
        form.show();
    }
    application.exec();
    return 0;
}
