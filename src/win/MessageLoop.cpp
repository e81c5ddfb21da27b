// The message loop with the wait on the port.
#include "MessageLoop.h"

#include "SDIMain.h"

bool PumpMessages(TSDIAppForm& form, DWORD maxWaitMs, int* exitCode) {
    const PortWaitRequest wait = form.PortWait();
    HANDLE port = nullptr;
    DWORD timeout = maxWaitMs;
    if (wait.handle != NO_PORT_WAIT) {
        if (wait.notBeforeUs > 0) {
            // The rest of the frame cannot have come yet: the port is looked at once it can
            // have, to the next millisecond.
            const auto notBeforeMs = static_cast<DWORD>((wait.notBeforeUs + 999) / 1000);
            timeout = notBeforeMs < timeout ? notBeforeMs : timeout;
        } else {
            port = reinterpret_cast<HANDLE>(wait.handle);
        }
    }
    const DWORD woke =
        ::MsgWaitForMultipleObjectsEx(port != nullptr ? 1 : 0, port != nullptr ? &port : nullptr, timeout,
                                      QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (port != nullptr && woke == WAIT_OBJECT_0) {
        form.PortBecameReadable();
    }
    MSG message{};
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            if (exitCode != nullptr) {
                *exitCode = static_cast<int>(message.wParam);
            }
            return false;
        }
        if (!form.TranslateKeys(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    return true;
}

int RunMessageLoop(TSDIAppForm& form) {
    int exitCode = 0;
    while (PumpMessages(form, INFINITE, &exitCode)) {
    }
    return exitCode;
}
