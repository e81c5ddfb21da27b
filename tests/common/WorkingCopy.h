// The working copy of a HexFile as the tests look at it from outside: it has no name to open
// (POSIX unlinks it as soon as it is open, Windows deletes it with its last handle), so it is
// reached through the process's own descriptor for it (/proc/PID/fd on Linux) or, on Windows,
// by its name with sharing that allows its deletion. Portable: the buffer's tests use it on
// Windows too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <unistd.h>
#endif

namespace tarnwik_test {

#ifndef _WIN32
// The descriptors (as /proc/PID/fd/N paths) of process pid that hold a file that was unlinked
// from folder under a name beginning with prefix.
inline std::vector<std::string> UnlinkedFilesHeld(const std::string& pid, const std::string& folder,
                                                  const std::string& prefix = "~vt") {
    std::vector<std::string> held;
    const std::string fds = "/proc/" + pid + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (dir == nullptr) {
        return held;
    }
    const std::string start = (folder.empty() || folder.back() != '/' ? folder + "/" : folder) + prefix;
    const std::string deleted = " (deleted)";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = fds + "/" + entry->d_name;
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            continue;
        }
        const std::string link(target, static_cast<std::size_t>(length));
        if (link.rfind(start, 0) == 0 && link.size() > deleted.size() &&
            link.compare(link.size() - deleted.size(), deleted.size(), deleted) == 0) {
            held.push_back(path);
        }
    }
    ::closedir(dir);
    return held;
}
#endif

// Opens the working copy that was made under name, with a stream position of its own; nullptr
// when this process holds no such copy.
inline std::FILE* OpenWorkingCopy(const std::string& name, const char* mode = "rb") {
#ifdef _WIN32
    const bool writes = mode[0] != 'r' || std::string(mode).find('+') != std::string::npos;
    const HANDLE handle = ::CreateFileA(name.c_str(), GENERIC_READ | (writes ? GENERIC_WRITE : 0),
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle),
                                     _O_BINARY | (writes ? _O_RDWR : _O_RDONLY));
    if (fd < 0) {
        ::CloseHandle(handle);
        return nullptr;
    }
    return ::_fdopen(fd, mode);
#else
    const std::string deleted = name + " (deleted)";
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash);
    for (const std::string& path : UnlinkedFilesHeld("self", folder, name.substr(slash + 1))) {
        char target[4096];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target - 1);
        if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == deleted) {
            return std::fopen(path.c_str(), mode);
        }
    }
    return nullptr;
#endif
}

// The working copy's bytes; empty when this process holds no such copy.
inline std::string ReadWorkingCopy(const std::string& name) {
    std::FILE* file = OpenWorkingCopy(name);
    if (file == nullptr) {
        return {};
    }
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

// Whether this process still holds the working copy made under name.
inline bool HoldsWorkingCopy(const std::string& name) {
    std::FILE* file = OpenWorkingCopy(name);
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

} // namespace tarnwik_test
