// The save's destination on Windows: the folder must exist and take a new file, and an existing
// destination must be a file, not a folder.
#include "SaveDestination.h"

#include <windows.h>

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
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
    const DWORD folderAttributes = ::GetFileAttributesA(folder.c_str());
    if (folderAttributes == INVALID_FILE_ATTRIBUTES) {
        return "The folder " + Quoted(folder) + " does not exist.";
    }
    if ((folderAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return "The folder " + Quoted(folder) + " is not a folder.";
    }
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "It is not a regular file.";
    }
    // A new file in the folder, made and deleted at once, shows whether the folder takes one.
    char probe[MAX_PATH + 16] = {};
    if (::GetTempFileNameA(folder.c_str(), "~vt", 0, probe) == 0) {
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
            return {}; // written over in place
        }
        return "The folder " + Quoted(folder) + " cannot be written.";
    }
    ::DeleteFileA(probe);
    return {};
}
