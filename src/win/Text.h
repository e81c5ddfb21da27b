// Texts between the core, which speaks UTF-8, and the wide calls of the window.
#pragma once

#include <string>

std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);
// The bytes of the grid's characters column as the board's OEM code page (437) draws them,
// control characters and the upper half included, one character a byte.
std::wstring OemGlyphs(const std::string& bytes);
