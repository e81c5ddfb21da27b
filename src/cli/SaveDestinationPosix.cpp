// The save's destination on POSIX. A save writes a new file in the destination's folder and
// renames it over the destination; where the folder cannot be written, an existing file that
// can be written is written over in place.
#include "SaveDestination.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

const char* const TEXT_NAME_TOO_LONG = "The name is too long.";

// A symbolic link is saved through: what is written is its target.
std::string SavedPath(const std::string& name) {
    struct stat status {};
    if (::lstat(name.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char* resolved = ::realpath(name.c_str(), nullptr);
        if (resolved != nullptr) {
            std::string path = resolved;
            std::free(resolved);
            return path;
        }
    }
    return name;
}

bool Writable(const std::string& path, int mode, int& error) {
    if (::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) {
        return true;
    }
    error = errno;
    return false;
}

} // namespace

std::string SaveDestinationProblem(const std::string& name) {
    if (name.empty()) {
        return "No file name was given.";
    }
    if (name.size() >= PATH_MAX) {
        return TEXT_NAME_TOO_LONG;
    }
    const std::string path = SavedPath(name);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) {
        return "It names a folder, not a file.";
    }

    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            return "The folder " + Quoted(folder) + " does not exist.";
        }
        if (errno == ENAMETOOLONG) {
            return TEXT_NAME_TOO_LONG;
        }
        if (errno == ENOTDIR) {
            return "The folder " + Quoted(folder) + " is not a folder.";
        }
        return "The folder " + Quoted(folder) + " cannot be reached: " + std::strerror(errno) + ".";
    }
    if (!S_ISDIR(status.st_mode)) {
        return "The folder " + Quoted(folder) + " is not a folder.";
    }
    const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (base.size() > static_cast<std::size_t>(nameMax > 0 ? nameMax : NAME_MAX)) {
        return TEXT_NAME_TOO_LONG;
    }

    bool exists = false;
    if (::stat(path.c_str(), &status) == 0) {
        exists = true;
        if (S_ISDIR(status.st_mode)) {
            return "It is a folder, not a file.";
        }
        if (!S_ISREG(status.st_mode)) {
            return "It is not a regular file.";
        }
    } else if (errno == ENAMETOOLONG) {
        return TEXT_NAME_TOO_LONG;
    } else if (errno != ENOENT) {
        return std::string("It cannot be reached: ") + std::strerror(errno) + ".";
    }

    int folderError = 0;
    if (Writable(folder, W_OK | X_OK, folderError)) {
        return {};
    }
    int fileError = 0;
    if (exists && Writable(path, W_OK, fileError)) {
        return {}; // written over in place
    }
    return "The folder " + Quoted(folder) + " cannot be written: " + std::strerror(folderError) + ".";
}
