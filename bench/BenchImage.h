// The benchmarks' test image: an Intel HEX file of pseudo-random bytes from address 0 in 16-byte
// records, the same bytes for the same seed, so that runs and programs compare like with like.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "HexRecordText.h"

namespace bench {

// Writes size bytes (a multiple of 16, at most 64 KiB) from seed's sequence to path.
inline bool WriteRandomImage(const std::string& path, std::uint32_t size, std::uint32_t seed) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::uint32_t x = seed;
    for (std::uint32_t address = 0; address < size; address += 16) {
        std::vector<std::uint8_t> data(16);
        for (std::uint8_t& byte : data) {
            x = x * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>(x >> 16);
        }
        const std::string line =
            tarnwik_test::RecordLine(0, static_cast<std::uint16_t>(address), data) + "\r\n";
        std::fputs(line.c_str(), file);
    }
    std::fputs(":00000001FF\r\n", file);
    return std::fclose(file) == 0;
}

} // namespace bench
