#include "HexImage.h"

#include <array>
#include <map>
#include <vector>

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

bool SummariseImage(HexFile& file, HexImageSummary& summary) {
    summary = {};
    if (file.FileOpen() == 0) {
        return false;
    }
    // Runs of consecutive bytes by start address, so that records in any order give the bytes
    // in ascending address order.
    std::map<std::uint32_t, std::vector<std::uint8_t>> runs;
    std::uint64_t count = 0;
    HexCursor cursor;
    HexRecord record;
    std::uint32_t address = 0;
    while (file.ReadDataRecordAt(cursor, address, record)) {
        count += record.length;
        auto run = runs.upper_bound(address);
        if (run != runs.begin()) {
            --run;
            if (static_cast<std::uint64_t>(run->first) + run->second.size() == address) {
                run->second.insert(run->second.end(), record.data, record.data + record.length);
                continue;
            }
        }
        runs[address].assign(record.data, record.data + record.length);
    }
    if (file.LastReadInvalid()) {
        return false;
    }
    std::uint32_t crc = 0;
    for (const auto& [start, bytes] : runs) {
        crc = Crc32(crc, bytes.data(), bytes.size());
    }
    summary.byteCount = static_cast<std::uint32_t>(count);
    summary.crc32 = crc;
    return true;
}
