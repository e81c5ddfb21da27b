// The save's destination on POSIX, checked as the save will go about it: a new file in the
// destination's folder renamed over the destination, or, where the folder takes no new file or
// the file must stay the same file (more than one link, another owner), the file written over
// in place. A file that no one may write is not saved over. Each way is tried for real (a file
// made and removed, the file opened for writing), not judged by permission bits.
#include "SaveDestination.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HexFile.h"
#include "PlatformFiles.h"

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

// Whether the folder takes a new file, tried as the save will try it: a file made there and
// removed at once (access() would not tell a read-only file system from a writable folder to
// root on every system).
bool FolderTakesAFile(const std::string& folder, int& error) {
    std::string probe = folder + "/.~vtXXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        error = errno;
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

// Whether the existing file can be written in place, tried by opening it for writing (nothing
// is written, nothing emptied).
bool FileTakesWriting(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    ::close(fd);
    return true;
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

    if (::stat(path.c_str(), &status) == 0) {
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

    // The decisions the save itself makes, from the same facts.
    platform::DestinationFacts facts;
    if (!platform::ExamineDestination(name.c_str(), facts)) {
        return std::string("It cannot be reached: ") + std::strerror(errno) + ".";
    }
    if (facts.exists && facts.readOnly) {
        return TEXT_READ_ONLY;
    }
    int folderError = 0;
    if (!facts.keepInPlace && FolderTakesAFile(folder, folderError)) {
        return {}; // a new file beside it, renamed over it
    }
    int fileError = 0;
    if (facts.exists && FileTakesWriting(path, fileError)) {
        return {}; // written over in place
    }
    if (facts.keepInPlace) {
        return std::string("It cannot be written: ") + std::strerror(fileError) + ".";
    }
    return "The folder " + Quoted(folder) + " cannot be written: " + std::strerror(folderError) + ".";
}
