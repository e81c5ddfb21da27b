// One Intel HEX record as text, for tests and benchmarks that make their own files: written
// independently of the working file's writer, so that each can check the other.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarnwik_test {

// ":" length, address, type, the data bytes and the checksum, without a line end.
inline std::string RecordLine(int type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    char text[16];
    std::string line = ":";
    unsigned sum =
        static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + static_cast<unsigned>(type);
    std::snprintf(text, sizeof text, "%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    line += text;
    for (std::uint8_t byte : data) {
        std::snprintf(text, sizeof text, "%02X", byte);
        line += text;
        sum += byte;
    }
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

} // namespace tarnwik_test
