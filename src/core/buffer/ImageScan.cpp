#include "ImageScan.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        }
        table[i] = value;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> CRC_TABLE = MakeCrcTable();

} // namespace

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count) {
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i) {
        crc = CRC_TABLE[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

std::uint64_t AddressRanges::Add(std::uint64_t start, std::uint64_t end) {
    // The usual file: each record continues the range the one before it ended.
    if (m_Last != m_Ranges.end() && m_Last->second == start) {
        const auto next = std::next(m_Last);
        if (next == m_Ranges.end() || next->first > end) {
            m_Last->second = end;
            return 0;
        }
    }
    std::uint64_t covered = 0;
    std::uint64_t mergedStart = start;
    std::uint64_t mergedEnd = end;
    auto range = m_Ranges.upper_bound(start);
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
    const std::uint32_t from = address >= HEX_MAX_RECORD_BYTES ? address - HEX_MAX_RECORD_BYTES : 0;
    for (auto pending = m_Pending.lower_bound(from); pending != m_Pending.end() && pending->first < end;
         ++pending) {
        const Pending& later = pending->second;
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

void ImageScan::ClearPending() {
    m_Pending.clear();
    m_PendingBytes = 0;
    m_LastPendingLine = 0;
}
