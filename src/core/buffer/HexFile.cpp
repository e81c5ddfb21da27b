#include "HexFile.h"

#include "PlatformFiles.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long CACHE_SIZE = 64 * 1024; // window of the working copy kept for reading lines
constexpr int COPY_CHUNK = 64 * 1024;  // bytes copied at a time between text files
constexpr char CTRL_Z = 0x1A;          // ends a text file
constexpr std::uint64_t ADDRESS_SPACE = 0x100000000ULL;

// Hexadecimal digit values; 0xFF marks a character that is not a digit.
struct HexDigits {
    std::uint8_t value[256];
    constexpr HexDigits() : value() {
        for (int i = 0; i < 256; ++i) {
            value[i] = 0xFF;
        }
        for (int i = 0; i < 10; ++i) {
            value['0' + i] = static_cast<std::uint8_t>(i);
        }
        for (int i = 0; i < 6; ++i) {
            value['A' + i] = static_cast<std::uint8_t>(10 + i);
            value['a' + i] = static_cast<std::uint8_t>(10 + i);
        }
    }
};
constexpr HexDigits HEX_DIGITS;
constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";

// Two digits from p as one byte; false when either is not a hexadecimal digit.
inline bool TakeByte(const char* p, std::uint8_t& byte) {
    const std::uint8_t high = HEX_DIGITS.value[static_cast<unsigned char>(p[0])];
    const std::uint8_t low = HEX_DIGITS.value[static_cast<unsigned char>(p[1])];
    if ((high | low) & 0xF0) {
        return false;
    }
    byte = static_cast<std::uint8_t>(high << 4 | low);
    return true;
}

inline char* PutByte(char* p, std::uint8_t byte) {
    p[0] = UPPER_DIGITS[byte >> 4];
    p[1] = UPPER_DIGITS[byte & 0x0F];
    return p + 2;
}

