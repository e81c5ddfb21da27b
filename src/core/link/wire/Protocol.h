// The boot loader's wire vocabulary, shared by the programmer and the simulated board: the
// command codes, where the fields of the requests and results lie, and the little-endian
// helpers. Every multi-byte number on the wire is unsigned and least significant byte first.
#pragma once

#include <cstdint>

// Board command codes. The secondary memory's code is the primary's plus 6.
constexpr std::uint8_t BOARD_READ_PRIMARY = 1;
constexpr std::uint8_t BOARD_WRITE_PRIMARY = 2;
constexpr std::uint8_t BOARD_ERASE_PRIMARY = 3;
constexpr std::uint8_t BOARD_ACK = 6;
constexpr std::uint8_t BOARD_READ_SECONDARY = 7;
constexpr std::uint8_t BOARD_WRITE_SECONDARY = 8;
constexpr std::uint8_t BOARD_ERASE_SECONDARY = 9;
constexpr std::uint8_t BOARD_READ_BOOT_RAM = 11;
constexpr std::uint8_t BOARD_WRITE_BOOT_RAM = 12;

// A write request: address(4) block flag(1) n(1) data(n). Its result: error code(1) address(4).
constexpr int WRITE_REQUEST_ADDRESS = 0;
constexpr int WRITE_REQUEST_FLAG = 4;
constexpr int WRITE_REQUEST_COUNT = 5;
constexpr int WRITE_REQUEST_DATA = 6;
constexpr int WRITE_RESULT_ERROR = 0;
constexpr int WRITE_RESULT_ADDRESS = 1;

// A read request: address(4) count(1). Its result: address(4) n(1) data(n).
constexpr int READ_REQUEST_ADDRESS = 0;
constexpr int READ_REQUEST_COUNT = 4;
constexpr int READ_REQUEST_LENGTH = 5;
constexpr int READ_RESULT_ADDRESS = 0;
constexpr int READ_RESULT_COUNT = 4;
constexpr int READ_RESULT_DATA = 5;

// An erase request has no payload. Its result: error code(1).
constexpr int ERASE_RESULT_ERROR = 0;

inline void PutWireAddress(std::uint8_t* at, std::uint32_t address) {
    at[0] = static_cast<std::uint8_t>(address);
    at[1] = static_cast<std::uint8_t>(address >> 8);
    at[2] = static_cast<std::uint8_t>(address >> 16);
    at[3] = static_cast<std::uint8_t>(address >> 24);
}

inline std::uint32_t GetWireAddress(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

inline bool IsReadCode(std::uint8_t code) {
    return code == BOARD_READ_PRIMARY || code == BOARD_READ_SECONDARY || code == BOARD_READ_BOOT_RAM;
}

inline bool IsEraseCode(std::uint8_t code) {
    return code == BOARD_ERASE_PRIMARY || code == BOARD_ERASE_SECONDARY;
}
