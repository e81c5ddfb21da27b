// The keys that stop a port's opening.
#include "ConnectionStop.h"

#include <vector>

#include <windows.h>

bool StopKeysTyped(std::uint16_t shortcutKey, bool control) {
    // Ctrl as it stood before these keys, then as they change it: the system brings the key
    // state up to date only as messages are taken, and posted keys not at all.
    bool controlDown = ::GetKeyState(VK_CONTROL) < 0;
    bool stop = false;
    std::vector<MSG> typed;
    MSG message{};
    while (::PeekMessageW(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        typed.push_back(message);
        const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
        const bool up = message.message == WM_KEYUP || message.message == WM_SYSKEYUP;
        if (message.wParam == VK_CONTROL || message.wParam == VK_LCONTROL || message.wParam == VK_RCONTROL) {
            controlDown = down || (!up && controlDown);
            continue;
        }
        if (down &&
            (message.wParam == VK_ESCAPE || (message.wParam == shortcutKey && controlDown == control))) {
            stop = true;
        }
    }
    if (!stop) {
        for (const MSG& key : typed) {
            ::PostMessageW(key.hwnd, key.message, key.wParam, key.lParam);
        }
    }
    return stop;
}
