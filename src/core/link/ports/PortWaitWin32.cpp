// The wait for bytes on Windows: every port's wait handle is an event that is signalled when
// bytes have come (a comm event wait on a serial port, the socket's network events on a stream).
#include "Port.h"

#include <windows.h>

bool WaitOnPort(PortWaitHandle handle, std::int64_t timeoutUs) {
    const DWORD timeoutMs = timeoutUs > 0 ? static_cast<DWORD>((timeoutUs + 999) / 1000) : 0;
    if (handle == NO_PORT_WAIT) {
        ::Sleep(timeoutMs);
        return false;
    }
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle), timeoutMs) == WAIT_OBJECT_0;
}
