// The system's boxes, sounds and file dialogs.
#include "Prompter.h"

#include <commdlg.h>
#include <vector>

#include "Text.h"

namespace {

// The dialogs' name buffers: room for the window's longest file name and then some, so that a
// longer choice is seen as such and refused rather than cut.
constexpr DWORD NAME_BUFFER = 4096;

} // namespace

void Prompter::Beep(BeepKind kind) {
    ::MessageBeep(kind == BeepKind::Question ? MB_ICONQUESTION : MB_ICONWARNING);
}

bool Prompter::Box(HWND owner, const std::string& caption, const std::string& text, BoxKind kind) {
    UINT type = MB_OK;
    switch (kind) {
    case BoxKind::Error:
        type = MB_OK | MB_ICONWARNING;
        break;
    case BoxKind::Plain:
        type = MB_OK;
        break;
    case BoxKind::Question:
        type = MB_YESNO | MB_ICONQUESTION;
        break;
    }
    const int answer = ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(), type);
    return answer == IDYES || answer == IDOK;
}

std::string Prompter::OpenFileName(HWND owner) {
    std::vector<wchar_t> name(NAME_BUFFER, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // The one entry of the open dialog, as the tool has always offered it.
    dialog.lpstrFilter = L"Intel Hex files (*.HEX)\0*.HEX\0";
    dialog.lpstrDefExt = L"HEX";
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = NAME_BUFFER;
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!::GetOpenFileNameW(&dialog)) {
        return {};
    }
    return Utf8(name.data());
}

std::string Prompter::SaveFileName(HWND owner, const std::string& current) {
    std::vector<wchar_t> name(NAME_BUFFER, L'\0');
    const std::wstring start = Wide(current);
    if (start.size() < NAME_BUFFER) {
        std::copy(start.begin(), start.end(), name.begin());
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = L"Hex Files (*.hex)\0*.hex\0All Files (*.*)\0*.*\0";
    dialog.lpstrDefExt = L"hex";
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = NAME_BUFFER;
    // Asks before overwriting, no read-only box, the folder must exist, share-aware, resizable.
    dialog.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                   OFN_SHAREAWARE | OFN_ENABLESIZING;
    if (!::GetSaveFileNameW(&dialog)) {
        return {};
    }
    return Utf8(name.data());
}
