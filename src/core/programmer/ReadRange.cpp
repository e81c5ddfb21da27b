// The part of the selected memory that a Read reads: its text and its checks.
#include "ReadRange.h"

#include <cstdio>

#include "Operations.h"

namespace {

// A number as the range's text gives it: 0x (or 0X) and hex digits, or decimal digits alone.
// A leading 0 is decimal, never octal. False for anything else, and for a value beyond 32 bits.
bool ParseNumber(const std::string& text, std::uint32_t& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::size_t first = hex ? 2 : 0;
    if (text.size() <= first) {
        return false;
    }
    const unsigned base = hex ? 16 : 10;
    std::uint64_t result = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
        const char c = text[i];
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        result = result * base + digit;
        if (result > 0xFFFFFFFFu) {
            return false;
        }
    }
    value = static_cast<std::uint32_t>(result);
    return true;
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

bool ParseReadRange(const std::string& text, ReadRange& range, std::string& problem) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        problem = "not START:LENGTH";
        return false;
    }
    ReadRange parsed;
    if (!ParseNumber(text.substr(0, colon), parsed.start)) {
        problem = "START is not a number (hex with 0x, or decimal)";
        return false;
    }
    if (!ParseNumber(text.substr(colon + 1), parsed.length)) {
        problem = "LENGTH is not a number (hex with 0x, or decimal)";
        return false;
    }
    range = parsed;
    return true;
}

std::string ReadRangeProblem(const ReadRange& range, bool primary) {
    if (range.length == 0) {
        return "LENGTH is 0: the range holds no byte";
    }
    const std::uint64_t end = std::uint64_t{range.start} + range.length;
    if (end > READ_ADDRESS_LIMIT) {
        return "the range ends at " + Hex(end) + ", beyond the memory's end at " + Hex(READ_ADDRESS_LIMIT);
    }
    if (!primary && range.start < SECONDARY_READ_BASE) {
        return "START " + Hex(range.start) + " lies below the secondary memory's start at " +
               Hex(SECONDARY_READ_BASE);
    }
    return {};
}
