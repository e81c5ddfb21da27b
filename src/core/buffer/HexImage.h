// A summary of the image in the hex working file, for checking a load against other tools:
// its byte count and the CRC-32 of its data bytes in ascending address order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "HexFile.h"
#include "ImageScan.h"

struct HexImageSummary {
    std::uint32_t byteCount = 0; // data bytes of the data records, each address once
    std::uint32_t crc32 = 0;     // of those bytes in ascending address order, gaps left out
};

// The summary of an open working file, without moving its main position. A loaded file whose
// records came in ascending order was summed by the load itself; otherwise every data record is
// read again and put in address order in memory (a command-line summary may hold such an
// image; the window never does). False when a line cannot be read.
bool SummariseImage(HexFile& file, HexImageSummary& summary);
