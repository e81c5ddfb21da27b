// The Intel HEX record codec: one line in, one record out, and the lines the working copy
// writes. Pure: no I/O, no state; the record walker and every reader build on it.
#pragma once

#include <cstdint>

constexpr int HEX_MAX_RECORD_BYTES = 255; // the format's limit for one record's data

// Every area handed to a block read must hold the capacity and one whole record, whichever is
// more.
constexpr int BlockAreaSize(int capacity) {
    return capacity > HEX_MAX_RECORD_BYTES ? capacity : HEX_MAX_RECORD_BYTES;
}

// Record types.
constexpr std::uint8_t HEX_DATA = 0;
constexpr std::uint8_t HEX_END = 1;
constexpr std::uint8_t HEX_SEGMENT = 2;       // extended segment address: base = value x 16
constexpr std::uint8_t HEX_START_SEGMENT = 3; // start address: passed over
constexpr std::uint8_t HEX_LINEAR = 4;        // extended linear address: base = value x 65536
constexpr std::uint8_t HEX_START_LINEAR = 5;  // start address: passed over

struct HexRecord {
    std::uint8_t length = 0;
    std::uint16_t address = 0;
    std::uint8_t type = 0;
    std::uint8_t data[HEX_MAX_RECORD_BYTES] = {};
    std::uint16_t extendedAddress = 0; // value of a type 02 or 04 record
    bool recordAfter = false;          // another record begins after the checksum (not read)
};

// One record from the characters of one line (without or with its line end): colon (after any
// CR or LF), length, address, type, data and checksum, every field in hexadecimal digits of
// either case; whatever follows the checksum (blanks, a comment) is not read. A type 04 record
// carries its four digits of upper address whatever its length field says (length 2 as read);
// types 01, 02, 03 and 05 must have the length their type fixes. Types 00 to 05 only. False
// for anything else; record is then unspecified.
bool ParseHexRecord(const char* line, int length, HexRecord& record);

// Whether a line holds nothing but blanks (spaces, tabs, CR, LF).
bool IsBlankLine(const char* line, int length);

// The lines written, each with its CR LF, in upper-case digits. The buffers must hold
// HEX_LINE_MAX characters; each answers the number of characters put.
constexpr int HEX_LINE_MAX = 1 + 2 * (5 + HEX_MAX_RECORD_BYTES) + 2;
int FormatDataRecord(char* line, std::uint16_t address, const std::uint8_t* bytes, int count);
int FormatLinearRecord(char* line, std::uint16_t upper);
constexpr char HEX_END_LINE[] = ":00000001FF\r\n";
constexpr int HEX_END_LINE_LENGTH = sizeof HEX_END_LINE - 1;
