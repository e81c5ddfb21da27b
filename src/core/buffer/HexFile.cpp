// The working copy: making it, loading a user's file into it, reading its lines through a
// window kept in memory, block and record reads at cursors, and writing records to it.
#include "HexFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "HexLoadState.h"
#include "ImageScan.h"
#include "PlatformFiles.h"

namespace {

constexpr std::uint64_t ADDRESS_SPACE = 0x100000000ULL;

} // namespace

// Creates a new, empty working copy ("~vt" in the temporary folder, for the user alone), open
// for reading and writing, and gives the name it was made under. It is only ever used through
// the stream: it has no name left on POSIX, and goes with its handle on Windows.
std::FILE* HexFile::MakeWorkingFile(char (&name)[HEX_NAME_SIZE], std::string& reason) {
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
    if (mode != FILE_WRITE) {
        // A whole load in one call: the pieces of a load in steps, one after the other.
        if (!BeginLoad(name)) {
            return false;
        }
        LoadStep step = LoadStep::BUSY;
        while (step == LoadStep::BUSY) {
            step = ContinueLoad(SIZE_MAX);
        }
        return step == LoadStep::DONE;
    }
    Close();
    ResetOpenTexts();
    if (name == nullptr) {
        return false;
    }
    m_File = MakeWorkingFile(m_WorkingName, m_ErrorReason);
    if (m_File == nullptr) {
        return false;
    }
    m_FileMode = FILE_WRITE;
    m_FileOpen = 1;
    m_ByteCount = 0;
    m_OpenError[0] = '\0';
    return true;
}

void HexFile::ResetOpenTexts() {
    m_LastReadInvalid = false;
    m_ErrorLine = 0;
    m_ErrorReason.clear();
    m_Warnings.clear();
    m_CrcKnown = false;
    m_Crc = 0;
    m_NotHex = false;
    std::snprintf(m_OpenError, sizeof m_OpenError, "Could not open file.");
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
    m_Load.reset(); // a load under way is given up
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

std::uint64_t HexFile::WorkingSize() {
    if (m_File == nullptr || std::fflush(m_File) != 0) {
        return 0;
    }
    return platform::FileSize(m_File);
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
