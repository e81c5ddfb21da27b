// Saving the working copy over a user's file, and the plain text copy.
#include <string>

#include "HexFile.h"
#include "PlatformFiles.h"
#include "TextCopy.h"

namespace {

// Copies a finished file byte for byte (it is already in the saved form).
bool CopyBytes(std::FILE* in, std::FILE* out) {
    static thread_local char buffer[64 * 1024];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got == 0) {
            return !std::ferror(in);
        }
        if (std::fwrite(buffer, 1, got, out) != got) {
            return false;
        }
    }
}

// Where the folder takes a new file: the copy is written beside the destination and renamed
// over it once complete. False with created = false when no file could be made there.
bool SaveByRename(std::FILE* in, const platform::DestinationFacts& facts, bool& created,
                  std::string& reason) {
    std::string temporary;
    std::FILE* out = platform::CreateUniqueFile(platform::FolderOf(facts.path), ".~vt", temporary, reason);
    created = out != nullptr;
    if (out == nullptr) {
        return false;
    }
    bool complete = CopyTextStream(in, out);
    complete = platform::SyncAndClose(out) && complete;
    complete =
        complete && platform::SetMode(temporary, facts.mode) && platform::ReplaceFile(temporary, facts.path);
    if (!complete) {
        reason = "The file could not be written completely.";
        platform::RemoveFile(temporary);
    }
    return complete;
}

// Where the destination must stay the same file (a folder that takes no new file, more than one
// link, another owner): the complete copy is made in the temporary folder first, then written
// into the destination.
bool SaveInPlace(std::FILE* in, const platform::DestinationFacts& facts, std::string& reason) {
    std::string staged;
    std::FILE* stage = platform::CreateWorkingFile(platform::TemporaryFolder(), "~vt", staged, reason);
    if (stage == nullptr) {
        reason = "The temporary folder " + platform::TemporaryFolder() + " cannot be written: " + reason;
        return false;
    }
    bool complete =
        CopyTextStream(in, stage) && std::fflush(stage) == 0 && std::fseek(stage, 0, SEEK_SET) == 0;
    if (!complete) {
        reason = "The temporary folder " + platform::TemporaryFolder() + " cannot take the file.";
    } else {
        std::FILE* out = platform::OpenInPlace(facts.path, reason);
        complete = out != nullptr;
        if (out != nullptr) {
            complete = CopyBytes(stage, out);
            complete = platform::SyncAndClose(out) && complete;
            if (!complete) {
                reason = "The file could not be written completely.";
            }
        }
    }
    std::fclose(stage); // which deletes it
    return complete;
}

} // namespace

bool HexFile::Save(const char* destination) {
    m_ErrorReason.clear();
    if (m_FileOpen == 0 || m_File == nullptr || destination == nullptr || destination[0] == '\0') {
        return false;
    }
    // Every line written so far must be on disk before the copy reads the working copy.
    if (std::fflush(m_File) != 0) {
        m_ErrorReason = "The working copy could not be written.";
        return false;
    }
    platform::DestinationFacts facts;
    if (!platform::ExamineDestination(destination, facts)) {
        m_ErrorReason = "The destination cannot be reached.";
        return false;
    }
    if (facts.exists && !facts.regular) {
        m_ErrorReason = "It is not a regular file.";
        return false;
    }
    // The copy is read through the working file's own stream, from its start; the next read or
    // write positions the stream anew.
    std::FILE* in = m_File;
    DropCache();
    m_Writing = false;
    if (std::fseek(in, 0, SEEK_SET) != 0) {
        m_ErrorReason = "The working copy cannot be read.";
        return false;
    }
    bool saved = false;
    bool created = false;
    if (!facts.keepInPlace) {
        saved = SaveByRename(in, facts, created, m_ErrorReason);
    }
    if (!created && facts.exists) {
        std::rewind(in);
        saved = SaveInPlace(in, facts, m_ErrorReason);
    }
    std::clearerr(in);
    return saved;
}

bool CopyTextFile(const char* destination, const char* source) {
    if (destination == nullptr || source == nullptr) {
        return false;
    }
    std::FILE* in = std::fopen(source, "rb");
    if (in == nullptr) {
        return false;
    }
    std::FILE* out = std::fopen(destination, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return false;
    }
    bool copied = CopyTextStream(in, out);
    std::fclose(in);
    copied = std::fclose(out) == 0 && copied;
    return copied;
}
