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

// Whether a result of a request's own code can answer that request, by the address it echoes:
// a read result must name the address asked for; a write result of the primary or secondary
// memory must name it too when it reports success, and an address inside the block written
// when it reports an error. A result too short to carry the address, or of a request that
// carries none (an erase, a boot RAM write), cannot be told apart and may answer it.
inline bool ResultEchoesRequest(std::uint8_t code, const std::uint8_t* payload, int payloadLength,
                                const std::uint8_t* data, int length) {
    if (IsReadCode(code)) {
        if (payloadLength < READ_REQUEST_LENGTH || length < READ_RESULT_ADDRESS + 4) {
            return true;
        }
        return GetWireAddress(data + READ_RESULT_ADDRESS) == GetWireAddress(payload + READ_REQUEST_ADDRESS);
    }
    if (code == BOARD_WRITE_PRIMARY || code == BOARD_WRITE_SECONDARY) {
        if (payloadLength < WRITE_REQUEST_DATA || length < WRITE_RESULT_ADDRESS + 4) {
            return true;
        }
        const std::uint32_t asked = GetWireAddress(payload + WRITE_REQUEST_ADDRESS);
        const std::uint32_t echoed = GetWireAddress(data + WRITE_RESULT_ADDRESS);
        if (data[WRITE_RESULT_ERROR] == 0) {
            return echoed == asked;
        }
        return echoed - asked < static_cast<std::uint32_t>(payload[WRITE_REQUEST_COUNT]);
    }
    return true;
}
