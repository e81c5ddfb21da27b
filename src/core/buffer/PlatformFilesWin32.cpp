// The buffer's platform calls on Windows: GetTempPathA and GetTempFileNameA for working copies
// (deleted on close), CreateFileA for sources and in-place saves, MoveFileExA for the atomic
// replacement, LockFileEx for a file that one run writes at a time. Files are opened sharing read, write and
// delete, as POSIX files are: a working copy can be deleted while it is open (it goes once its last handle
// closes), and read again while written.
#include "PlatformFiles.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <windows.h>
// <windows.h> names ReplaceFileA ReplaceFile by macro, which would rename platform::ReplaceFile.
#undef ReplaceFile

namespace platform {

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD NAME_SIZE = 1024; // the temporary folder and the working copies' names

std::string LastErrorText() {
    return ErrorText(static_cast<int>(::GetLastError()));
}

// A C stream over a handle just opened; the stream owns the handle from here on.
std::FILE* StreamOf(HANDLE handle, int flags, const char* mode, std::string& reason) {
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags | _O_BINARY);
    if (fd < 0) {
        reason = LastErrorText();
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, mode);
    if (file == nullptr) {
        reason = "The file could not be opened as a stream.";
        ::_close(fd);
    }
    return file;
}

} // namespace

std::string TemporaryFolder() {
    char folder[NAME_SIZE] = {};
    const DWORD length = ::GetTempPathA(NAME_SIZE, folder);
    if (length == 0 || length >= NAME_SIZE) {
        return {};
    }
    return std::string(folder, length);
}

namespace {

std::FILE* CreateFileIn(const std::string& folder, const char* prefix, DWORD flags, std::string& path,
                        std::string& reason) {
    path.clear();
    // The system picks the number and creates the file empty: "<prefix><hex digits>.tmp", of
    // which the prefix's first three characters are kept.
    char name[MAX_PATH] = {};
    if (folder.empty() || ::GetTempFileNameA(folder.c_str(), prefix, 0, name) == 0) {
        reason = folder.empty() ? "There is no temporary folder." : LastErrorText();
        return nullptr;
    }
    const HANDLE handle = ::CreateFileA(name, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                                        TRUNCATE_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = LastErrorText();
        ::DeleteFileA(name);
        return nullptr;
    }
    std::FILE* file = StreamOf(handle, _O_RDWR, "w+b", reason);
    if (file == nullptr) {
        ::DeleteFileA(name);
        return nullptr;
    }
    path = name;
    return file;
}

} // namespace

std::FILE* CreateUniqueFile(const std::string& folder, const char* prefix, std::string& path,
                            std::string& reason) {
    return CreateFileIn(folder, prefix, FILE_ATTRIBUTE_NORMAL, path, reason);
}

std::FILE* CreateWorkingFile(const std::string& folder, const char* prefix, std::string& path,
                             std::string& reason) {
    // The system deletes it when its last handle closes, also when the program is killed.
    return CreateFileIn(folder, prefix, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, path, reason);
}

LockResult LockForWriting(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE) {
        return LockResult::UNAVAILABLE;
    }
    // One byte far beyond any contents: Windows locks bar reads and writes of the bytes they
    // cover, and the results dialog reads the file while a verification writes it.
    OVERLAPPED where{};
    where.Offset = 0;
    where.OffsetHigh = 0x7FFFFFFF;
    if (::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        return LockResult::LOCKED;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::HELD_ELSEWHERE
                                                                      : LockResult::UNAVAILABLE;
}

std::uint64_t FileSize(std::FILE* file) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    LARGE_INTEGER size{};
    return handle != INVALID_HANDLE_VALUE && ::GetFileSizeEx(handle, &size) && size.QuadPart > 0
               ? static_cast<std::uint64_t>(size.QuadPart)
               : 0;
}

std::FILE* OpenSourceFile(const char* name, std::string& reason) {
    const DWORD attributes = ::GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = "It is a folder, not a file.";
        return nullptr;
    }
    const HANDLE handle =
        ::CreateFileA(name, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = LastErrorText();
        return nullptr;
    }
    // A pipe, a port or NUL would be copied without end, or not at all.
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        reason = "It is not a regular file (a pipe or a device).";
        ::CloseHandle(handle);
        return nullptr;
    }
    return StreamOf(handle, _O_RDONLY, "rb", reason);
}

bool ExamineDestination(const char* destination, DestinationFacts& facts) {
    facts = {};
    facts.path = destination;
    const DWORD attributes = ::GetFileAttributesA(destination);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            return false;
        }
        facts.mode = 0666; // a new file, writable
        return true;
    }
    facts.exists = true;
    facts.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts.mode = facts.readOnly ? 0444 : 0666;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        facts.regular = false;
        return true;
    }
    // Opened without access, for its facts alone; a symbolic link is followed to its target.
    const HANDLE handle =
        ::CreateFileA(destination, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    facts.regular = ::GetFileType(handle) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION information{};
    if (facts.regular && ::GetFileInformationByHandle(handle, &information)) {
        facts.keepInPlace = information.nNumberOfLinks > 1;
    }
    if (facts.regular && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // The link stays a link: its target is what is saved.
        char target[NAME_SIZE] = {};
        const DWORD length = ::GetFinalPathNameByHandleA(handle, target, NAME_SIZE, FILE_NAME_NORMALIZED);
        if (length > 0 && length < NAME_SIZE) {
            facts.path.assign(target, length);
        }
    }
    ::CloseHandle(handle);
    return true;
}

std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason) {
    exists = false;
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        reason = ErrorText(static_cast<int>(error));
        return nullptr;
    }
    std::FILE* file = StreamOf(handle, _O_WRONLY, "wb", reason);
    if (file == nullptr) {
        ::DeleteFileA(path.c_str());
    }
    return file;
}

std::FILE* OpenInPlace(const std::string& path, std::string& reason) {
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                        nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = LastErrorText();
        return nullptr;
    }
    return StreamOf(handle, _O_WRONLY, "wb", reason);
}

bool SyncAndClose(std::FILE* file) {
    bool written = std::fflush(file) == 0;
    if (written) {
        const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
        written = handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle) != 0;
    }
    written = std::fclose(file) == 0 && written;
    return written;
}

bool SetMode(const std::string& path, unsigned mode) {
    // Windows keeps one permission bit: read-only, or not.
    const int permission = (mode & 0200U) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD;
    return ::_chmod(path.c_str(), permission) == 0;
}

bool ReplaceFile(const std::string& from, const std::string& destination) {
    // A read-only file is not replaced: Windows refuses the move itself, and the check makes
    // that hold where the file system would let it pass (wine run as root).
    const DWORD attributes = ::GetFileAttributesA(destination.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // rename() refuses an existing destination on Windows; MoveFileExA replaces it in one step
    // and returns only once the move is on the disk.
    return ::MoveFileExA(from.c_str(), destination.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    if (separator != std::string::npos) {
        return path.substr(0, separator + 1);
    }
    if (path.size() >= 2 && path[1] == ':') {
        return path.substr(0, 2); // the current folder of that drive
    }
    return ".";
}

void RemoveFile(const std::string& path) {
    if (path.empty() || ::DeleteFileA(path.c_str())) {
        return;
    }
    // Windows deletes no read-only file (a staged copy that took a read-only file's mode).
    if (::GetLastError() == ERROR_ACCESS_DENIED &&
        ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
        ::DeleteFileA(path.c_str());
    }
}

std::string ErrorText(int error) {
    char text[512] = {};
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(error),
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(error) + "." : message;
}

} // namespace platform
