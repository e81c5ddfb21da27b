// The few file-system calls of the buffer that differ between platforms: where working copies
// go and how they are made, how a user's image is opened, how a saved file replaces the old
// one, and the lock that keeps a file to one writer. Everything else in the buffer is portable C++ over
// std::FILE.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// The folder for working copies: $TMPDIR when set, else /tmp (GetTempPathA on Windows).
std::string TemporaryFolder();

// Creates a new, empty file with a unique name beginning with prefix in folder, readable and
// writable by the user alone, and opens it for reading and writing ("w+b"). On success path is
// its full name; on failure nullptr, and reason says why in the system's words.
std::FILE* CreateUniqueFile(const std::string& folder, const char* prefix, std::string& path,
                            std::string& reason);

// Creates a working copy as CreateUniqueFile does, that no end of the program can leave
// behind: on POSIX its name is unlinked as soon as it is open (the file lives on through the
// stream alone), on Windows it is deleted when its last handle closes (FILE_FLAG_DELETE_ON_CLOSE),
// however the program ends. path is the name it was made under.
std::FILE* CreateWorkingFile(const std::string& folder, const char* prefix, std::string& path,
                             std::string& reason);

// An advisory lock on an open file, held until the file is closed, that another program (or
// another run of this one) taking the same lock is refused: flock on POSIX, LockFileEx on
// Windows (on a byte far past any contents, so that readers of the file are not hindered).
enum class LockResult {
    LOCKED,
    HELD_ELSEWHERE, // another open of the file holds it
    UNAVAILABLE,    // the file system takes no locks; the file is used without one
};
LockResult LockForWriting(std::FILE* file);

// The size of an open file in bytes; 0 when it cannot be told.
std::uint64_t FileSize(std::FILE* file);

// Opens a user's image for reading. Refused at once, without blocking, when it is not a
// regular file (a folder, a FIFO, a device); reason then says what is wrong.
std::FILE* OpenSourceFile(const char* name, std::string& reason);

// What a save needs to know of its destination.
struct DestinationFacts {
    std::string path;         // the file to write: a symbolic link's target, else the name given
    bool exists = false;      // a file of that name is there
    bool regular = true;      // it is a regular file (only such a file is saved over)
    bool keepInPlace = false; // more than one link, or another owner: write into it, never rename
    bool readOnly = false;    // no one may write it (no write permission bit; Windows' read-only)
    unsigned mode = 0;        // permission bits the saved file gets
};
bool ExamineDestination(const char* destination, DestinationFacts& facts);

// Creates a new file for writing that must not exist yet; nullptr when it cannot be made,
// with exists set when a file of that name is already there.
std::FILE* CreateNewFile(const std::string& path, bool& exists, std::string& reason);

// Opens an existing file for writing from its start, emptying it, without renaming it.
std::FILE* OpenInPlace(const std::string& path, std::string& reason);

// Pushes a written stream to the disk and closes it; false when any of it failed.
bool SyncAndClose(std::FILE* file);

// Gives a file the permission bits of the file it replaces.
bool SetMode(const std::string& path, unsigned mode);

// Moves a complete file over destination in one step: destination holds either its old or its
// new contents, whatever happens.
bool ReplaceFile(const std::string& from, const std::string& destination);

// The folder that holds path, with its separator ("dir/" of "dir/a.hex"), or "." for a bare
// name. Windows separates with '\\' as well as '/', and "C:a.hex" lies in "C:".
std::string FolderOf(const std::string& path);

// Deletes a file; no error when it is not there.
void RemoveFile(const std::string& path);

// The system's text for an error number.
std::string ErrorText(int error);

} // namespace platform
