// Texts between UTF-8 and UTF-16.
#include "Text.h"

#include <windows.h>

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    }
    return wide;
}

std::string Utf8(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                              nullptr, nullptr);
    }
    return utf8;
}

std::wstring OemGlyphs(const std::string& bytes) {
    // Code page 437 by its number: the program's own OEM code page is UTF-8. The glyph flag
    // gives the control characters their pictures (a face for 0x01, a note for 0x0E).
    std::wstring text(bytes.size(), L' ');
    if (!bytes.empty()) {
        const int size =
            ::MultiByteToWideChar(437, MB_USEGLYPHCHARS, bytes.data(), static_cast<int>(bytes.size()),
                                  text.data(), static_cast<int>(text.size()));
        text.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    }
    return text;
}
