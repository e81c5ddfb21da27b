// The window left idle: CPU time used over 20 s of wall time, as a share of one core, beside
// a reference measured first in the same run: a bare shown widget with a do-nothing 10 ms
// precise timer, the least any window with the tool's tick can cost. Limit: 1% of a core.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "About.h"
#include "SDIMain.h"
#include "VerifyResult.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for ms of wall time and answers the CPU share of one core, in percent.
double IdleShare(int ms) {
    QElapsedTimer wall;
    const double cpuBefore = CpuSeconds();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (CpuSeconds() - cpuBefore) / (static_cast<double>(wall.elapsed()) / 1000.0);
}

void Settle() {
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit); // first paint, fonts
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;

    double reference = 0;
    {
        QWidget bare;
        bare.resize(727, 423);
        bare.show();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [] {});
        tick.start(10);
        Settle();
        reference = IdleShare(5000);
    }

    TSDIAppForm form(std::vector<std::string>{});
    TAboutBox about(&form);
    TVerifyResultDlg results(&form);
    form.AttachDialogs(&about, &results);
    form.show();
    Settle();
    const int appliedBefore = form.BusyStateApplications();
    int ticks = 0;
    QObject::connect(form.MainTimer, &QTimer::timeout, [&ticks] { ++ticks; });
    const double window = IdleShare(seconds * 1000);

    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("reference (bare widget, 10 ms timer, 5 s): %.3f%% of a core\n", reference);
    std::printf("window idle %d s: %.3f%% of a core (limit 1%%), %.2fx the reference\n", seconds, window,
                reference > 0 ? window / reference : 0.0);
    std::printf("ticks during the idle run: %d; busy state applied: %d times\n", ticks,
                form.BusyStateApplications() - appliedBefore);
    return window <= 1.0 && ticks > seconds * 50 ? 0 : 1; // the tick must have run
}
