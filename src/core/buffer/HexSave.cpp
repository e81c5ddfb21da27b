// Saving the working copy over a user's file, and the plain text copy.
#include <filesystem>
#include <string>
#include <system_error>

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

// path joined to the folder FolderOf gives, or to "." (then the bare name).
std::string InFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder == ".") {
        return name;
    }
    const char last = folder.back();
    return last == '/' || last == '\\' || last == ':' ? folder + name : folder + "/" + name;
}

// The name a kept image gets: the destination's, without its extension, and "-unsaved".
std::string KeptStem(const std::string& destination) {
    const std::string folder = platform::FolderOf(destination);
    std::string base = folder == "." ? destination : destination.substr(folder.size());
    const std::size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        base.erase(dot);
    }
    return (base.empty() ? std::string("board") : base) + "-unsaved";
}

} // namespace

const char* const TEXT_READ_ONLY = "It is read-only.";

bool HexFile::SaveAside(const char* destination, std::string& keptAs) {
    keptAs.clear();
    if (m_FileOpen == 0 || m_File == nullptr || std::fflush(m_File) != 0) {
        return false;
    }
    const std::string wanted = destination != nullptr ? destination : "";
    const std::string stem = KeptStem(wanted);
    const std::string folders[] = {wanted.empty() ? std::string(".") : platform::FolderOf(wanted), ".",
                                   platform::TemporaryFolder()};
    constexpr int NAMES_TRIED = 100;
    for (const std::string& folder : folders) {
        for (int n = 1; n <= NAMES_TRIED; ++n) {
            const std::string name =
                InFolder(folder, stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".hex");
            bool exists = false;
            std::string reason;
            std::FILE* out = platform::CreateNewFile(name, exists, reason);
            if (out == nullptr) {
                if (exists) {
                    continue; // never over a file that is there
                }
                break; // this folder takes no file: the next one
            }
            DropCache();
            m_Writing = false;
            bool kept = std::fseek(m_File, 0, SEEK_SET) == 0 && CopyTextStream(m_File, out);
            kept = platform::SyncAndClose(out) && kept;
            std::clearerr(m_File);
            if (kept) {
                // Named so that it can be found from anywhere, also when it went to the
                // current folder.
                std::error_code error;
                const std::filesystem::path absolute = std::filesystem::absolute(name, error);
                keptAs = error ? name : absolute.string();
                return true;
            }
            platform::RemoveFile(name);
            break;
        }
    }
    return false;
}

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
    // A file that no one may write is not replaced: its owner made it so.
    if (facts.exists && facts.readOnly) {
        m_ErrorReason = TEXT_READ_ONLY;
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
