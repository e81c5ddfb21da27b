// The working copy's reader: its lines through a window of it kept in memory, and the blocks
// and data records read from them at cursors of the caller's own or at the main position.
#include "HexFile.h"

#include <algorithm>
#include <cstring>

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
