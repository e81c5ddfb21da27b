// The window's stop while the port's opening waits (a network port's connection, up to its
// time-out): the message loop does not run then, so the keys typed meanwhile are looked at
// here. Esc or the Abort command's shortcut ends the wait; other keys go back to the loop.
#pragma once

#include <cstdint>

// Takes the keyboard messages waiting in the thread's queue. True when one of them is Esc or
// the shortcut key (with Ctrl when control is set) being pressed; the keys are then dropped,
// having been typed into a wait that ends. Otherwise every key is put back for the message
// loop, in the order typed.
bool StopKeysTyped(std::uint16_t shortcutKey, bool control);
