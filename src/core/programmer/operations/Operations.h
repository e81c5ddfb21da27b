// The board operations as step functions of one shape: each call does a bounded piece of work,
// answers a StepResult, and sets its sub-state back to 0 on any answer but STEP_BUSY.
#pragma once

#include <cstdint>

#include "MemorySelection.h"
#include "ProgrammerState.h"
#include "Protocol.h"

// The programmer's own rule, not the board's: a Program of this many bytes or more does not
// verify. The wire's values and waits are Protocol.h's.
constexpr std::uint32_t PROGRAM_VERIFY_LIMIT = 10240;

StepResult EraseStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);
StepResult WriteStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);
StepResult WriteRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);
StepResult ReadStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);
StepResult ReadRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);
StepResult VerifyStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);
StepResult VerifyRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);
StepResult ProgramStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);
StepResult DownloadRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message);

// The buffer as Write, Verify and Program see it: empty while the grid holds no buffer rows,
// whatever the working file holds (File New leaves it open with its contents).
bool BufferIsEmpty(const ProgrammerState& state);

// Whether Program verifies what it wrote: below PROGRAM_VERIFY_LIMIT bytes, or always when
// the state asks for it. A Program that does not verify writes no results file.
bool ProgramVerifies(const ProgrammerState& state);

// The results file was opened but could not be emptied when the operation started.
extern const char* const TEXT_RESULTS_NOT_EMPTIED;

// The verdict of a Verify that recorded mismatches (two lines; the window's menu on the second).
extern const char* const TEXT_VERIFICATION_FAILED;

// The exchange's three failure texts.
extern const char* const TEXT_TRANSMIT_ERROR;
extern const char* const TEXT_NO_ACK;
extern const char* const TEXT_NO_RESULT;
// After a failure over a network port: the server may have queued the request.
extern const char* const TEXT_NETWORK_MAY_STILL_CARRY_OUT;

// One board transaction for a step: StartExchangeCommand hands the request to the link, which
// copies it (a resend sends the same bytes); then ExchangeCommand, in the same tick and once per
// tick after it while it answers STEP_BUSY, turns the link's status into a StepResult and, on a
// failure, its text in message. On STEP_DONE the result stands in state.link.frame.
void StartExchangeCommand(ProgrammerState& state, std::int32_t resultWaitMs, std::uint8_t command,
                          const std::uint8_t* payload, int payloadLength);
StepResult ExchangeCommand(ProgrammerState& state, ResultMessage& message);

// The read request for count bytes at address with the slot's command code (StartRead), and
// its result (ExchangeRead, polled as ExchangeCommand is): STEP_DONE with n set once the result
// carries the code sent and every byte its count claims; STEP_BAD_RESPONSE with its text when it
// does not; else the exchange's answer.
void StartRead(ProgrammerState& state, const OperationSlot& slot, std::uint32_t address, int count);
StepResult ExchangeRead(ProgrammerState& state, const OperationSlot& slot, ResultMessage& message, int& n);

// True when the first length bytes are equal; else false with the first differing index.
bool CompareBlock(const std::uint8_t* buffer, const std::uint8_t* board, int length, int& index);

// Checks a result frame's code against the code sent: "Invalid response (%d) received." and
// STEP_BAD_RESPONSE when it differs; true when the frame may be read.
bool CheckResultCode(const ReceivedFrame& frame, std::uint8_t sent, ResultMessage& message);
// A result too short for the fields a step reads: "Incomplete response (%d bytes) received."
bool CheckResultLength(const ReceivedFrame& frame, int needed, ResultMessage& message);
// A buffer line that cannot be read in mid-transfer: the text that ends Write and Verify with
// STEP_FAILED, naming the line of the working file.
void SetBufferReadError(const HexFile& file, ResultMessage& message);
