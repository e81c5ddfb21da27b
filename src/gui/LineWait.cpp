// The port watch's wait in microseconds.
#include "LineWait.h"

#include <QSocketNotifier>
#include <QTimer>

#if defined(__linux__)
#include <sys/timerfd.h>
#include <unistd.h>
#endif

// Runs a one-shot wait and reports its end through Due. The constructor settles the clock for the
// object's life: a timerfd, or a QTimer where none is to be had; m_TimerFd tells the other methods
// which. Both end in Expired, which m_Active guards.
LineWait::LineWait(QObject* parent) : QObject(parent) {
#if defined(__linux__)
    m_TimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_TimerFd >= 0) {
        m_Notifier = new QSocketNotifier(m_TimerFd, QSocketNotifier::Read, this);
        connect(m_Notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t expirations = 0;
            if (::read(m_TimerFd, &expirations, sizeof expirations) ==
                    static_cast<ssize_t>(sizeof expirations) &&
                expirations > 0) {
                Expired();
            }
        });
        return;
    }
#endif
    m_Timer = new QTimer(this);
    m_Timer->setSingleShot(true);
    m_Timer->setTimerType(Qt::PreciseTimer);
    connect(m_Timer, &QTimer::timeout, this, &LineWait::Expired);
}

LineWait::~LineWait() {
#if defined(__linux__)
    if (m_TimerFd >= 0) {
        // The notifier goes first, so that it never watches a closed descriptor.
        delete m_Notifier;
        m_Notifier = nullptr;
        ::close(m_TimerFd);
    }
#endif
}

void LineWait::Start(std::int64_t us) {
    m_Active = true;
    // A timerfd set to zero is disarmed and would never fire.
    const std::int64_t wait = us > 0 ? us : 1;
#if defined(__linux__)
    if (m_TimerFd >= 0) {
        itimerspec when{};
        // 2300000 us becomes 2 s and 300000000 ns.
        when.it_value.tv_sec = static_cast<time_t>(wait / 1000000);
        when.it_value.tv_nsec = static_cast<long>(wait % 1000000 * 1000);
        ::timerfd_settime(m_TimerFd, 0, &when, nullptr);
        return;
    }
#endif
    // Rounded up, never early: 2300 us waits 3 ms.
    m_Timer->start(static_cast<int>((wait + 999) / 1000));
}

void LineWait::Stop() {
    m_Active = false;
#if defined(__linux__)
    if (m_TimerFd >= 0) {
        const itimerspec never{};
        ::timerfd_settime(m_TimerFd, 0, &never, nullptr);
        std::uint64_t expirations = 0;
        [[maybe_unused]] const ssize_t n =
            ::read(m_TimerFd, &expirations, sizeof expirations); // one already due
        return;
    }
#endif
    m_Timer->stop();
}

void LineWait::Expired() {
    if (!m_Active) {
        return;
    }
    // Cleared before the signal, so that a slot can call Start again and its wait stays active.
    m_Active = false;
    Q_EMIT Due();
}
