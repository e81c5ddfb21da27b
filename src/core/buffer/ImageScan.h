// The load's check of a whole image, record by record in file order: the byte count (every
// address counted once), records that cover addresses already covered, and the CRC-32 of the
// data in address order while the records come in ascending order (the usual file), so that a
// load and a summary need one pass over the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "HexRecord.h"

// CRC-32 with the usual IEEE polynomial (reflected 0xEDB88320, initial and final value
// 0xFFFFFFFF). Start with crc 0 and feed the bytes piece by piece.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);

// Address ranges, merged where they touch.
class AddressRanges {
public:
    // Adds [start, end); answers how many of its addresses were already in.
    std::uint64_t Add(std::uint64_t start, std::uint64_t end);

private:
    std::map<std::uint64_t, std::uint64_t> m_Ranges; // start -> end
    std::map<std::uint64_t, std::uint64_t>::iterator m_Last = m_Ranges.end();
};

class ImageScan {
public:
    // A data record with data at its 32-bit address, from line `line`.
    void Data(const HexRecord& record, std::uint32_t address, long line);

    std::uint64_t ByteCount() const { return m_Count; }
    // The CRC-32 of the data in ascending address order, known when no record lay below the end
    // of the one before it.
    bool CrcKnown() const { return m_Ascending; }
    std::uint32_t Crc() const { return m_Crc; }

    // Records that cover addresses an earlier record covered. They are accepted when they repeat
    // the bytes already there, which a later walk over the records checks with CompareEarlier;
    // they are kept here until then.
    bool HasPending() const { return !m_Pending.empty(); }
    std::size_t PendingBytes() const { return m_PendingBytes; }
    long LastPendingLine() const { return m_LastPendingLine; }
    // One data record of the walk that checks them: each pending record after it that holds
    // other values at the same addresses contradicts it.
    void CompareEarlier(const HexRecord& record, std::uint32_t address, long line);
    // The first line whose record contradicts an earlier one; 0 when none does.
    long Contradiction() const { return m_Contradiction; }
    void ClearPending();

private:
    struct Pending {
        long line;
        std::vector<std::uint8_t> bytes;
    };
    AddressRanges m_Ranges;
    std::uint64_t m_Count = 0;
    bool m_Ascending = true;
    std::uint64_t m_LastEnd = 0;
    std::uint32_t m_Crc = 0;
    std::multimap<std::uint32_t, Pending> m_Pending; // by address
    std::size_t m_PendingBytes = 0;
    long m_LastPendingLine = 0;
    long m_Contradiction = 0;
};
