// The window left idle: its processor time over 20 s of wall time, as a share of one core, and
// how often it wakes (the times it went to sleep and was woken, the kernel's count of voluntary
// context switches), beside two references measured first in the same run: a bare shown widget
// with a do-nothing 10 ms precise timer (what the window cost while its tick ran all the time)
// and the same widget without a timer (the least a shown window costs). Limits: 1 % of a core,
// and no more than one wake-up a second above the bare widget's.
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

struct Usage {
    double cpuSeconds = 0;
    long wakes = 0; // voluntary context switches: each a sleep the process was woken from
};

Usage Now() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
            usage.ru_nvcsw};
}

struct Share {
    double cpuPercent = 0; // of one core
    double wakesPerSecond = 0;
};

// Runs the event loop for ms of wall time.
Share Idle(int ms) {
    QElapsedTimer wall;
    const Usage before = Now();
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    const Usage after = Now();
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    return {100.0 * (after.cpuSeconds - before.cpuSeconds) / seconds,
            static_cast<double>(after.wakes - before.wakes) / seconds};
}

void Settle() {
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit); // first paint, fonts
    loop.exec();
}

Share BareWidget(bool withTimer) {
    QWidget bare;
    bare.resize(727, 423);
    bare.show();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [] {});
    if (withTimer) {
        tick.start(10);
    }
    Settle();
    return Idle(5000);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;

    const Share ticking = BareWidget(true);
    const Share bare = BareWidget(false);

    TSDIAppForm form(std::vector<std::string>{});
    TAboutBox about(&form);
    TVerifyResultDlg results(&form);
    form.AttachDialogs(&about, &results);
    form.show();
    Settle();
    const int appliedBefore = form.BusyStateApplications();
    int ticks = 0;
    QObject::connect(form.findChild<QTimer*>("MainTimer"), &QTimer::timeout, [&ticks] { ++ticks; });
    const Share window = Idle(seconds * 1000);

    const bool cpuMet = window.cpuPercent <= 1.0;
    const bool wakesMet = window.wakesPerSecond <= bare.wakesPerSecond + 1.0;
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("%-44s %12s %14s\n", "idle, side by side", "cpu", "wake-ups/s");
    std::printf("%-44s %11.3f%% %14.1f\n", "bare widget with a 10 ms timer (5 s)", ticking.cpuPercent,
                ticking.wakesPerSecond);
    std::printf("%-44s %11.3f%% %14.1f\n", "bare widget, no timer (5 s)", bare.cpuPercent,
                bare.wakesPerSecond);
    std::printf("%-44s %11.3f%% %14.1f  %s\n", QString("the window (%1 s)").arg(seconds).toUtf8().constData(),
                window.cpuPercent, window.wakesPerSecond, cpuMet && wakesMet ? "met" : "MISSED");
    std::printf("limits: 1%% of a core; at most 1 wake-up/s above the bare widget's\n");
    std::printf("the window's ticks during the idle run: %d; busy state applied: %d times\n", ticks,
                form.BusyStateApplications() - appliedBefore);
    return cpuMet && wakesMet && ticks == 0 ? 0 : 1;
}
