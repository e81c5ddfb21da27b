// tarnwik: the window. Creates the main window, the About box and the verification results
// dialog, in that order, and runs the message loop until the main window closes. The usage is
// also printed on the terminal (without a display, only there); a display that cannot be opened
// ends the program with one line and exit code 1; a stop signal (SIGTERM, SIGHUP, SIGINT)
// aborts a running operation and closes the window, and the exit code is 128 + its number.
#include <QApplication>
#include <QMetaObject>
#include <cstdio>
#include <optional>

#include "About.h"
#include "CommandLine.h"
#include "DisplayGuard.h"
#include "ProgramArguments.h"
#include "SDIMain.h"
#include "StopSignals.h"
#include "TarnwikVersion.h"
#include "VerifyResult.h"

int main(int argc, char** argv) {
    ProgramArguments arguments(argc, argv);
    if (arguments.AsksForVersion()) {
        std::printf("tarnwik %s\n", TARNWIK_VERSION);
        return 0;
    }
    if (AsksForUsage(arguments.Tool())) {
        std::fputs(UsageText().c_str(), stdout);
        std::fflush(stdout);
        if (!DisplayNamed()) {
            return 0;
        }
    }
    std::optional<DisplayGuard> opening(std::in_place);
    QApplication application(arguments.QtArgc(), arguments.QtArgv());
    opening.reset();
    // The system lists the program under the desktop file's name, "Veltrane On-board
    // Programmer"; a display name would also be appended to every window title.
    QApplication::setApplicationName("tarnwik");
    QApplication::setApplicationVersion(TARNWIK_VERSION);
    QGuiApplication::setDesktopFileName("tarnwik");

    // A stop signal during the construction (its usage box, say) ends the program once it is
    // built; afterwards the window ends itself.
    StopSignals stops;
    TSDIAppForm* window = nullptr;
    int stoppedEarly = 0;
    QObject::connect(&stops, &StopSignals::Stopped, &application, [&](int signalNumber) {
        if (window != nullptr) {
            window->EndBySignal(signalNumber);
        } else if (stoppedEarly == 0) {
            stoppedEarly = signalNumber;
            QCoreApplication::exit(128 + signalNumber);
        }
    });

    TSDIAppForm form(arguments.Tool());
    TAboutBox about(&form);
    TVerifyResultDlg results(&form);
    form.AttachDialogs(&about, &results);
    if (stoppedEarly != 0) {
        return 128 + stoppedEarly;
    }
    window = &form;
    QObject::connect(&form, &TSDIAppForm::EndedBySignal, &application,
                     [](int exitCode) { QCoreApplication::exit(exitCode); });

    if (form.EndRequested()) {
        // The command line asked to end: the program ends as soon as its message loop starts.
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
    } else {
        form.show();
    }
    return application.exec();
}
