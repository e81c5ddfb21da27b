// A part of the selected memory for Read to read in place of the whole of it: where it starts
// and how many bytes. Taken from text as START:LENGTH (each number hex with 0x, or decimal) and
// checked against the memory it is to be read from before anything is sent.
#pragma once

#include <cstdint>
#include <string>

struct ReadRange {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

// Reads "START:LENGTH" into range; false with the reason in problem when the text is not two
// numbers joined by a colon. The numbers' values are checked by ReadRangeProblem.
bool ParseReadRange(const std::string& text, ReadRange& range, std::string& problem);

// Why the range cannot be read from the primary memory (primary true) or the secondary one, or
// an empty text when it can: it must hold at least one byte, end at or below the read limit
// (0x200000), and, in the secondary memory, start at or above its base (0x20000).
std::string ReadRangeProblem(const ReadRange& range, bool primary);
