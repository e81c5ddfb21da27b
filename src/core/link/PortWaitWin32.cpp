// The wait for bytes on Windows: WSAPoll on a network port's socket (a serial port offers no
// handle to wait on, and the tick then runs on its timer alone).
#include "Port.h"

#include <winsock2.h>

bool WaitOnPort(PortWaitHandle handle, std::int64_t timeoutUs) {
    const int timeoutMs = timeoutUs > 0 ? static_cast<int>((timeoutUs + 999) / 1000) : 0;
    if (handle == NO_PORT_WAIT) {
        ::Sleep(static_cast<DWORD>(timeoutMs));
        return false;
    }
    WSAPOLLFD p{static_cast<SOCKET>(handle), POLLRDNORM, 0};
    return ::WSAPoll(&p, 1, timeoutMs) > 0 && (p.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
}
