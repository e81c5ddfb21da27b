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

namespace {

// Runs a common file dialog over a name buffer that starts at start; the chosen name in UTF-8,
// empty when cancelled.
std::string ChooseFile(HWND owner, const std::string& start, const wchar_t* filter, const wchar_t* extension,
                       DWORD flags, BOOL(WINAPI* run)(LPOPENFILENAMEW)) {
    std::vector<wchar_t> name(NAME_BUFFER, L'\0');
    const std::wstring first = Wide(start);
    if (first.size() < NAME_BUFFER) {
        std::copy(first.begin(), first.end(), name.begin());
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.lpstrDefExt = extension;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = NAME_BUFFER;
    // The process's current folder stays where it was: "Verify.dat" is written there, as on
    // Linux, not beside the last file chosen.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR | flags;
    if (!run(&dialog)) {
        return {};
    }
    return Utf8(name.data());
}

} // namespace

std::string Prompter::OpenFileName(HWND owner) {
    // The one entry of the open dialog, as the tool has always offered it.
    return ChooseFile(owner, {}, L"Intel Hex files (*.HEX)\0*.HEX\0", L"HEX", 0, &::GetOpenFileNameW);
}

std::string Prompter::SaveFileName(HWND owner, const std::string& current) {
    // Asks before overwriting, no read-only box, the folder must exist, share-aware, resizable.
    return ChooseFile(owner, current, L"Hex Files (*.hex)\0*.hex\0All Files (*.*)\0*.*\0", L"hex",
                      OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_SHAREAWARE, &::GetSaveFileNameW);
}
