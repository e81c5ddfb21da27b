// The buffer's platform calls on POSIX systems: mkstemp in $TMPDIR (working copies unlinked at
// once), open with O_NONBLOCK and fstat for sources, rename for the atomic replacement.
#include "PlatformFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    // A TMPDIR that is set but empty counts as not set.
    return folder != nullptr && folder[0] != '\0' ? folder : "/tmp";
}

std::FILE* CreateUniqueFile(const std::string& folder, const char* prefix, std::string& path,
                            std::string& reason) {
    path = folder;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += prefix;
    path += "XXXXXX";
    // mkstemp replaces the six X's inside path itself, so they must come last and path then holds
    // the real name.
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        reason = ErrorText(errno);
        path.clear();
        return nullptr;
    }
    // Sets owner read and write exactly, whatever the umask took away.
    fchmod(fd, S_IRUSR | S_IWUSR);
    std::FILE* file = fdopen(fd, "w+b");
    if (file == nullptr) {
        // The reason is taken before close and unlink, which may change errno.
        reason = ErrorText(errno);
        close(fd);
        unlink(path.c_str());
        path.clear();
    }
    return file;
}

std::FILE* CreateWorkingFile(const std::string& folder, const char* prefix, std::string& path,
                             std::string& reason) {
    std::FILE* file = CreateUniqueFile(folder, prefix, path, reason);
    if (file != nullptr && unlink(path.c_str()) != 0) {
        reason = ErrorText(errno);
        std::fclose(file);
        unlink(path.c_str());
        path.clear();
        return nullptr;
    }
    return file;
}

// Never waits: LOCK_NB turns a held lock into EWOULDBLOCK, and only a call interrupted by a signal
// is tried again. The lock belongs to this open of the file, so a second open in the same process
// is refused too.
LockResult LockForWriting(std::FILE* file) {
    for (;;) {
        if (flock(fileno(file), LOCK_EX | LOCK_NB) == 0) {
            return LockResult::LOCKED;
        }
        if (errno == EWOULDBLOCK) {
            return LockResult::HELD_ELSEWHERE;
        }
        if (errno != EINTR) {
            return LockResult::UNAVAILABLE;
        }
    }
}

std::uint64_t FileSize(std::FILE* file) {
    struct stat info {};
    // The test for a positive size keeps a negative one from becoming a huge unsigned number.
    return fstat(fileno(file), &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::FILE* OpenSourceFile(const char* name, std::string& reason) {
    // O_NONBLOCK: opening a FIFO with no writer would otherwise wait for one forever.
    const int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = ErrorText(errno);
        return nullptr;
    }
    struct stat info {};
    // Asks about the open descriptor, not the name, so the file checked is the file that will be
    // read even if the name changes hands meanwhile.
    if (fstat(fd, &info) != 0) {
        reason = ErrorText(errno);
        close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? "It is a folder, not a file."
                                       : "It is not a regular file (a FIFO, a device or a socket).";
        close(fd);
        return nullptr;
    }
    // O_NONBLOCK was needed for the open alone; it is cleared so that the stream reads in the
    // ordinary blocking way.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        reason = ErrorText(errno);
        close(fd);
    }
    return file;
}

// A destination that does not exist is a success with exists false; false is returned when stat
// fails for another reason, such as a folder that may not be searched.
bool ExamineDestination(const char* destination, DestinationFacts& facts) {
    facts = {};
    facts.path = destination;
    struct stat info {};
    if (lstat(destination, &info) == 0 && S_ISLNK(info.st_mode)) {
        // The link stays a link: its target is what is saved.
        char* resolved = realpath(destination, nullptr);
        if (resolved != nullptr) {
            facts.path = resolved;
            std::free(resolved);
        }
    }
    if (stat(facts.path.c_str(), &info) == 0) {
        facts.exists = true;
        facts.regular = S_ISREG(info.st_mode);
        // A rename would put a new file under this name: other hard links would keep the old
        // contents, and the owner would become the current user.
        facts.keepInPlace = info.st_nlink > 1 || info.st_uid != geteuid();
        // Looks at the write bits of owner, group and others together: 0444 is read-only, 0644 is
        // not, whoever runs the program.
        facts.readOnly = (info.st_mode & 0222) == 0;
        facts.mode = static_cast<unsigned>(info.st_mode & 07777);
        return true;
    }
    if (errno != ENOENT) {
        return false;
    }
    // umask can be read only by setting it, so it is set to 0 and put back at once. A mask of 022
    // gives a new file 0644.
    const mode_t mask = umask(0);
    umask(mask);
    facts.mode = static_cast<unsigned>(0666 & ~mask);
    return true;
}

namespace {

// A stream for writing over a file just opened with flags; nullptr with the reason when either
// step fails.
std::FILE* OpenForWriting(const std::string& path, int flags, int& error, std::string& reason) {
    // The mode 0666 counts only when flags hold O_CREAT, and the umask still reduces it.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | flags, 0666);
    if (fd < 0) {
        error = errno;
        reason = ErrorText(errno);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        error = errno;
        reason = ErrorText(errno);
        close(fd);
    }
    return file;
}

} // namespace

std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason) {
    int error = 0;
    // O_CREAT with O_EXCL makes the test for an existing file and the creation one step, so no
    // other program can slip in between.
    std::FILE* file = OpenForWriting(path, O_CREAT | O_EXCL, error, reason);
    exists = file == nullptr && error == EEXIST;
    // On EEXIST the file belongs to someone else and must not be unlinked.
    if (file == nullptr && error != EEXIST) {
        unlink(path.c_str()); // made but not opened as a stream
    }
    return file;
}

std::FILE* OpenInPlace(const std::string& path, std::string& reason) {
    int error = 0;
    // Without O_CREAT a missing file is an error. O_TRUNC keeps the same file, and with it its
    // links, owner and mode, but its old contents are gone once this succeeds.
    return OpenForWriting(path, O_TRUNC, error, reason);
}

bool SyncAndClose(std::FILE* file) {
    // fflush must come first: fsync sees only what has left the stream's own buffer.
    bool written = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    // fclose stands on the left so that it runs even after a failed write; otherwise the stream
    // would stay open.
    written = std::fclose(file) == 0 && written;
    return written;
}

bool SetMode(const std::string& path, unsigned mode) {
    return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

bool ReplaceFile(const std::string& from, const std::string& destination) {
    // rename works only within one file system, so from has to lie on the same one as destination.
    return std::rename(from.c_str(), destination.c_str()) == 0;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a.hex" gives "/", and a bare "a.hex" gives "."; CreateUniqueFile takes both forms, adding
    // a slash only where none ends the folder.
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

void RemoveFile(const std::string& path) {
    // An empty path, as CreateUniqueFile leaves after a failure, is passed over.
    if (!path.empty()) {
        unlink(path.c_str());
    }
}

std::string ErrorText(int error) {
    // Copied into a string at once, as a later strerror call may overwrite its text.
    return std::strerror(error);
}

} // namespace platform
