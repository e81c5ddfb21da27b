// Intel HEX text for tests and benchmarks that make their own files: single records, lines
// joined with their line ends, and whole files of an image. Written independently of the
// working file's writer, so that each can check the other.
//
//   Lines({DataRecord(0x100, 16), LinearRecord(1), DataRecord(0, 4), END_RECORD})
//   HexText(0x100, bytes)       // contiguous bytes from 0x100, records of 16, CR LF, end record
//   HexText(image, 32)          // an Image (address -> byte) with gaps, records of up to 32
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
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

// A data record of count bytes first, first + 1, ... at address.
inline std::string DataRecord(std::uint16_t address, int count, int first = 0) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < count; ++i) {
        data.push_back(static_cast<std::uint8_t>(first + i));
    }
    return RecordLine(0, address, data);
}

// An extended linear address record: the upper 16 bits of the addresses that follow.
inline std::string LinearRecord(std::uint16_t upper) {
    return RecordLine(4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}

// An extended segment address record: the addresses that follow are offsets from segment * 16.
inline std::string SegmentRecord(std::uint16_t segment) {
    return RecordLine(2, 0, {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)});
}

inline const std::string END_RECORD = ":00000001FF";

// The lines joined, each ended with end.
inline std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + end;
    }
    return text;
}

// An image of the board's memory: address -> byte, gaps where there is no data.
using Image = std::map<std::uint32_t, std::uint8_t>;

namespace detail {

// Data records of bytes from address on, at most recordLength bytes each and cut at every 64 KB
// boundary, each with CR LF; an extended linear address record first whenever the upper 16 bits
// differ from upper (which starts at 0, as a reader's base does).
inline void AppendRecords(std::string& text, std::uint32_t& upper, std::uint32_t address,
                          const std::uint8_t* bytes, std::size_t count, int recordLength) {
    std::size_t offset = 0;
    while (offset < count) {
        const std::uint32_t at = address + static_cast<std::uint32_t>(offset);
        if ((at >> 16) != upper) {
            upper = at >> 16;
            text += LinearRecord(static_cast<std::uint16_t>(upper)) + "\r\n";
        }
        const std::size_t n = std::min({static_cast<std::size_t>(recordLength), count - offset,
                                        static_cast<std::size_t>(0x10000 - (at & 0xFFFF))});
        text += RecordLine(0, static_cast<std::uint16_t>(at), {bytes + offset, bytes + offset + n}) + "\r\n";
        offset += n;
    }
}

} // namespace detail

// A whole file of the bytes from address on: data records of recordLength bytes (and cut at
// every 64 KB boundary), an extended linear address record whenever the upper 16 bits change,
// the end record; CR LF line ends.
inline std::string HexText(std::uint32_t address, const std::vector<std::uint8_t>& bytes,
                           int recordLength = 16) {
    std::string text;
    text.reserve(bytes.size() * 2 + bytes.size() / static_cast<std::size_t>(recordLength) * 13 + 32);
    std::uint32_t upper = 0;
    detail::AppendRecords(text, upper, address, bytes.data(), bytes.size(), recordLength);
    return text + END_RECORD + "\r\n";
}

// A whole file of the image: each run of consecutive addresses written as HexText writes its
// bytes, then the end record.
inline std::string HexText(const Image& image, int recordLength = 16) {
    std::string text;
    std::uint32_t upper = 0;
    std::vector<std::uint8_t> run;
    auto it = image.begin();
    while (it != image.end()) {
        const std::uint32_t start = it->first;
        run.clear();
        for (std::uint32_t next = start; it != image.end() && it->first == next; ++it, ++next) {
            run.push_back(it->second);
        }
        detail::AppendRecords(text, upper, start, run.data(), run.size(), recordLength);
    }
    return text + END_RECORD + "\r\n";
}

} // namespace tarnwik_test
