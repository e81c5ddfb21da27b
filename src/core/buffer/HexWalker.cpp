/*
 * Classifies one line per call, keeping in the cursor what later lines depend on: the base added
 * to data addresses and whether an end record has passed.
 */
#include "HexWalker.h"

namespace {
constexpr std::uint64_t ADDRESS_SPACE = 0x100000000ULL;
constexpr std::uint64_t SEGMENT_SIZE = 0x10000;
} // namespace

HexStep WalkLine(HexCursor& cursor, const char* text, int length, long next, HexRecord& record,
                 std::uint32_t& address) {
    // Moved before parsing, so even an invalid line is counted and the cursor's line is its
    // 1-based number.
    cursor.offset = next;
    ++cursor.line;
    if (!ParseHexRecord(text, length, record)) {
        return cursor.afterEnd && IsBlankLine(text, length) ? HexStep::OTHER : HexStep::INVALID;
    }
    switch (record.type) {
    case HEX_DATA: {
        if (record.length == 0) {
            return HexStep::OTHER;
        }
        const std::uint64_t start = static_cast<std::uint64_t>(cursor.base) + record.address;
        // A record may end exactly on the limit: segmented, 0xFFF8 with 8 bytes passes, with 16 it
        // reaches 0x10008 and is invalid.
        if ((cursor.segmented && record.address + record.length > SEGMENT_SIZE) ||
            start + record.length > ADDRESS_SPACE) {
            return HexStep::INVALID;
        }
        address = static_cast<std::uint32_t>(start);
        return HexStep::DATA;
    }
    case HEX_END:
        cursor.afterEnd = true;
        return HexStep::END;
    case HEX_SEGMENT:
        cursor.base = static_cast<std::uint32_t>(record.extendedAddress) << 4;
        cursor.segmented = true;
        return HexStep::OTHER;
    case HEX_LINEAR:
        cursor.base = static_cast<std::uint32_t>(record.extendedAddress) << 16;
        cursor.segmented = false;
        return HexStep::OTHER;
    default:
        return HexStep::OTHER;
    }
}
