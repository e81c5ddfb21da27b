// The boot loader's wire vocabulary in one table, shared by the programmer and the simulated
// board: the frame's bytes, the command codes, the block flags, where the fields of the requests
// and results lie, the memories' addresses, and every wait of a transaction. Every multi-byte
// number on the wire is unsigned and least significant byte first.
#pragma once

#include <cstdint>

// The frame: header 02 04 02, then the length, the command, the data and the checksum, each of
// them sent as 04 04 when it is 04, then the trailer 04 03.
constexpr std::uint8_t FRAME_START = 0x02;
constexpr std::uint8_t FRAME_ESCAPE = 0x04;
constexpr std::uint8_t FRAME_END = 0x03;
// The most data bytes a frame carries: what fits the encoder's buffer even when every byte is
// escaped.
constexpr int FRAME_MAX_PAYLOAD = 250;
// Bytes on the wire per byte of data: a start bit, 8 data bits, a stop bit.
constexpr int LINE_BITS_PER_BYTE = 10;

// Board command codes. The secondary memory's code is the primary's plus 6.
constexpr std::uint8_t BOARD_READ_PRIMARY = 1;
constexpr std::uint8_t BOARD_WRITE_PRIMARY = 2;
constexpr std::uint8_t BOARD_ERASE_PRIMARY = 3;
constexpr std::uint8_t BOARD_ACK = 6; // from the board: data[0] is the code acknowledged
constexpr std::uint8_t BOARD_READ_SECONDARY = 7;
constexpr std::uint8_t BOARD_WRITE_SECONDARY = 8;
constexpr std::uint8_t BOARD_ERASE_SECONDARY = 9;
constexpr std::uint8_t BOARD_READ_BOOT_RAM = 11;
constexpr std::uint8_t BOARD_WRITE_BOOT_RAM = 12;

// The block flag of a write request: where the block stands among those of one Write.
constexpr std::uint8_t BLOCK_FIRST = 0;
constexpr std::uint8_t BLOCK_MIDDLE = 255;
constexpr std::uint8_t BLOCK_LAST = 1;
constexpr std::uint8_t BLOCK_ONLY = 2;

// A write request: address(4) block flag(1) n(1) data(n). Its result: error code(1) address(4).
constexpr int WRITE_REQUEST_ADDRESS = 0;
constexpr int WRITE_REQUEST_FLAG = 4;
constexpr int WRITE_REQUEST_COUNT = 5;
constexpr int WRITE_REQUEST_DATA = 6;
constexpr int WRITE_RESULT_ERROR = 0;
constexpr int WRITE_RESULT_ADDRESS = 1;

// A read request: address(4) count(1). Its result: address(4) n(1) data(n); n = 0: no more data.
constexpr int READ_REQUEST_ADDRESS = 0;
constexpr int READ_REQUEST_COUNT = 4;
constexpr int READ_REQUEST_LENGTH = 5;
constexpr int READ_RESULT_ADDRESS = 0;
constexpr int READ_RESULT_COUNT = 4;
constexpr int READ_RESULT_DATA = 5;

// An erase request has no payload. Its result: error code(1).
constexpr int ERASE_RESULT_ERROR = 0;

// The most data bytes one write request carries, and one read request asks for: a transfer
// block.
constexpr int TRANSFER_BLOCK_SIZE = 192;

// The memories as the requests address them.
constexpr std::uint32_t BOOT_RAM_BASE = 0x400;         // the boot RAM's first address
constexpr std::uint32_t BOOT_RAM_READ_END = 0x600;     // Read Memory Routines stops here
constexpr std::uint32_t SECONDARY_READ_BASE = 0x20000; // the secondary memory's first address
constexpr std::uint32_t READ_ADDRESS_LIMIT = 0x200000; // a Read of a whole memory stops here

// The waits of a transaction, on the programmer's millisecond clock. The acknowledgement is
// awaited from each send; the result from the acknowledgement.
constexpr std::int32_t ACK_WAIT_MS = 2000;
constexpr std::int32_t RESULT_WAIT_MS = 5000;
constexpr std::int32_t ERASE_RESULT_WAIT_MS = 45000; // an erase of a whole memory takes long
// Sends of one request: once, and again after each of the first two wrong answers.
constexpr int EXCHANGE_SENDS = 3;
// A frame must be complete within this time of its third header byte, or it is abandoned; a
// slow line lengthens it to the longest frame's wire time.
constexpr std::int32_t FRAME_TIMEOUT_FLOOR_MS = 500;
// A write to the port gives up when the line has not taken every byte within this time.
constexpr int PORT_WRITE_TIMEOUT_MS = 5000;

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
