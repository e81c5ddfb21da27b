// Loading a user's file into the working copy, in pieces: each piece of the file is copied to
// the working copy (as text: CR LF line ends, a Ctrl-Z ends it) and every line of it checked on
// the way, so that a load either holds the whole image or is refused naming the first line that
// cannot be used, and a front end can stay live between two pieces of a large file.
#include <algorithm>
#include <climits>
#include <cstring>

#include "HexFile.h"
#include "HexLoadState.h"
#include "PlatformFiles.h"

namespace {

constexpr std::size_t COPY_CHUNK = 64UL * 1024;          // bytes of the user's file taken at a time
constexpr std::size_t PENDING_LIMIT = 1UL * 1024 * 1024; // repeated bytes held before they are checked

} // namespace

bool HexFile::BeginLoad(const char* name) {
    Close();
    ResetOpenTexts();
    m_LoadDone = 0;
    m_LoadSize = 0;
    if (name == nullptr) {
        return false;
    }
    // The source first: a file that cannot be read needs no working copy.
    std::FILE* source = platform::OpenSourceFile(name, m_ErrorReason);
    if (source == nullptr) {
        return false;
    }
    m_File = MakeWorkingFile(m_WorkingName, m_ErrorReason);
    if (m_File == nullptr) {
        std::fclose(source);
        return false;
    }
    m_Load = std::make_unique<LoadState>();
    m_Load->source = source;
    m_LoadSize = platform::FileSize(source);
    return true;
}

HexFile::LoadStep HexFile::ContinueLoad(std::size_t bytes) {
    if (m_Load == nullptr) {
        return m_FileOpen != 0 ? LoadStep::DONE : LoadStep::FAILED;
    }
    const LoadStep step = LoadPiece(std::max<std::size_t>(bytes, 1));
    if (step == LoadStep::FAILED) {
        return FailLoad();
    }
    if (step == LoadStep::DONE) {
        if (!FinishLoad()) {
            return FailLoad();
        }
        m_Load.reset();
    }
    return step;
}

// Closes the working file, keeping the texts that say why the load failed.
HexFile::LoadStep HexFile::FailLoad() {
    const std::string reason = m_ErrorReason;
    char text[sizeof m_OpenError];
    std::memcpy(text, m_OpenError, sizeof text);
    const long line = m_ErrorLine;
    const bool notHex = m_NotHex;
    Close();
    std::memcpy(m_OpenError, text, sizeof text);
    m_ErrorReason = reason;
    m_ErrorLine = line;
    m_NotHex = notHex;
    return LoadStep::FAILED;
}

// One whole line of the copy: walks it; false when the file is refused there.
bool HexFile::LoadLine(const char* text, int length) {
    LoadState& load = *m_Load;
    HexCursor& cursor = load.cursor;
    std::uint32_t address = 0;
    HexStep step = HexStep::INVALID;
    if (load.lineTooLong) {
        cursor.offset += length + 1;
        ++cursor.line;
    } else {
        step = WalkLine(cursor, text, length, cursor.offset + length + 1, load.record, address);
    }
    load.lineTooLong = false;
    if (step != HexStep::INVALID && load.record.recordAfter && load.recordAfterLine == 0) {
        load.recordAfterLine = cursor.line;
    }
    if (step == HexStep::INVALID) {
        const long line = cursor.line;
        if (!CheckOverlaps(load.scan)) {
            return false;
        }
        Refuse("Invalid record at line %ld.", line);
        // A first line that holds text but does not begin a record: no Intel HEX file.
        m_NotHex = line == 1 && load.firstMark != '\0' && load.firstMark != ':';
        return false;
    }
    if (step == HexStep::END) {
        load.sawEnd = true;
    } else if (step == HexStep::DATA) {
        if (load.sawEnd && load.dataAfterEnd == 0) {
            load.dataAfterEnd = cursor.line;
        }
        load.scan.Data(load.record, address, cursor.line);
        if (load.scan.PendingBytes() > PENDING_LIMIT && !CheckOverlaps(load.scan)) {
            return false;
        }
    }
    return true;
}

// The converted characters of one piece, split into lines.
bool HexFile::LoadText(const char* text, std::size_t count) {
    LoadState& load = *m_Load;
    const char* p = text;
    const char* end = text + count;
    // The first line's first character other than a blank, whatever pieces it comes in.
    for (const char* c = p; !load.firstLineSeen && c < end; ++c) {
        if (*c == '\n') {
            load.firstLineSeen = true;
        } else if (load.firstMark == '\0' && *c != ' ' && *c != '\t' && *c != '\r') {
            load.firstMark = *c;
        }
    }
    while (p < end) {
        const char* stop = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        const char* lineEnd = stop != nullptr ? stop : end;
        const std::size_t piece = static_cast<std::size_t>(lineEnd - p);
        if (stop != nullptr && load.partial.empty() && !load.lineTooLong &&
            piece + 1 <= static_cast<std::size_t>(CACHE_SIZE)) {
            // The usual line, whole inside the piece: walked where it lies.
            load.lastLineEnded = true;
            if (!LoadLine(p, static_cast<int>(piece))) {
                return false;
            }
            p = stop + 1;
            continue;
        }
        // A line must fit the reading window with its line end, as ReadLine has it.
        if (load.partial.size() + piece + 1 > static_cast<std::size_t>(CACHE_SIZE)) {
            load.lineTooLong = true;
            load.partial.clear();
        } else if (!load.lineTooLong) {
            load.partial.insert(load.partial.end(), p, lineEnd);
        }
        if (stop == nullptr) {
            load.lastLineEnded = false;
            return true;
        }
        load.lastLineEnded = true;
        if (!LoadLine(load.partial.data(), static_cast<int>(load.partial.size()))) {
            return false;
        }
        load.partial.clear();
        p = stop + 1;
    }
    return true;
}

