// Write and Write Memory Routines: the buffer goes to the board block by block, each block at
// most 192 bytes with the gaps inside it filled with 0xFF, each acknowledged and answered.
// Write sends the blocks at their own addresses; the routines move the first block to 0x400.
#include "Operations.h"

namespace {

constexpr std::uint8_t WRITE_PREPARE = 1;
constexpr std::uint8_t WRITE_SENDING = 3;

struct WriteScratch : StepScratch {
    TransferBlockReader blocks; // the blocks of the working file, in order
    // The request of the block being written: its address, flag, count and bytes.
    std::uint8_t request[FRAME_BUFFER_SIZE] = {};
};

// Lays a block into the payload; the address field is set by the caller (the routines move it).
void LoadPayload(std::uint8_t* request, const TransferBlock& block, std::uint32_t target) {
    PutWireAddress(request + WRITE_REQUEST_ADDRESS, target);
    request[WRITE_REQUEST_COUNT] = static_cast<std::uint8_t>(block.length);
    std::memcpy(request + WRITE_REQUEST_DATA, block.bytes, static_cast<std::size_t>(block.length));
}

enum class Kind { Memory, Routines };

StepResult WriteCommon(ProgrammerState& state, OperationSlot& slot, ResultMessage& message, Kind kind) {
    HexFile& file = state.hexFile;
    WriteScratch& scratch =
        slot.subState == 0 ? FreshScratch<WriteScratch>(slot) : ScratchOf<WriteScratch>(slot);
    std::uint8_t* request = scratch.request;

    if (slot.subState == 0) {
        if (BufferIsEmpty(state)) {
            if (kind == Kind::Memory) {
                // Nothing is sent for an empty buffer, and the user is told so: a Write that
                // did nothing is no success.
                message.Set("No data in memory to write.");
                return EndStep(slot, STEP_FAILED);
            }
            return EndStep(slot, STEP_DONE); // the routines' verification says the buffer is empty
        }
        slot.counter = 0;
        TransferBlock block;
        const TransferBlockReader::Result first = scratch.blocks.Next(file, true, block);
        if (first == TransferBlockReader::INVALID) {
            SetBufferReadError(file, message);
            return EndStep(slot, STEP_FAILED);
        }
        if (first != TransferBlockReader::BLOCK || block.length <= 0) {
            message.Set("No data to write.");
            return EndStep(slot, STEP_DONE);
        }
        slot.baseAddress = block.address;
        LoadPayload(request, block, kind == Kind::Routines ? BOOT_RAM_BASE : block.address);
        request[WRITE_REQUEST_FLAG] = BLOCK_FIRST;
        state.scheduler.SetProgress(0, file.ByteCount());
        slot.subState = WRITE_PREPARE;
    }

    for (;;) {
        if (slot.subState == WRITE_PREPARE) {
            const int n = request[WRITE_REQUEST_COUNT];
            slot.counter += static_cast<std::uint32_t>(n);
            if (slot.counter >= file.ByteCount()) {
                if (kind == Kind::Memory && request[WRITE_REQUEST_FLAG] == BLOCK_FIRST) {
                    request[WRITE_REQUEST_FLAG] = BLOCK_ONLY;
                } else {
                    request[WRITE_REQUEST_FLAG] = BLOCK_LAST;
                }
            }
            message.Format("Writing %d of %d bytes at %07x...", n, static_cast<int>(file.ByteCount()),
                           GetWireAddress(request + WRITE_REQUEST_ADDRESS));
            if (kind == Kind::Routines) {
                slot.command = BOARD_WRITE_BOOT_RAM;
            } else {
                slot.command = IsPrimaryMemorySelected(state) ? BOARD_WRITE_PRIMARY : BOARD_WRITE_SECONDARY;
            }
            StartExchangeCommand(state, RESULT_WAIT_MS, slot.command, request, n + WRITE_REQUEST_DATA);
            slot.subState = WRITE_SENDING;
        }
        if (slot.subState != WRITE_SENDING) {
            TARNWIK_UNREACHABLE_STATE(message);
            return EndStep(slot, STEP_FAILED);
        }

        const StepResult result = ExchangeCommand(state, message);
        if (result != STEP_DONE) {
            return EndStep(slot, result);
        }

        // Whatever follows this block is a middle block, unless it reaches the byte count.
        request[WRITE_REQUEST_FLAG] = BLOCK_MIDDLE;
        const ReceivedFrame& frame = state.link.frame;
        if (!CheckResultCode(frame, slot.command, message) || !CheckResultLength(frame, 1, message)) {
            return EndStep(slot, STEP_BAD_RESPONSE);
        }
        if (frame.data[0] != 0) {
            if (kind == Kind::Routines) {
                message.Format("Write failed at address %07x.",
                               GetWireAddress(request + WRITE_REQUEST_ADDRESS));
                return EndStep(slot, STEP_FAILED);
            }
            // The failure text names the board's address; a result too short to hold it is
            // an invalid answer in itself.
            if (!CheckResultLength(frame, WRITE_RESULT_ADDRESS + 4, message)) {
                return EndStep(slot, STEP_BAD_RESPONSE);
            }
            message.Format("Write failed (Error Code: %d) at address %07x.", frame.data[0],
                           GetWireAddress(frame.data + WRITE_RESULT_ADDRESS));
            return EndStep(slot, STEP_FAILED);
        }
        state.scheduler.SetProgressDone(slot.counter);

        TransferBlock block;
        const TransferBlockReader::Result next = scratch.blocks.Next(file, false, block);
        if (next == TransferBlockReader::INVALID) {
            // The rest of the buffer cannot be read: this is no complete write.
            SetBufferReadError(file, message);
            return EndStep(slot, STEP_FAILED);
        }
        if (next != TransferBlockReader::BLOCK || block.length <= 0) {
            message.Format("Wrote %d bytes.", static_cast<int>(file.ByteCount()));
            return EndStep(slot, STEP_DONE);
        }
        const std::uint32_t target =
            kind == Kind::Routines ? BOOT_RAM_BASE + (block.address - slot.baseAddress) : block.address;
        LoadPayload(request, block, target);
        slot.subState = WRITE_PREPARE;
        if (kind == Kind::Routines) {
            return STEP_BUSY; // the routines send their next block at the next tick
        }
        // Write sends the next block in the very tick in which this result arrived.
    }
}

} // namespace

void SetBufferReadError(const HexFile& file, ResultMessage& message) {
    message.Format(
        "Invalid record at line %ld of the buffer's working file.\nThe operation was stopped there.",
        file.ErrorLine());
}

StepResult WriteStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    return WriteCommon(state, slot, message, Kind::Memory);
}

StepResult WriteRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    return WriteCommon(state, slot, message, Kind::Routines);
}
