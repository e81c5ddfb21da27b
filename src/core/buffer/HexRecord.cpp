#include "HexRecord.h"

#include <algorithm>

namespace {

// Hexadecimal digit values; 0xFF marks a character that is not a digit.
struct HexDigits {
    std::uint8_t value[256];
    constexpr HexDigits() : value() {
        for (int i = 0; i < 256; ++i) {
            value[i] = 0xFF;
        }
        for (int i = 0; i < 10; ++i) {
            value['0' + i] = static_cast<std::uint8_t>(i);
        }
        for (int i = 0; i < 6; ++i) {
            value['A' + i] = static_cast<std::uint8_t>(10 + i);
            value['a' + i] = static_cast<std::uint8_t>(10 + i);
        }
    }
};
constexpr HexDigits HEX_DIGITS;
constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";

// Two digits from p as one byte; false when either is not a hexadecimal digit.
inline bool TakeByte(const char* p, std::uint8_t& byte) {
    const std::uint8_t high = HEX_DIGITS.value[static_cast<unsigned char>(p[0])];
    const std::uint8_t low = HEX_DIGITS.value[static_cast<unsigned char>(p[1])];
    if ((high | low) & 0xF0) {
        return false;
    }
    byte = static_cast<std::uint8_t>(high << 4 | low);
    return true;
}

inline char* PutByte(char* p, std::uint8_t byte) {
    p[0] = UPPER_DIGITS[byte >> 4];
    p[1] = UPPER_DIGITS[byte & 0x0F];
    return p + 2;
}

// The data length that each record type other than 00 and 04 must carry; -1 for an unknown
// type.
int RequiredLength(std::uint8_t type) {
    switch (type) {
    case HEX_END:
        return 0;
    case HEX_SEGMENT:
        return 2;
    case HEX_START_SEGMENT:
    case HEX_START_LINEAR:
        return 4;
    default:
        return -1;
    }
}

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

bool ParseHexRecord(const char* line, int length, HexRecord& record) {
    record.recordAfter = false;
    if (line == nullptr || length < 0) {
        return false;
    }
    const char* p = line;
    const char* end = line + length;
    while (p < end && (*p == '\r' || *p == '\n')) {
        ++p;
    }
    if (p == end || *p != ':') {
        return false;
    }
    ++p;
    if (end - p < 10) {
        return false;
    }
    std::uint8_t count = 0;
    std::uint8_t addressHigh = 0;
    std::uint8_t addressLow = 0;
    std::uint8_t type = 0;
    if (!TakeByte(p, count) || !TakeByte(p + 2, addressHigh) || !TakeByte(p + 4, addressLow) ||
        !TakeByte(p + 6, type)) {
        return false;
    }
    p += 8;
    // An extended linear address record's value is the four digits after its type, whatever
    // its length says; every other record carries as many data bytes as its length.
    const int dataBytes = type == HEX_LINEAR ? 2 : count;
    if (end - p < 2 * dataBytes + 2) {
        return false;
    }
    std::uint8_t sum = static_cast<std::uint8_t>(count + addressHigh + addressLow + type);
    for (int i = 0; i < dataBytes; ++i, p += 2) {
        if (!TakeByte(p, record.data[i])) {
            return false;
        }
        sum = static_cast<std::uint8_t>(sum + record.data[i]);
    }
    std::uint8_t checksum = 0;
    if (!TakeByte(p, checksum)) {
        return false;
    }
    p += 2;
    if (static_cast<std::uint8_t>(sum + checksum) != 0) {
        return false;
    }
    if (type != HEX_DATA && type != HEX_LINEAR && RequiredLength(type) != count) {
        return false; // unknown type, or a length its type does not allow
    }
    // What follows the checksum is not read. Text that begins another record there is told,
    // so that a load can say that the record was not read.
    while (p < end && IsBlank(*p)) {
        ++p;
    }
    record.recordAfter = p < end && *p == ':';
    record.length = type == HEX_LINEAR ? 2 : count;
    record.address = static_cast<std::uint16_t>(addressHigh << 8 | addressLow);
    record.type = type;
    record.extendedAddress = (type == HEX_SEGMENT || type == HEX_LINEAR)
                                 ? static_cast<std::uint16_t>(record.data[0] << 8 | record.data[1])
                                 : 0;
    return true;
}

bool IsBlankLine(const char* line, int length) {
    for (int i = 0; i < length; ++i) {
        if (!IsBlank(line[i])) {
            return false;
        }
    }
    return true;
}

int FormatDataRecord(char* line, std::uint16_t address, const std::uint8_t* bytes, int count) {
    if (count < 0 || count > HEX_MAX_RECORD_BYTES) {
        return 0;
    }
    const auto high = static_cast<std::uint8_t>(address >> 8);
    const auto low = static_cast<std::uint8_t>(address);
    auto sum = static_cast<std::uint8_t>(count + high + low);
    char* p = line;
    *p++ = ':';
    p = PutByte(PutByte(PutByte(PutByte(p, static_cast<std::uint8_t>(count)), high), low), HEX_DATA);
    for (int i = 0; i < count; ++i) {
        p = PutByte(p, bytes[i]);
        sum = static_cast<std::uint8_t>(sum + bytes[i]);
    }
    p = PutByte(p, static_cast<std::uint8_t>(-sum));
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<int>(p - line);
}

int FormatLinearRecord(char* line, std::uint16_t upper) {
    const auto high = static_cast<std::uint8_t>(upper >> 8);
    const auto low = static_cast<std::uint8_t>(upper);
    constexpr char HEAD[] = ":02000004"; // length 2, address 0, type 04
    char* p = std::copy(HEAD, HEAD + sizeof HEAD - 1, line);
    p = PutByte(PutByte(PutByte(p, high), low), static_cast<std::uint8_t>(-(high + low + 6)));
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<int>(p - line);
}
