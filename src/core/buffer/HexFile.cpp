// The working copy: making it, loading a user's file into it, reading its lines through a
// window kept in memory, block and record reads at cursors, and writing records to it.
#include "HexFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "ImageScan.h"
#include "PlatformFiles.h"
#include "TextCopy.h"

namespace {

constexpr long CACHE_SIZE = 64L * 1024;                  // window of the working copy kept for reading lines
constexpr std::size_t COPY_CHUNK = 64UL * 1024;          // bytes of the user's file taken at a time
constexpr std::size_t PENDING_LIMIT = 1UL * 1024 * 1024; // repeated bytes held before they are checked
constexpr std::uint64_t ADDRESS_SPACE = 0x100000000ULL;

// Creates a new, empty working copy ("~vt" in the temporary folder, for the user alone), open
// for reading and writing, and gives the name it was made under. It is only ever used through
// the stream: it has no name left on POSIX, and goes with its handle on Windows.
std::FILE* MakeWorkingFile(char (&name)[HEX_NAME_SIZE], std::string& reason) {
    name[0] = '\0';
    std::string path;
    const std::string folder = platform::TemporaryFolder();
    std::FILE* file = platform::CreateWorkingFile(folder, "~vt", path, reason);
    if (file == nullptr) {
        reason = "The temporary folder " + folder + " cannot be written: " + reason;
        return nullptr;
    }
    if (path.size() >= HEX_NAME_SIZE) {
        std::fclose(file);
        reason = "The temporary folder's name is too long: " + folder;
        return nullptr;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
    return file;
}

} // namespace

HexFile::HexFile() = default;

HexFile::~HexFile() {
    Close();
}

bool HexFile::ParseRecord(const char* line, HexRecord& record) {
    if (line == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(line);
    return ParseHexRecord(line, static_cast<int>(std::min<std::size_t>(length, INT_MAX)), record);
}

bool HexFile::ParseRecord(const char* line, int length, HexRecord& record) {
    return ParseHexRecord(line, length, record);
}

bool HexFile::Open(const char* name, std::uint8_t mode) {
    Close();
    m_LastReadInvalid = false;
    m_ErrorLine = 0;
    m_ErrorReason.clear();
    m_Warnings.clear();
    m_CrcKnown = false;
    m_Crc = 0;
    m_NotHex = false;
    std::snprintf(m_OpenError, sizeof m_OpenError, "Could not open file.");
    if (name == nullptr) {
        return false;
    }
    const std::uint8_t fileMode = mode == FILE_WRITE ? FILE_WRITE : FILE_READ;
    std::FILE* source = nullptr;
    if (fileMode == FILE_READ) {
        // The source first: a file that cannot be read needs no working copy.
        source = platform::OpenSourceFile(name, m_ErrorReason);
        if (source == nullptr) {
            return false;
        }
    }
    m_File = MakeWorkingFile(m_WorkingName, m_ErrorReason);
    if (m_File == nullptr) {
        if (source != nullptr) {
            std::fclose(source);
        }
        return false;
    }
    m_FileMode = fileMode;
    m_FileOpen = 1;
    m_ByteCount = 0;
    if (source != nullptr) {
        const bool loaded = LoadImage(source);
        std::fclose(source);
        if (!loaded) {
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
            return false;
        }
    }
    m_OpenError[0] = '\0';
    return true;
}

std::string HexFile::OpenFailureReason() const {
    if (!m_ErrorReason.empty()) {
        return m_ErrorReason;
    }
    if (m_NotHex) {
        return "not an Intel HEX file";
    }
    if (m_OpenError[0] != '\0' && std::strcmp(m_OpenError, "Could not open file.") != 0) {
        return m_OpenError;
    }
    return {};
}

void HexFile::Refuse(const char* format, long line) {
    std::snprintf(m_OpenError, sizeof m_OpenError, format, line);
    m_ErrorLine = line;
}

// Copies the user's file into the working copy and checks every line on the way, so that a load
// either holds the whole image or is refused naming the first line that cannot be used.
bool HexFile::LoadImage(std::FILE* source) {
    static thread_local char inBuffer[COPY_CHUNK];
    static thread_local char outBuffer[2 * COPY_CHUNK + 1];
    TextConverter converter;
    ImageScan scan;
    HexCursor cursor;
    HexRecord record;
    std::vector<char> partial; // the start of a line that runs on into the next chunk
    bool lineTooLong = false;
    bool sawEnd = false;
    long dataAfterEnd = 0;
    long ctrlZLine = 0;
    long recordAfterLine = 0; // the first line with another record after its checksum
    char firstMark = '\0';    // the file's first character other than a blank
    bool lastLineEnded = true;

    // One whole line of the copy: walks it; false when the file is refused there.
    auto takeLine = [&](const char* text, int length) {
        std::uint32_t address = 0;
        const HexStep step =
            lineTooLong ? (cursor.offset += length + 1, ++cursor.line, HexStep::INVALID)
                        : WalkLine(cursor, text, length, cursor.offset + length + 1, record, address);
        lineTooLong = false;
        if (step != HexStep::INVALID && record.recordAfter && recordAfterLine == 0) {
            recordAfterLine = cursor.line;
        }
        if (step == HexStep::INVALID) {
            const long line = cursor.line;
            if (!CheckOverlaps(scan)) {
                return false;
            }
            Refuse("Invalid record at line %ld.", line);
            // A first line that does not even begin a record: the file is no Intel HEX file.
            m_NotHex = line == 1 && firstMark != ':';
            return false;
        }
        if (step == HexStep::END) {
            sawEnd = true;
        } else if (step == HexStep::DATA) {
            if (sawEnd && dataAfterEnd == 0) {
                dataAfterEnd = cursor.line;
            }
            scan.Data(record, address, cursor.line);
            if (scan.PendingBytes() > PENDING_LIMIT && !CheckOverlaps(scan)) {
                return false;
            }
        }
        return true;
    };
    // The converted characters of one chunk, split into lines.
    auto takeText = [&](const char* text, std::size_t count) {
        const char* p = text;
        const char* end = text + count;
        for (const char* c = p; firstMark == '\0' && c < end; ++c) {
            if (*c != ' ' && *c != '\t' && *c != '\r' && *c != '\n') {
                firstMark = *c;
            }
        }
        while (p < end) {
            const char* stop =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* lineEnd = stop != nullptr ? stop : end;
            const std::size_t piece = static_cast<std::size_t>(lineEnd - p);
            if (stop != nullptr && partial.empty() && !lineTooLong &&
                piece + 1 <= static_cast<std::size_t>(CACHE_SIZE)) {
                // The usual line, whole inside the chunk: walked where it lies.
                lastLineEnded = true;
                if (!takeLine(p, static_cast<int>(piece))) {
                    return false;
                }
                p = stop + 1;
                continue;
            }
            // A line must fit the reading window with its line end, as ReadLine has it.
            if (partial.size() + piece + 1 > static_cast<std::size_t>(CACHE_SIZE)) {
                lineTooLong = true;
                partial.clear();
            } else if (!lineTooLong) {
                partial.insert(partial.end(), p, lineEnd);
            }
            if (stop == nullptr) {
                lastLineEnded = false;
                return true;
            }
            lastLineEnded = true;
            if (!takeLine(partial.data(), static_cast<int>(partial.size()))) {
                return false;
            }
            partial.clear();
            p = stop + 1;
        }
        return true;
    };

    for (;;) {
        const std::size_t got = std::fread(inBuffer, 1, sizeof inBuffer, source);
        if (got == 0 && std::ferror(source)) {
            m_ErrorReason = "The file could not be read to its end.";
            return false;
        }
        bool ended = false;
        std::size_t at = 0;
        // Text that already has CR LF line ends and no Ctrl-Z (the usual file) is copied as it is.
        const bool asItIs = got > 0 && converter.IsPlainCrLf(inBuffer, got);
        const char* text = inBuffer;
        std::size_t put = got;
        if (!asItIs) {
            put = converter.Convert(inBuffer, got, outBuffer, ended, at);
            if (got == 0 || ended) {
                put += converter.Finish(outBuffer + put);
            }
            text = outBuffer;
        }
        if (std::fwrite(text, 1, put, m_File) != put) {
            m_ErrorReason = "The working copy in the temporary folder " + platform::TemporaryFolder() +
                            " cannot be written (is it full?).";
            return false;
        }
        if (!takeText(text, put)) {
            return false;
        }
        if (ended) {
            // A Ctrl-Z ends the text; anything but blanks after it is not read.
            bool more = HoldsText(inBuffer + at, got - at);
            while (!more) {
                const std::size_t rest = std::fread(inBuffer, 1, sizeof inBuffer, source);
                if (rest == 0) {
                    break;
                }
                more = HoldsText(inBuffer, rest);
            }
            if (more) {
                ctrlZLine = cursor.line + 1;
            }
            break;
        }
        if (got == 0) {
            break;
        }
    }
    if (!lastLineEnded || lineTooLong) {
        if (!takeLine(partial.data(), static_cast<int>(partial.size()))) {
            return false;
        }
    }
    if (std::fflush(m_File) != 0) {
        m_ErrorReason = "The working copy in the temporary folder " + platform::TemporaryFolder() +
                        " cannot be written (is it full?).";
        return false;
    }
    if (!CheckOverlaps(scan)) {
        return false;
    }
    m_ByteCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(scan.ByteCount(), UINT32_MAX));
    m_CrcKnown = scan.CrcKnown();
    m_Crc = scan.Crc();
    char text[160];
    if (ctrlZLine != 0) {
        std::snprintf(text, sizeof text,
                      "Warning: a Ctrl-Z character ends the file at line %ld; what follows it is not read.",
                      ctrlZLine);
        m_Warnings.emplace_back(text);
    }
    if (recordAfterLine != 0) {
        std::snprintf(text, sizeof text,
                      "Warning: line %ld holds another record after its checksum; that record is not read.",
                      recordAfterLine);
        m_Warnings.emplace_back(text);
    }
    if (!sawEnd) {
        m_Warnings.emplace_back("Warning: the file has no end record.");
    }
    if (dataAfterEnd != 0) {
        std::snprintf(text, sizeof text,
                      "Warning: the file has an end record before its last data (data at line %ld).",
                      dataAfterEnd);
        m_Warnings.emplace_back(text);
    }
    m_Position = {};
    DropCache();
    return true;
}

// Records that repeat addresses of earlier ones: each must hold the values already there. The
// working copy is walked from its start to the last of them.
bool HexFile::CheckOverlaps(ImageScan& scan) {
    if (!scan.HasPending()) {
        return true;
    }
    if (std::fflush(m_File) != 0) {
        return false;
    }
    DropCache();
    HexCursor cursor;
    HexRecord record;
    std::uint32_t address = 0;
    while (cursor.line < scan.LastPendingLine() && ReadDataRecordAt(cursor, address, record)) {
        scan.CompareEarlier(record, address, cursor.line);
    }
    DropCache();
    // Further lines of the load are appended at the end.
    m_Writing = false;
    if (std::fseek(m_File, 0, SEEK_END) != 0) {
        return false;
    }
    if (scan.Contradiction() != 0) {
        Refuse("Overlapping record at line %ld.", scan.Contradiction());
        return false;
    }
    scan.ClearPending();
    return true;
}

bool HexFile::LoadedCrc(std::uint32_t& crc) const {
    if (m_FileOpen == 0 || m_FileMode != FILE_READ || !m_CrcKnown) {
        return false;
    }
    crc = m_Crc;
    return true;
}

bool HexFile::Close() {
    // Closing the working copy is what deletes it: it has no name of its own any more.
    if (m_File != nullptr) {
        std::fclose(m_File);
        m_File = nullptr;
    }
    m_WorkingName[0] = '\0';
    m_FileMode = 0;
    m_FileOpen = 0;
    m_ByteCount = 0;
    m_Position = {};
    m_Writing = false;
    m_LastCallWrote = false;
    m_WriteUpper = 0;
    m_LinesWritten = 0;
    m_WriteEnd = 0;
    m_EndWritten = false;
    m_CrcKnown = false;
    DropCache();
    m_Cache.clear();
    m_Cache.shrink_to_fit();
    return true;
}

void HexFile::DropCache() {
    m_CacheStart = 0;
    m_CacheLength = 0;
    m_CacheAtEnd = false;
}

bool HexFile::FillCache(long offset) {
    DropCache();
    if (m_File == nullptr) {
        return false;
    }
    if (m_Cache.size() != static_cast<std::size_t>(CACHE_SIZE)) {
        m_Cache.resize(CACHE_SIZE);
    }
    // Switching from writing to reading needs the stream positioned anew (which flushes it).
    m_Writing = false;
    if (std::fseek(m_File, offset, SEEK_SET) != 0) {
        return false;
    }
    const std::size_t got = std::fread(m_Cache.data(), 1, m_Cache.size(), m_File);
    if (std::ferror(m_File)) {
        std::clearerr(m_File);
        return false;
    }
    m_CacheStart = offset;
    m_CacheLength = static_cast<long>(got);
    m_CacheAtEnd = got < m_Cache.size();
    return true;
}

HexFile::LineResult HexFile::ReadLine(long offset, const char*& text, int& length, long& next) {
    if (m_CacheAtEnd && offset == m_CacheStart + m_CacheLength) {
        return LINE_END; // the window already reaches the end, and appending drops it
    }
    bool filled = false;
    for (;;) {
        const long inWindow = offset - m_CacheStart;
        if (m_CacheLength > 0 && inWindow >= 0 && inWindow < m_CacheLength) {
            const char* begin = m_Cache.data() + inWindow;
            const long available = m_CacheLength - inWindow;
            const char* stop =
                static_cast<const char*>(std::memchr(begin, '\n', static_cast<std::size_t>(available)));
            if (stop != nullptr) {
                text = begin;
                length = static_cast<int>(stop - begin);
                next = offset + length + 1;
                return LINE_OK;
            }
            if (m_CacheAtEnd) {
                text = begin; // the last line, without a line end
                length = static_cast<int>(available);
                next = offset + available;
                return LINE_OK;
            }
            if (filled) {
                next = offset + available; // a line longer than the whole window is no record
                return LINE_ERROR;
            }
        } else if (filled) {
            return LINE_END;
        }
        if (!FillCache(offset)) {
            return LINE_ERROR;
        }
        filled = true;
    }
}

bool HexFile::ReadInvalid(HexCursor& cursor, long line) {
    cursor.line = line;
    m_LastReadInvalid = true;
    m_ErrorLine = line;
    return false;
}

bool HexFile::ReadBlockAt(HexCursor& cursor, std::uint32_t& address, std::uint8_t* area, int& length) {
    const int capacity = std::max(length, 0);
    std::memset(area, 0xFF, static_cast<std::size_t>(capacity));
    length = 0;
    m_LastReadInvalid = false;
    if (m_File == nullptr) {
        return false;
    }
    HexCursor at = cursor;
    HexCursor resume;
    HexRecord record;
    bool anyRecord = false;
    bool open = false;
    std::uint32_t start = 0;
    std::uint32_t previousRow = 0;
    std::uint32_t blockLength = 0;
    for (;;) {
        const char* text = nullptr;
        int lineLength = 0;
        long next = 0;
        const LineResult result = ReadLine(at.offset, text, lineLength, next);
        if (result == LINE_END) {
            break;
        }
        const HexCursor before = at;
        std::uint32_t a = 0;
        const HexStep step =
            result == LINE_ERROR ? HexStep::INVALID : WalkLine(at, text, lineLength, next, record, a);
        if (step == HexStep::INVALID) {
            // The block being built is dropped; the position stays after the bad line.
            cursor = at;
            cursor.offset = result == LINE_ERROR ? before.offset : next;
            return ReadInvalid(cursor, before.line + 1);
        }
        if (step == HexStep::END) {
            anyRecord = true;
            if (open) {
                break; // the end record closes the block it ends
            }
            continue;
        }
        if (step == HexStep::OTHER) {
            anyRecord = anyRecord || !IsBlankLine(text, lineLength);
            continue;
        }
        anyRecord = true;
        if (!open) {
            start = a;
            std::memcpy(area, record.data, record.length);
            blockLength = record.length;
            previousRow = a & ~0xFu;
            resume = at;
            open = true;
            continue;
        }
        const std::uint64_t end = static_cast<std::uint64_t>(a - start) + record.length;
        if (a >= start && end <= static_cast<std::uint64_t>(capacity) && a - previousRow <= 32) {
            std::memcpy(area + (a - start), record.data, record.length);
            // A record placed before the end of an earlier one must not shorten the block.
            blockLength = std::max(blockLength, static_cast<std::uint32_t>(end));
            previousRow = a & ~0xFu;
            resume = at;
            continue;
        }
        // Not part of this block: the next call reads it again, with any base records since.
        cursor = resume;
        address = start;
        length = static_cast<int>(blockLength);
        return true;
    }
    cursor = at;
    address = start;
    length = static_cast<int>(blockLength);
    return open || anyRecord;
}

bool HexFile::ReadDataRecordAt(HexCursor& cursor, std::uint32_t& address, HexRecord& record) {
    m_LastReadInvalid = false;
    if (m_File == nullptr) {
        return false;
    }
    for (;;) {
        const char* text = nullptr;
        int lineLength = 0;
        long next = 0;
        const LineResult result = ReadLine(cursor.offset, text, lineLength, next);
        if (result == LINE_END) {
            return false;
        }
        const HexCursor before = cursor;
        const HexStep step = result == LINE_ERROR ? HexStep::INVALID
                                                  : WalkLine(cursor, text, lineLength, next, record, address);
        if (step == HexStep::INVALID) {
            cursor.offset = result == LINE_ERROR ? before.offset : next;
            return ReadInvalid(cursor, before.line + 1);
        }
        if (step == HexStep::DATA) {
            return true;
        }
    }
}

bool HexFile::ReadBlock(std::uint32_t& address, std::uint8_t* area, int& length) {
    m_LastCallWrote = false;
    return ReadBlockAt(m_Position, address, area, length);
}

bool HexFile::ReadBlockNumber(int n, std::uint32_t& address, std::uint8_t* area, int& length) {
    m_LastCallWrote = false;
    m_LastReadInvalid = false;
    m_Position = {};
    // Start from what is on disk now, not from a window read before the last change.
    DropCache();
    const int capacity = length;
    for (int i = 0; i <= n; ++i) {
        length = capacity;
        if (!ReadBlock(address, area, length)) {
            return false;
        }
    }
    return true;
}

HexCursor HexFile::Tell() {
    if (m_LastCallWrote && m_File != nullptr) {
        HexCursor end;
        end.offset = m_WriteEnd;
        end.base = static_cast<std::uint32_t>(m_WriteUpper) << 16;
        end.line = m_LinesWritten;
        return end;
    }
    return m_Position;
}

bool HexFile::PrepareWrite() {
    if (m_FileMode != FILE_WRITE || m_File == nullptr) {
        return false;
    }
    DropCache(); // the window would miss the lines about to be appended
    if (!m_Writing) {
        if (std::fseek(m_File, 0, SEEK_END) != 0) {
            return false;
        }
        m_Writing = true;
    }
    m_LastCallWrote = true;
    return true;
}

bool HexFile::WriteLine(const char* text, int length) {
    if (std::fwrite(text, 1, static_cast<std::size_t>(length), m_File) != static_cast<std::size_t>(length)) {
        return false;
    }
    ++m_LinesWritten;
    m_WriteEnd += length;
    return true;
}

bool HexFile::WriteData(std::uint32_t address, const std::uint8_t* bytes, int count) {
    if (count < 0 || (count > 0 && bytes == nullptr) || !PrepareWrite()) {
        return false;
    }
    if (count == 0) {
        m_EndWritten = WriteLine(HEX_END_LINE, HEX_END_LINE_LENGTH);
        return m_EndWritten;
    }
    m_EndWritten = false;
    if (static_cast<std::uint64_t>(address) + static_cast<std::uint64_t>(count) > ADDRESS_SPACE) {
        return false; // the bytes would run past the 32-bit address space
    }
    char line[HEX_LINE_MAX];
    for (int offset = 0; offset < count; offset += 16) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(offset);
        const auto upper = static_cast<std::uint16_t>(a >> 16);
        if (upper != m_WriteUpper) {
            if (!WriteLine(line, FormatLinearRecord(line, upper))) {
                return false;
            }
            m_WriteUpper = upper;
        }
        const int chunk = std::min(16, count - offset);
        if (!WriteLine(line, FormatDataRecord(line, static_cast<std::uint16_t>(a), bytes + offset, chunk))) {
            return false;
        }
    }
    m_ByteCount += static_cast<std::uint32_t>(count);
    return true;
}

bool HexFile::EndImage() {
    if (m_File == nullptr || m_FileMode != FILE_WRITE || m_EndWritten) {
        return true;
    }
    return WriteData(0, nullptr, 0) && Flush();
}

bool HexFile::Flush() {
    if (m_File == nullptr || m_FileMode != FILE_WRITE) {
        return true;
    }
    return std::fflush(m_File) == 0;
}

bool MakeWorkingFileName(char (&name)[HEX_NAME_SIZE]) {
    // A named, empty file for a caller that needs a name: the caller owns it and deletes it.
    name[0] = '\0';
    std::string path;
    std::string reason;
    std::FILE* file = platform::CreateUniqueFile(platform::TemporaryFolder(), "~vt", path, reason);
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    if (path.size() >= HEX_NAME_SIZE) {
        platform::RemoveFile(path);
        return false;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
    return true;
}
