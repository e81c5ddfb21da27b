/*
 * Checks an image in up to two passes. Data takes each record in file order, lets AddressRanges
 * tell how much of it is already covered, and extends the CRC while addresses ascend. Records that
 * overlap are kept with their bytes and line, because the earlier bytes are not stored here. A
 * second walk then hands the records to CompareEarlier, which looks for kept ones that differ.
 */
#include "ImageScan.h"

#include <algorithm>
#include <array>

namespace {

// Eight tables, so that eight bytes are taken in one step (slicing by eight).
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
    CrcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        tables[0][i] = value;
    }
    for (std::size_t t = 1; t < 8; ++t) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t previous = tables[t - 1][i];
            // Table t gives the effect of a byte followed by t zero bytes, built by pushing one
            // more zero byte through table t - 1.
            tables[t][i] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}
constexpr CrcTables CRC_TABLES = MakeCrcTables();

} // namespace

// The inversion on leaving is undone by the one on entering, so the result for one piece can be
// passed in as crc for the next.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    crc = ~crc;
    const auto& t = CRC_TABLES;
    for (; count >= 8; count -= 8, bytes += 8) {
        const std::uint32_t low =
            crc ^ (static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                   static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
        // The first byte has seven more after it in the step and so uses table 7; the last uses
        // table 0.
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
    }
    for (; count > 0; --count, ++bytes) {
        crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// Keeps the stored ranges disjoint and never touching. With [0,16) and [32,48) stored, adding
// [8,40) answers 16 and leaves [0,48).
std::uint64_t AddressRanges::Add(std::uint64_t start, std::uint64_t end) {
    // The usual file: each record continues the range the one before it ended.
    if (m_Last != m_Ranges.end() && m_Last->second == start) {
        const auto next = std::next(m_Last);
        // Extending in place is right only if the next range starts beyond end; one that starts at
        // end must be merged below.
        if (next == m_Ranges.end() || next->first > end) {
            m_Last->second = end;
            return 0;
        }
    }
    std::uint64_t covered = 0;
    std::uint64_t mergedStart = start;
    std::uint64_t mergedEnd = end;
    auto range = m_Ranges.upper_bound(start);
    // The range before may still reach start, and merely touching is enough to merge it, though it
    // adds nothing to covered.
    if (range != m_Ranges.begin() && std::prev(range)->second >= start) {
        --range;
    }
    while (range != m_Ranges.end() && range->first <= end) {
        const std::uint64_t from = std::max(range->first, start);
        const std::uint64_t to = std::min(range->second, end);
        covered += to > from ? to - from : 0;
        mergedStart = std::min(mergedStart, range->first);
        mergedEnd = std::max(mergedEnd, range->second);
        range = m_Ranges.erase(range);
    }
    // Set anew each time, since the loop may have erased the range m_Last pointed to.
    m_Last = m_Ranges.emplace_hint(range, mergedStart, mergedEnd);
    return covered;
}

void ImageScan::Data(const HexRecord& record, std::uint32_t address, long line) {
    const std::uint64_t end = static_cast<std::uint64_t>(address) + record.length;
    const std::uint64_t covered = m_Ranges.Add(address, end);
    m_Count += record.length - covered;
    if (covered > 0) {
        m_Pending.emplace(address,
                          Pending{line, std::vector<std::uint8_t>(record.data, record.data + record.length)});
        m_PendingBytes += record.length;
        m_LastPendingLine = line;
    }
    // Gaps between records are allowed and add nothing to the CRC. One step backwards ends the
    // calculation for good.
    if (m_Ascending && address >= m_LastEnd) {
        m_Crc = Crc32(m_Crc, record.data, record.length);
        m_LastEnd = end;
    } else {
        m_Ascending = false;
    }
}

void ImageScan::CompareEarlier(const HexRecord& record, std::uint32_t address, long line) {
    const std::uint64_t start = address;
    const std::uint64_t end = start + record.length;
    // Pending records are keyed by their start, so one that begins before this record can still
    // reach into it. The test keeps the subtraction from wrapping below 0.
    const std::uint32_t from = address >= HEX_MAX_RECORD_BYTES ? address - HEX_MAX_RECORD_BYTES : 0;
    for (auto pending = m_Pending.lower_bound(from); pending != m_Pending.end() && pending->first < end;
         ++pending) {
        const Pending& later = pending->second;
        // Only later lines can contradict this record, and only a line before the one already
        // found matters, so the lowest line remains.
        if (later.line <= line || (m_Contradiction != 0 && later.line >= m_Contradiction)) {
            continue;
        }
        const std::uint64_t laterStart = pending->first;
        const std::uint64_t low = std::max(start, laterStart);
        const std::uint64_t high = std::min(end, laterStart + later.bytes.size());
        for (std::uint64_t a = low; a < high; ++a) {
            if (record.data[a - start] != later.bytes[a - laterStart]) {
                m_Contradiction = later.line;
                break;
            }
        }
    }
}

// Leaves m_Contradiction as it is, so the verdict outlives the kept bytes.
void ImageScan::ClearPending() {
    m_Pending.clear();
    m_PendingBytes = 0;
    m_LastPendingLine = 0;
}
