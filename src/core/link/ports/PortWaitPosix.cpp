// The wait for bytes on POSIX: ppoll on the port's descriptor, to the microsecond.
#include "Port.h"

#include <cerrno>
#include <poll.h>
#include <time.h>
#include <vector>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace {

// Linux lets a sleep run up to 50 us late by default, which at 921600 baud is five bytes of
// every frame; the process that waits on a port asks for 1 us.
void AskForPreciseWakeUps() {
#if defined(__linux__)
    static const bool precise = ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
    (void)precise;
#endif
}

timespec TimeoutOf(std::int64_t timeoutUs) {
    if (timeoutUs < 0) {
        timeoutUs = 0;
    }
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(timeoutUs / 1000000);
    timeout.tv_nsec = static_cast<long>(timeoutUs % 1000000) * 1000;
    return timeout;
}

} // namespace

bool WaitOnPort(PortWaitHandle handle, std::int64_t timeoutUs) {
    AskForPreciseWakeUps();
    const timespec timeout = TimeoutOf(timeoutUs);
    if (handle == NO_PORT_WAIT) {
        ::nanosleep(&timeout, nullptr);
        return false;
    }
    pollfd p{static_cast<int>(handle), POLLIN, 0};
    const int ready = ::ppoll(&p, 1, &timeout, nullptr);
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool WaitOnPorts(const std::vector<PortWaitHandle>& handles, std::int64_t timeoutUs,
                 std::vector<bool>& readable) {
    AskForPreciseWakeUps();
    const timespec timeout = TimeoutOf(timeoutUs);
    readable.assign(handles.size(), false);
    std::vector<pollfd> watched;
    std::vector<std::size_t> whose; // the handle each pollfd stands for
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] != NO_PORT_WAIT) {
            watched.push_back(pollfd{static_cast<int>(handles[i]), POLLIN, 0});
            whose.push_back(i);
        }
    }
    if (watched.empty()) {
        ::nanosleep(&timeout, nullptr);
        return false;
    }
    if (::ppoll(watched.data(), watched.size(), &timeout, nullptr) <= 0) {
        return false;
    }
    bool any = false;
    for (std::size_t k = 0; k < watched.size(); ++k) {
        if ((watched[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            readable[whose[k]] = true;
            any = true;
        }
    }
    return any;
}
