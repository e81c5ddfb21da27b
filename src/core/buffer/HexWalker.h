// The record walker: the one place that turns the lines of an image into data at 32-bit
// addresses. Every reader of the working copy (the load's check, blocks, data records) walks
// its lines through it, so that base records, end records and blank lines mean the same to all.
// Pure: the caller brings the lines.
//
// The image a file holds, as the walker sees it:
// - type 00 data at base + address; 02 extended segment address (base = value x 16); 04
//   extended linear address (base = value x 65536); 03 and 05 (start addresses) and data
//   records without data are passed over;
// - an end record (01) closes the block it ends, and the image goes on after it: data records
//   after an end record are data (a file made by joining two images holds both);
// - a data record under a type 04 base runs on linearly across a 64 KB boundary; one under a
//   type 02 base that runs past its 64 KB segment, or any record past 4 GB, is invalid;
// - a blank line is invalid before the first end record and passed over after it; any other
//   line that is no valid record is invalid.
#pragma once

#include <cstdint>

#include "HexRecord.h"

// A reading position in an image: where the next line starts and what is in force there.
struct HexCursor {
    long offset = 0;        // of the next line in the working copy
    std::uint32_t base = 0; // base address in force (type 04 << 16, type 02 << 4)
    long line = 0;          // number of lines before the position
    bool segmented = false; // the base came from a type 02 record
    bool afterEnd = false;  // an end record has been read
};

enum class HexStep {
    DATA,    // a data record with data: record and its 32-bit address
    END,     // an end record
    OTHER,   // a base or start address record, a data record without data, a blank line
    INVALID, // the line cannot be used; cursor.line is its number
};

// Takes the line at the cursor (text without its LF, next: the offset of the line after it) and
// moves the cursor past it, whatever it held.
HexStep WalkLine(HexCursor& cursor, const char* text, int length, long next, HexRecord& record,
                 std::uint32_t& address);
