// The image of a run over several boards, read once.
#include "ImageSnapshot.h"

#include <cstdio>

#include "HexFile.h"
#include "HexImage.h"
#include "InfoCommand.h"
#include "PlatformFiles.h"

ImageSnapshot::~ImageSnapshot() {
    Drop();
}

void ImageSnapshot::Drop() {
    // An empty path means no copy is held, so the destructor does nothing after an earlier Drop.
    if (!m_Path.empty()) {
        platform::RemoveFile(m_Path);
        m_Path.clear();
    }
}

bool ImageSnapshot::Take(const std::string& userFile) {
    m_Name = userFile;
    std::string reason;
    std::FILE* source = platform::OpenSourceFile(userFile.c_str(), reason);
    if (source == nullptr) {
        std::fprintf(stderr, "Could not open file.\n%s: %s\n", userFile.c_str(), reason.c_str());
        return false;
    }
    std::string path;
    std::FILE* copy = platform::CreateUniqueFile(platform::TemporaryFolder(), "~vtimage", path, reason);
    if (copy == nullptr) {
        std::fclose(source);
        std::fprintf(stderr, "Could not open file.\n%s: the temporary folder: %s\n", userFile.c_str(),
                     reason.c_str());
        return false;
    }
    // From here the object owns the copy: a failed return below leaves it for Drop or the
    // destructor to delete.
    m_Path = path;
    std::vector<char> piece(std::size_t{64} * 1024);
    bool copied = true;
    for (;;) {
        const std::size_t got = std::fread(piece.data(), 1, piece.size(), source);
        if (got > 0 && std::fwrite(piece.data(), 1, got, copy) != got) {
            copied = false;
            break;
        }
        // A short read is the end of the file or a read error, and ferror tells which. A file of
        // 150000 bytes comes as 65536, 65536 and 18928; one of exactly 65536 needs a second read,
        // of 0 bytes, to end.
        if (got < piece.size()) {
            copied = std::ferror(source) == 0;
            break;
        }
    }
    std::fclose(source);
    // fclose stands first in the condition so that the copy is closed after a failed loop too, and
    // buffered bytes that cannot be written at the close count as a failure.
    if (std::fclose(copy) != 0 || !copied) {
        std::fprintf(stderr, "Could not open file.\n%s: the copy for the boards could not be written\n",
                     userFile.c_str());
        return false;
    }
    HexFile file;
    if (!file.Open(m_Path.c_str(), FILE_READ)) {
        PrintLoadError(file, userFile.c_str());
        return false;
    }
    PrintLoadWarnings(file.LoadWarnings());
    HexImageSummary summary;
    if (!SummariseImage(file, summary)) {
        std::fprintf(stderr, "Invalid record at line %ld.\n", file.ErrorLine());
        return false;
    }
    m_ByteCount = file.ByteCount();
    m_Crc32 = summary.crc32;
    return true;
}
