// The save's destination on Windows, checked as the save will go about it: the name must be one
// Windows takes (none of <>:"|?* and no device name), the folder must exist and take a new file
// (the save writes one there and moves it over the destination), and an existing destination
// must be a file that is not read-only and that no other program holds open against writing.
#include "SaveDestination.h"

#include <cctype>

#include <windows.h>

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The names Windows keeps for devices, with or without an extension ("NUL.hex" is NUL too).
bool IsDeviceName(const std::string& base) {
    std::string stem = base.substr(0, base.find('.'));
    while (!stem.empty() && (stem.back() == ' ')) {
        stem.pop_back();
    }
    for (char& c : stem) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") {
        return true;
    }
    return stem.size() == 4 && (stem.rfind("COM", 0) == 0 || stem.rfind("LPT", 0) == 0) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// The first character of text that Windows takes in no file or folder name; '\0' when none.
// A colon is the drive's in "C:" at the start, and the \\?\ prefix keeps its question mark.
char ForbiddenCharacter(const std::string& text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*' || c == ':') {
            return static_cast<char>(c);
        }
    }
    return '\0';
}

std::string CharacterText(char c) {
    if (static_cast<unsigned char>(c) < 32) {
        return "a control character";
    }
    return Quoted(std::string(1, c));
}

} // namespace

std::string SaveDestinationProblem(const std::string& name) {
    if (name.empty()) {
        return "No file name was given.";
    }
    if (name.size() >= MAX_PATH) {
        return "The name is too long.";
    }
    const std::size_t slash = name.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? name.substr(0, 1)
                                                          : name.substr(0, slash);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // Where the name's own characters begin: after "\\?\" or "\\.\" and after a drive "C:".
    std::size_t from = name.rfind("\\\\?\\", 0) == 0 || name.rfind("\\\\.\\", 0) == 0 ? 4 : 0;
    if (name.size() >= from + 2 && name[from + 1] == ':' &&
        std::isalpha(static_cast<unsigned char>(name[from]))) {
        from += 2;
    }
    if (const char c = ForbiddenCharacter(name, from); c != '\0') {
        return "The name holds " + CharacterText(c) + ", which Windows takes in no file name.";
    }
    if (base.empty()) {
        return "It names a folder, not a file.";
    }
    if (IsDeviceName(base)) {
        return "It names a device, not a file.";
    }
    const DWORD folderAttributes = ::GetFileAttributesA(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        return "The folder " + Quoted(folder) + " does not exist.";
    }
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return "The folder " + Quoted(folder) + " is not a folder.";
    }
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "It is not a regular file.";
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return "It is read-only.";
    }
    if (exists) {
        // The save moves a new file over it: another program that holds it open without
        // sharing writing or deletion would make that fail after the read.
        const HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_WRITE | DELETE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
                return "Another program has the file open; close it there first.";
            }
            if (error == ERROR_ACCESS_DENIED) {
                return "It cannot be written: access is denied.";
            }
        } else {
            ::CloseHandle(handle);
        }
    }
    // A new file in the folder, made and deleted at once, shows whether the folder takes one.
    char probe[MAX_PATH + 16] = {};
    if (::GetTempFileNameA(folder.c_str(), "~vt", 0, probe) == 0) {
        if (exists) {
            return {}; // written over in place
        }
        return "The folder " + Quoted(folder) + " cannot be written.";
    }
    ::DeleteFileA(probe);
    return {};
}
