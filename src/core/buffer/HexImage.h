// A summary of the image in the hex working file, for checking a load against other tools:
// its byte count and the CRC-32 of its data bytes in ascending address order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "HexFile.h"

// CRC-32 with the usual IEEE polynomial (reflected 0xEDB88320, initial and final value
// 0xFFFFFFFF). Start with crc 0 and feed the bytes piece by piece.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::size_t count);

struct HexImageSummary {
    std::uint32_t byteCount = 0; // data bytes of the data records
    std::uint32_t crc32 = 0;     // of those bytes in ascending address order, gaps left out
};

// Reads every data record of an open working file (without moving its main position). Records
// never overlap in a loaded image, so each address has one byte. Records out of address order
// are put in order in memory (a command-line summary may hold the image; the window never
// does). False when a line cannot be read.
bool SummariseImage(HexFile& file, HexImageSummary& summary);
