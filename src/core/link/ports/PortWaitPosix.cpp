// The wait for bytes on POSIX: ppoll on the port's descriptor, to the microsecond.
#include "Port.h"

#include <cerrno>
#include <poll.h>
#include <time.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

bool WaitOnPort(PortWaitHandle handle, std::int64_t timeoutUs) {
#if defined(__linux__)
    // Linux lets a sleep run up to 50 us late by default, which at 921600 baud is five bytes
    // of every frame; the process that waits on a port asks for 1 us.
    static const bool precise = ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL) == 0;
    (void)precise;
#endif
    if (timeoutUs < 0) {
        timeoutUs = 0;
    }
    timespec timeout{};
    timeout.tv_sec = static_cast<time_t>(timeoutUs / 1000000);
    timeout.tv_nsec = static_cast<long>(timeoutUs % 1000000) * 1000;
    if (handle == NO_PORT_WAIT) {
        ::nanosleep(&timeout, nullptr);
        return false;
    }
    pollfd p{static_cast<int>(handle), POLLIN, 0};
    const int ready = ::ppoll(&p, 1, &timeout, nullptr);
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}
