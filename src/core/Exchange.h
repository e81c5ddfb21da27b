// One board transaction: request, acknowledgement, result. ExchangeCommand advances by one
// step per tick; it sends at most three times and counts its waits in ticks.
#pragma once

#include <cstdint>

#include "Frame.h"
#include "Serial.h"
#include "Types.h"

// Board command codes; every multi-byte number on the wire is least significant byte first.
constexpr std::uint8_t BOARD_READ_PRIMARY = 1;
constexpr std::uint8_t BOARD_WRITE_PRIMARY = 2;
constexpr std::uint8_t BOARD_ERASE_PRIMARY = 3;
constexpr std::uint8_t BOARD_ACK = 6;
constexpr std::uint8_t BOARD_READ_SECONDARY = 7;
constexpr std::uint8_t BOARD_WRITE_SECONDARY = 8;
constexpr std::uint8_t BOARD_ERASE_SECONDARY = 9;
constexpr std::uint8_t BOARD_READ_BOOT_RAM = 11;
constexpr std::uint8_t BOARD_WRITE_BOOT_RAM = 12;

// Waits, in seconds; converted to ticks by TicksFor.
constexpr int ACK_WAIT_SECONDS = 2;
constexpr int ERASE_RESULT_WAIT_SECONDS = 45;
constexpr int RESULT_WAIT_SECONDS = 5;

// States of the exchange, kept in the sub-state of slot OP_EXCHANGE.
enum : std::uint8_t {
    EXCHANGE_IDLE = 0,
    EXCHANGE_AWAIT_RESULT = 2,
    EXCHANGE_SEND = 3,
    EXCHANGE_AWAIT_ACK = 4,
};

constexpr int MAIN_TIMER_INTERVAL_MS = 10;

// The link to the board that the programmer owns: the port, the decoder, the received frame,
// the request payload buffer and the timer interval on which every wait is counted.
struct BoardLink {
    CSerial port;
    FrameDecoder decoder;
    ReceivedFrame frame;
    std::uint8_t request[FRAME_BUFFER_SIZE] = {};
    int timerIntervalMs = MAIN_TIMER_INTERVAL_MS;
};

// Calls per second of the main timer, T = 1000 / interval (integer division).
inline int TicksPerSecond(const BoardLink& link) {
    return 1000 / (link.timerIntervalMs > 0 ? link.timerIntervalMs : MAIN_TIMER_INTERVAL_MS);
}
inline int TicksFor(const BoardLink& link, int seconds) {
    return TicksPerSecond(link) * seconds;
}

// The exchange's state record lives in slot OP_EXCHANGE: subState is the state, counter the
// tries left, ticks the calls left in the current wait. Call once per tick with the same
// arguments while it answers STEP_BUSY; on STEP_DONE the result stands in link.frame.
StepResult ExchangeCommand(BoardLink& link, OperationSlot& exchange, ResultMessage& message,
                           int resultWaitTicks, std::uint8_t command, const std::uint8_t* payload,
                           int payloadLength);

// The exchange's three failure texts.
extern const char* const TEXT_TRANSMIT_ERROR;
extern const char* const TEXT_NO_ACK;
extern const char* const TEXT_NO_RESULT;
