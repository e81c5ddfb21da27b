// The wait for bytes on Windows: every port's wait handle is an event that is signalled when
// bytes have come (a comm event wait on a serial port, the socket's network events on a stream).
#include "Port.h"

#include <vector>

#include <windows.h>

bool WaitOnPort(PortWaitHandle handle, std::int64_t timeoutUs) {
    const DWORD timeoutMs = timeoutUs > 0 ? static_cast<DWORD>((timeoutUs + 999) / 1000) : 0;
    if (handle == NO_PORT_WAIT) {
        ::Sleep(timeoutMs);
        return false;
    }
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle), timeoutMs) == WAIT_OBJECT_0;
}

// WaitForMultipleObjects tells of the first handle signalled; the others are then asked without
// waiting, so that every port with bytes is served in the same pass. At most
// MAXIMUM_WAIT_OBJECTS handles are watched in one wait; the rest are asked without waiting.
bool WaitOnPorts(const std::vector<PortWaitHandle>& handles, std::int64_t timeoutUs,
                 std::vector<bool>& readable) {
    const DWORD timeoutMs = timeoutUs > 0 ? static_cast<DWORD>((timeoutUs + 999) / 1000) : 0;
    readable.assign(handles.size(), false);
    std::vector<HANDLE> watched;
    std::vector<std::size_t> whose;
    for (std::size_t i = 0; i < handles.size() && watched.size() < MAXIMUM_WAIT_OBJECTS; ++i) {
        if (handles[i] != NO_PORT_WAIT) {
            watched.push_back(reinterpret_cast<HANDLE>(handles[i]));
            whose.push_back(i);
        }
    }
    if (watched.empty()) {
        ::Sleep(timeoutMs);
        return false;
    }
    const DWORD woke =
        ::WaitForMultipleObjects(static_cast<DWORD>(watched.size()), watched.data(), FALSE, timeoutMs);
    if (woke == WAIT_TIMEOUT || woke == WAIT_FAILED) {
        return false;
    }
    bool any = false;
    for (std::size_t i = 0; i < handles.size(); ++i) {
        if (handles[i] == NO_PORT_WAIT) {
            continue;
        }
        const bool first = woke >= WAIT_OBJECT_0 && woke - WAIT_OBJECT_0 < watched.size() &&
                           whose[woke - WAIT_OBJECT_0] == i;
        if (first || ::WaitForSingleObject(reinterpret_cast<HANDLE>(handles[i]), 0) == WAIT_OBJECT_0) {
            readable[i] = true;
            any = true;
        }
    }
    return any;
}
