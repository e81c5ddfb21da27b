// Checks on the texts a program or a window shows. Portable: the Windows build's tests use it
// too.
#pragma once

#include <string>

namespace tarnwik_test {

// Whether text holds part anywhere.
inline bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace tarnwik_test