// The data length that each record type other than 00 must carry.
int RequiredLength(std::uint8_t type) {
    switch (type) {
    case 1:
        return 0;
    case 2:
    case 4:
        return 2;
    case 3:
    case 5:
        return 4;
    default:
        return -1;
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Copies a text stream as the working copy's text mode has it: the copy ends at a Ctrl-Z, and
// every line end is written as CR LF (an LF not after a CR gains its CR).
bool CopyTextStream(std::FILE* in, std::FILE* out) {
    static thread_local char inBuffer[COPY_CHUNK];
    static thread_local char outBuffer[2 * COPY_CHUNK];
    char previous = 0;
    for (;;) {
        const std::size_t got = std::fread(inBuffer, 1, sizeof inBuffer, in);
        if (got == 0) {
            return !std::ferror(in);
        }
        std::size_t put = 0;
        bool ended = false;
        for (std::size_t i = 0; i < got; ++i) {
            const char c = inBuffer[i];
            if (c == CTRL_Z) {
                ended = true;
                break;
            }
            if (c == '\n' && previous != '\r') {
                outBuffer[put++] = '\r';
            }
            outBuffer[put++] = c;
            previous = c;
        }
        if (std::fwrite(outBuffer, 1, put, out) != put) {
            return false;
        }
        if (ended) {
            return true;
        }
    }
}

// Creates a new, empty working copy ("~vt" in the temporary folder, for the user alone), open
// for reading and writing, and gives its name.
std::FILE* MakeWorkingFile(char (&name)[HEX_NAME_SIZE]) {
    name[0] = '\0';
    std::string path;
    std::string reason;
    std::FILE* file = platform::CreateUniqueFile(platform::TemporaryFolder(), "~vt", path, reason);
    if (file == nullptr) {
        return nullptr;
    }
    if (path.size() >= HEX_NAME_SIZE) {
        std::fclose(file);
        platform::RemoveFile(path);
        return nullptr;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
    return file;
}

// Byte ranges of the image seen so far, merged where they touch, to find records that overlap.
class AddressRanges {
public:
    // False when [start, start + length) overlaps a range already added.
    bool Add(std::uint64_t start, std::uint64_t length) {
        const std::uint64_t end = start + length;
        if (m_Last != m_Ranges.end() && m_Last->second == start) {
            auto next = std::next(m_Last);
            if (next != m_Ranges.end() && next->first < end) {
                return false;
            }
            m_Last->second = end;
            MergeNext(m_Last);
            return true;
        }
        auto next = m_Ranges.upper_bound(start);
        if (next != m_Ranges.end() && next->first < end) {
            return false;
        }
        if (next != m_Ranges.begin()) {
            auto previous = std::prev(next);
            if (previous->second > start) {
                return false;
            }
            if (previous->second == start) {
                previous->second = end;
                m_Last = previous;
                MergeNext(m_Last);
                return true;
            }
        }
        m_Last = m_Ranges.emplace_hint(next, start, end);
        MergeNext(m_Last);
        return true;
    }

private:
    void MergeNext(std::map<std::uint64_t, std::uint64_t>::iterator range) {
        auto next = std::next(range);
        if (next != m_Ranges.end() && next->first == range->second) {
            range->second = next->second;
            m_Ranges.erase(next);
        }
    }
    std::map<std::uint64_t, std::uint64_t> m_Ranges;
    std::map<std::uint64_t, std::uint64_t>::iterator m_Last = m_Ranges.end();
};

} // namespace

HexFile::HexFile() = default;

HexFile::~HexFile() {
    Close();
}

bool HexFile::Open(const char* name, std::uint8_t mode) {
    Close();
    m_LastReadInvalid = false;
    m_ErrorLine = 0;
    std::snprintf(m_OpenError, sizeof m_OpenError, "Could not open file.");
    if (name == nullptr) {
        return false;
    }
    m_File = MakeWorkingFile(m_WorkingName);
    if (m_File == nullptr) {
        return false;
    }
    m_FileMode = mode == FILE_WRITE ? FILE_WRITE : FILE_READ;
    if (m_FileMode == FILE_READ) {
        std::FILE* source = std::fopen(name, "rb");
        bool copied = false;
        struct stat info {};
        if (source != nullptr && (fstat(fileno(source), &info) != 0 || S_ISCHR(info.st_mode) ||
                                  S_ISBLK(info.st_mode) || S_ISDIR(info.st_mode))) {
            std::fclose(source); // a device would be copied without end
            source = nullptr;
        }
        if (source != nullptr) {
            copied = CopyTextStream(source, m_File) && std::fflush(m_File) == 0;
            std::fclose(source);
        }
        if (!copied) {
            Close();
            return false;
        }
    }
    m_FileOpen = 1;
    m_ByteCount = 0;
    if (m_FileMode == FILE_READ && !ScanImage()) {
        char text[sizeof m_OpenError];
        std::memcpy(text, m_OpenError, sizeof text);
        Close();
        std::memcpy(m_OpenError, text, sizeof text);
        return false;
    }
    m_OpenError[0] = '\0';
    return true;
}

// Checks every line of the image and counts its data bytes, so that a load either holds the
// whole image or is refused naming the first line that cannot be used.
bool HexFile::ScanImage() {
    AddressRanges ranges;
    HexRecord record;
    std::uint32_t base = 0;
    bool segmented = false;
    long offset = 0;
    long line = 0;
    std::uint64_t count = 0;
    for (;;) {
        const char* text = nullptr;
        int length = 0;
        long next = 0;
        const LineResult result = ReadLine(offset, text, length, next);
        if (result == LINE_END) {
            break;
        }
        ++line;
        if (result == LINE_ERROR || !ParseRecord(text, length, record)) {
            std::snprintf(m_OpenError, sizeof m_OpenError, "Invalid record at line %ld.", line);
            m_ErrorLine = line;
            return false;
        }
        offset = next;
        if (record.type == 1) {
            break;
        }
        if (record.type == 2 || record.type == 4) {
            segmented = record.type == 2;
            base = segmented ? static_cast<std::uint32_t>(record.extendedAddress) << 4
                             : static_cast<std::uint32_t>(record.extendedAddress) << 16;
            continue;
        }
        if (record.type != 0 || record.length == 0) {
            continue;
        }
        const std::uint64_t start = static_cast<std::uint64_t>(base) + record.address;
        const bool pastSegment = segmented && record.address + record.length > 0x10000;
        if (pastSegment || start + record.length > ADDRESS_SPACE) {
            std::snprintf(m_OpenError, sizeof m_OpenError, "Invalid record at line %ld.", line);
            m_ErrorLine = line;
            return false;
        }
        if (!ranges.Add(start, record.length)) {
            std::snprintf(m_OpenError, sizeof m_OpenError, "Overlapping record at line %ld.", line);
            m_ErrorLine = line;
            return false;
        }
        count += record.length;
    }
    m_ByteCount = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
    m_Position = {};
    return true;
}

bool HexFile::Close() {
    if (m_File != nullptr) {
        std::fclose(m_File);
        m_File = nullptr;
    }
    if (m_WorkingName[0] != '\0') {
        unlink(m_WorkingName);
        m_WorkingName[0] = '\0';
    }
    m_FileMode = 0;
    m_FileOpen = 0;
    m_ByteCount = 0;
    m_Position = {};
    m_Writing = false;
    m_LastCallWrote = false;
    m_WriteUpper = 0;
    m_LinesWritten = 0;
    m_WriteEnd = 0;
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

bool HexFile::ParseRecord(const char* line, HexRecord& record) {
    if (line == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(line);
    return ParseRecord(line, static_cast<int>(std::min<std::size_t>(length, INT_MAX)), record);
}

// One record from the characters of one line: colon (after any CR or LF), length, address,
// type, data and checksum, every field in hexadecimal digits, nothing but blanks after it.
bool HexFile::ParseRecord(const char* line, int length, HexRecord& record) {
    if (line == nullptr || length < 0) {
        return false;
    }
    const char* p = line;
    const char* end = line + length;
    while (p < end && (*p == '\r' || *p == '\n')) {
        ++p;
    }
    if (p == end || *p != ':') {
        return false;
    }
    ++p;
    if (end - p < 10) {
        return false;
    }
    std::uint8_t count = 0, addressHigh = 0, addressLow = 0, type = 0;
    if (!TakeByte(p, count) || !TakeByte(p + 2, addressHigh) || !TakeByte(p + 4, addressLow) ||
        !TakeByte(p + 6, type)) {
        return false;
    }
    p += 8;
    if (end - p < 2 * count + 2) {
        return false;
    }
    std::uint8_t sum = static_cast<std::uint8_t>(count + addressHigh + addressLow + type);
    for (int i = 0; i < count; ++i, p += 2) {
        if (!TakeByte(p, record.data[i])) {
            return false;
        }
        sum = static_cast<std::uint8_t>(sum + record.data[i]);
    }
    std::uint8_t checksum = 0;
    if (!TakeByte(p, checksum)) {
        return false;
    }
    p += 2;
    if (static_cast<std::uint8_t>(sum + checksum) != 0) {
        return false;
    }
    for (; p < end; ++p) {
        if (!IsBlank(*p)) {
            return false;
        }
    }
    if (type != 0 && RequiredLength(type) != count) {
        return false; // unknown type, or a length its type does not allow
    }
    record.length = count;
    record.address = static_cast<std::uint16_t>(addressHigh << 8 | addressLow);
    record.type = type;
    record.extendedAddress =
        (type == 2 || type == 4) ? static_cast<std::uint16_t>(record.data[0] << 8 | record.data[1]) : 0;
    return true;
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
    if (m_File == nullptr || cursor.ended) {
        return false;
    }
    HexCursor at = cursor;
    HexCursor resume;
    HexRecord record;
    bool anyLine = false;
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
        if (result == LINE_ERROR || !ParseRecord(text, lineLength, record)) {
            // The block being built is dropped; the position stays after the bad line.
            cursor = at;
            cursor.offset = result == LINE_ERROR ? at.offset : next;
            return ReadInvalid(cursor, at.line + 1);
        }
        anyLine = true;
        at.offset = next;
        ++at.line;
        if (record.type == 1) {
            at.ended = true;
            cursor = at;
            address = start;
            length = static_cast<int>(blockLength);
            return true;
        }
        if (record.type == 2) {
            at.base = static_cast<std::uint32_t>(record.extendedAddress) << 4;
            continue;
        }
        if (record.type == 4) {
            at.base = static_cast<std::uint32_t>(record.extendedAddress) << 16;
            continue;
        }
        if (record.type != 0 || record.length == 0) {
            continue; // start addresses, and data records without data
        }
        const std::uint32_t a = at.base + record.address;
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
    return open || anyLine;
}

bool HexFile::ReadDataRecordAt(HexCursor& cursor, std::uint32_t& address, HexRecord& record) {
    m_LastReadInvalid = false;
    if (m_File == nullptr) {
        return false;
    }
    while (!cursor.ended) {
        const char* text = nullptr;
        int lineLength = 0;
        long next = 0;
        const LineResult result = ReadLine(cursor.offset, text, lineLength, next);
        if (result == LINE_END) {
            return false;
        }
        if (result == LINE_ERROR || !ParseRecord(text, lineLength, record)) {
            if (result != LINE_ERROR) {
                cursor.offset = next;
            }
            return ReadInvalid(cursor, cursor.line + 1);
        }
        cursor.offset = next;
        ++cursor.line;
        switch (record.type) {
        case 0:
            if (record.length > 0) {
                address = cursor.base + record.address;
                return true;
            }
            break;
        case 1:
            cursor.ended = true;
            break;
        case 2:
            cursor.base = static_cast<std::uint32_t>(record.extendedAddress) << 4;
            break;
        case 4:
            cursor.base = static_cast<std::uint32_t>(record.extendedAddress) << 16;
            break;
        default:
            break;
        }
    }
    return false;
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
        return WriteLine(":00000001FF\r\n", 13);
    }
    if (static_cast<std::uint64_t>(address) + static_cast<std::uint64_t>(count) > ADDRESS_SPACE) {
        return false; // the bytes would run past the 32-bit address space
    }
    char line[64];
    for (int offset = 0; offset < count; offset += 16) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(offset);
        const std::uint16_t upper = static_cast<std::uint16_t>(a >> 16);
        if (upper != m_WriteUpper) {
            const std::uint8_t high = static_cast<std::uint8_t>(upper >> 8);
            const std::uint8_t low = static_cast<std::uint8_t>(upper);
            char* p = line;
            std::memcpy(p, ":02000004", 9);
            p = PutByte(PutByte(PutByte(p + 9, high), low), static_cast<std::uint8_t>(-(high + low + 6)));
            *p++ = '\r';
            *p++ = '\n';
            if (!WriteLine(line, static_cast<int>(p - line))) {
                return false;
            }
            m_WriteUpper = upper;
        }
        const int chunk = std::min(16, count - offset);
        const std::uint8_t high = static_cast<std::uint8_t>(a >> 8);
        const std::uint8_t low = static_cast<std::uint8_t>(a);
        std::uint8_t sum = static_cast<std::uint8_t>(chunk + high + low);
        char* p = line;
        *p++ = ':';
        p = PutByte(PutByte(PutByte(PutByte(p, static_cast<std::uint8_t>(chunk)), high), low), 0);
        for (int i = 0; i < chunk; ++i) {
            p = PutByte(p, bytes[offset + i]);
            sum = static_cast<std::uint8_t>(sum + bytes[offset + i]);
        }
        p = PutByte(p, static_cast<std::uint8_t>(-sum));
        *p++ = '\r';
        *p++ = '\n';
        if (!WriteLine(line, static_cast<int>(p - line))) {
            return false;
        }
    }
    m_ByteCount += static_cast<std::uint32_t>(count);
    return true;
}

bool HexFile::Flush() {
    if (m_File == nullptr || m_FileMode != FILE_WRITE) {
        return true;
    }
    return std::fflush(m_File) == 0;
}

bool HexFile::Save(const char* destination) {
    if (m_FileOpen == 0 || m_File == nullptr || destination == nullptr || destination[0] == '\0') {
        return false;
    }
    // Every line written so far must be on disk before the copy reads the working copy.
    if (std::fflush(m_File) != 0) {
        return false;
    }
    // The new file is written beside the destination (a symbolic link's target) and renamed
    // over it only once complete, so a failure leaves the user's file as it was.
    std::string target = destination;
    struct stat info {};
    mode_t mode = 0;
    if (lstat(destination, &info) == 0 && S_ISLNK(info.st_mode)) {
        char* resolved = realpath(destination, nullptr);
        if (resolved != nullptr) {
            target = resolved;
            std::free(resolved);
        }
    }
    if (stat(target.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return false;
        }
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string temporary = folder + (slash == std::string::npos ? "/" : "") + ".~vtXXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    std::FILE* out = fdopen(fd, "wb");
    if (out == nullptr) {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    std::FILE* in = std::fopen(m_WorkingName, "rb");
    bool complete = in != nullptr && CopyTextStream(in, out);
    if (in != nullptr) {
        std::fclose(in);
    }
    complete = complete && std::fflush(out) == 0 && fsync(fileno(out)) == 0 && fchmod(fileno(out), mode) == 0;
    complete = std::fclose(out) == 0 && complete;
    if (!complete || !platform::ReplaceFile(temporary, target)) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool MakeWorkingFileName(char (&name)[HEX_NAME_SIZE]) {
    std::FILE* file = MakeWorkingFile(name);
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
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

TransferBlockReader::Result TransferBlockReader::Next(HexFile& file, bool first, TransferBlock& block) {
    if (first || m_Offset >= m_Length) {
        int length = TRANSFER_BLOCK_SIZE;
        const bool read = first ? file.ReadBlockNumber(0, m_Address, m_Area, length)
                                : file.ReadBlock(m_Address, m_Area, length);
        m_Offset = 0;
        m_Length = 0;
        if (!read) {
            return file.LastReadInvalid() ? INVALID : END;
        }
        if (length == 0) {
            return END;
        }
        m_Length = length;
    }
    // A record longer than the transfer size is handed out as consecutive pieces.
    const int piece = std::min(TRANSFER_BLOCK_SIZE, m_Length - m_Offset);
    block.address = m_Address + static_cast<std::uint32_t>(m_Offset);
    block.length = piece;
    std::memset(block.bytes, 0xFF, sizeof block.bytes);
    std::memcpy(block.bytes, m_Area + m_Offset, static_cast<std::size_t>(piece));
    m_Offset += piece;
    return BLOCK;
}
