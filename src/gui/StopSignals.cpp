// The stop signals through a socket pair and a socket notifier.
#include "StopSignals.h"

#include <QSocketNotifier>

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int STOP_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};
constexpr int SIGNAL_COUNT = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0];

int g_Pair[2] = {-1, -1}; // [0] written by the handler, [1] read by the notifier
struct sigaction g_Found[SIGNAL_COUNT];

// Async-signal-safe: one byte, the signal's number, and errno left as it was.
void OnStopSignal(int signalNumber) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_Pair[0], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (g_Pair[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_Pair) != 0) {
        return;
    }
    // A burst of signals never blocks the handler: what does not fit is one more of the same.
    ::fcntl(g_Pair[0], F_SETFL, ::fcntl(g_Pair[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(g_Pair[1], F_SETFL, ::fcntl(g_Pair[1], F_GETFL) | O_NONBLOCK);
    m_Notifier = new QSocketNotifier(g_Pair[1], QSocketNotifier::Read, this);
    connect(m_Notifier, &QSocketNotifier::activated, this, &StopSignals::TakeSignals);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        ::sigaction(STOP_SIGNALS[i], &action, &g_Found[i]);
    }
}

StopSignals::~StopSignals() {
    if (m_Notifier == nullptr) {
        return;
    }
    for (int i = 0; i < SIGNAL_COUNT; ++i) {
        ::sigaction(STOP_SIGNALS[i], &g_Found[i], nullptr);
    }
    delete m_Notifier;
    m_Notifier = nullptr;
    ::close(g_Pair[0]);
    ::close(g_Pair[1]);
    g_Pair[0] = g_Pair[1] = -1;
}

void StopSignals::TakeSignals() {
    unsigned char numbers[16];
    ssize_t n = 0;
    while ((n = ::read(g_Pair[1], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            Q_EMIT Stopped(numbers[i]);
        }
    }
}

#else

StopSignals::StopSignals(QObject* parent) : QObject(parent) {}
StopSignals::~StopSignals() = default;
void StopSignals::TakeSignals() {}

#endif