// Takes the next piece of the file, of at most `bytes` (and COPY_CHUNK): DONE once the file has
// been read to its end.
HexFile::LoadStep HexFile::LoadPiece(std::size_t bytes) {
    static thread_local char inBuffer[COPY_CHUNK];
    static thread_local char outBuffer[2 * COPY_CHUNK + 1];
    LoadState& load = *m_Load;
    const std::size_t wanted = std::min(bytes, COPY_CHUNK);
    const std::size_t got = std::fread(inBuffer, 1, wanted, load.source);
    if (got == 0 && std::ferror(load.source)) {
        m_ErrorReason = "The file could not be read to its end.";
        return LoadStep::FAILED;
    }
    m_LoadDone += got;
    // A piece that comes short at the end of the file is its last: no call needed to learn that.
    const bool atEnd = got == 0 || (got < wanted && std::feof(load.source) != 0);
    if (load.afterCtrlZ) {
        // A Ctrl-Z ended the text; anything but blanks after it is not read, but told.
        if (HoldsText(inBuffer, got)) {
            load.ctrlZLine = load.cursor.line + 1;
            return LoadStep::DONE;
        }
        return atEnd ? LoadStep::DONE : LoadStep::BUSY;
    }
    bool ended = false;
    std::size_t at = 0;
    // Text that already has CR LF line ends and no Ctrl-Z (the usual file) is copied as it is.
    const bool asItIs = got > 0 && !atEnd && load.converter.IsPlainCrLf(inBuffer, got);
    const char* text = inBuffer;
    std::size_t put = got;
    if (!asItIs) {
        put = load.converter.Convert(inBuffer, got, outBuffer, ended, at);
        if (atEnd || ended) {
            put += load.converter.Finish(outBuffer + put);
        }
        text = outBuffer;
    }
    if (std::fwrite(text, 1, put, m_File) != put) {
        m_ErrorReason = "The working copy in the temporary folder " + platform::TemporaryFolder() +
                        " cannot be written (is it full?).";
        return LoadStep::FAILED;
    }
    if (!LoadText(text, put)) {
        return LoadStep::FAILED;
    }
    if (ended) {
        load.afterCtrlZ = true;
        if (HoldsText(inBuffer + at, got - at)) {
            load.ctrlZLine = load.cursor.line + 1;
            return LoadStep::DONE;
        }
        return atEnd ? LoadStep::DONE : LoadStep::BUSY;
    }
    return atEnd ? LoadStep::DONE : LoadStep::BUSY;
}

// The end of the file: its last line, the overlaps still to check, the count and the warnings.
bool HexFile::FinishLoad() {
    LoadState& load = *m_Load;
    if (!load.lastLineEnded || load.lineTooLong) {
        if (!LoadLine(load.partial.data(), static_cast<int>(load.partial.size()))) {
            return false;
        }
    }
    if (std::fflush(m_File) != 0) {
        m_ErrorReason = "The working copy in the temporary folder " + platform::TemporaryFolder() +
                        " cannot be written (is it full?).";
        return false;
    }
    if (!CheckOverlaps(load.scan)) {
        return false;
    }
    m_ByteCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(load.scan.ByteCount(), UINT32_MAX));
    m_CrcKnown = load.scan.CrcKnown();
    m_Crc = load.scan.Crc();
    char text[160];
    if (load.ctrlZLine != 0) {
        std::snprintf(text, sizeof text,
                      "Warning: a Ctrl-Z character ends the file at line %ld; what follows it is not read.",
                      load.ctrlZLine);
        m_Warnings.emplace_back(text);
    }
    if (load.recordAfterLine != 0) {
        std::snprintf(text, sizeof text,
                      "Warning: line %ld holds another record after its checksum; that record is not read.",
                      load.recordAfterLine);
        m_Warnings.emplace_back(text);
    }
    if (!load.sawEnd) {
        m_Warnings.emplace_back("Warning: the file has no end record.");
    }
    if (load.dataAfterEnd != 0) {
        std::snprintf(text, sizeof text,
                      "Warning: the file has an end record before its last data (data at line %ld).",
                      load.dataAfterEnd);
        m_Warnings.emplace_back(text);
    }
    m_Position = {};
    DropCache();
    m_FileMode = FILE_READ;
    m_FileOpen = 1;
    m_OpenError[0] = '\0';
    return true;
}
