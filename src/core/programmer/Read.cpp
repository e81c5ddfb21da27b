// Read and Read Memory Routines: the board's memory, or its boot RAM, into a new working file.
// Each answer's bytes gather in batches of 192 that are appended to the working file and,
// while the grid is short, shown in it; the next request asks from the first byte not yet
// received, so a short answer moves the address by what the board actually sent. A Read of a
// range (ProgrammerState::readRange) asks only for the range's bytes and ends at its end.
#include "BufferCommands.h"
#include "Operations.h"
#include "Scheduler.h"

namespace {

constexpr std::uint8_t READ_SENDING = 3;
constexpr int GRID_SHOW_ROWS = 200; // batches are shown while the grid has fewer rows

enum class Kind { Memory, Routines };

StepResult End(OperationSlot& slot, StepResult result) {
    slot.subState = 0;
    return result;
}

// Appends the pending bytes to the working file at the address where they belong, and shows
// them while the grid is still short. False when the working file cannot be written.
bool FlushPending(ProgrammerState& state) {
    const std::uint32_t count = state.read.pendingCount;
    if (count == 0) {
        return true;
    }
    const std::uint32_t address = state.read.nextAddress - count;
    if (!state.hexFile.WriteData(address, state.read.pending, static_cast<int>(count))) {
        return false;
    }
    if (state.grid.RowCount() < GRID_SHOW_ROWS) {
        state.grid.ShowBlock(address, static_cast<std::int32_t>(count), state.read.pending);
        // Scrolling later goes on reading from the first batch the grid has not shown.
        state.grid.SetScrollCursor(state.hexFile.Tell());
    }
    state.read.pendingCount = 0;
    return true;
}

StepResult Finish(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    // The last lines may still wait in the stream's buffer: a read is done only once every
    // byte received, and the end record after them, has reached the working copy.
    if (!FlushPending(state) || !state.hexFile.EndImage() || !state.hexFile.Flush()) {
        message.Set("Error writing to device file.");
        return End(slot, STEP_FAILED);
    }
    // The view's range covers the whole image read, as after a load.
    state.grid.IndexRows(state.hexFile);
    message.Set("Done.");
    return End(slot, STEP_DONE);
}

StepResult ReadCommon(ProgrammerState& state, OperationSlot& slot, ResultMessage& message, Kind kind) {
    if (slot.subState == 0) {
        const std::optional<ReadRange> range = kind == Kind::Memory ? state.readRange : std::nullopt;
        if (range) {
            // Refused before the buffer is given up and before anything is sent.
            const std::string problem = ReadRangeProblem(*range, IsPrimaryMemorySelected(state));
            if (!problem.empty()) {
                message.Format("Cannot read that range: %s.", problem.c_str());
                return End(slot, STEP_FAILED);
            }
        }
        message.Set("Reading memory...");
        // From here on the previous buffer is gone, whatever happens later.
        ResetBufferView(state);
        if (kind == Kind::Routines) {
            slot.command = BOARD_READ_BOOT_RAM;
            state.read.nextAddress = BOOT_RAM_BASE;
        } else if (IsPrimaryMemorySelected(state)) {
            slot.command = BOARD_READ_PRIMARY;
            state.read.nextAddress = 0;
        } else {
            slot.command = BOARD_READ_SECONDARY;
            state.read.nextAddress = SECONDARY_READ_BASE;
        }
        state.read.pendingCount = 0;
        state.read.ranged = range.has_value();
        if (range) {
            state.read.nextAddress = range->start;
            state.read.rangeEnd = range->start + range->length;
        }
        // The whole range the board can hold; a board with less ends the read early. The boot
        // RAM is read in whole blocks, the last one past its end.
        state.progressDone = 0;
        if (range) {
            state.progressTotal = range->length;
        } else if (kind == Kind::Routines) {
            const std::uint32_t span = BOOT_RAM_READ_END - state.read.nextAddress;
            state.progressTotal =
                (span + TRANSFER_BLOCK_SIZE - 1) / TRANSFER_BLOCK_SIZE * TRANSFER_BLOCK_SIZE;
        } else {
            state.progressTotal = READ_ADDRESS_LIMIT - state.read.nextAddress;
        }
        if (state.hexFile.FileOpen()) {
            state.hexFile.Close();
        }
        if (!state.hexFile.Open("", FILE_WRITE)) {
            message.Set("Error opening temp device data file.");
            return End(slot, STEP_FAILED);
        }
        slot.subState = READ_SENDING;
    }
    if (slot.subState != READ_SENDING) {
        TARNWIK_UNREACHABLE_STATE(message);
        return End(slot, STEP_FAILED);
    }

    // An answer with data is followed by the next request in the same call: the line does
    // not wait for the next tick.
    for (;;) {
        if (kind == Kind::Routines && state.read.nextAddress >= BOOT_RAM_READ_END) {
            return Finish(state, slot, message);
        }
        message.Format("Reading at %07x...", state.read.nextAddress);
        // A range's last request asks only for the bytes left in it.
        const std::uint32_t left = state.read.rangeEnd - state.read.nextAddress;
        const int count = state.read.ranged && left < static_cast<std::uint32_t>(TRANSFER_BLOCK_SIZE)
                              ? static_cast<int>(left)
                              : TRANSFER_BLOCK_SIZE;
        int n = 0;
        const StepResult result = ExchangeRead(state, slot, message, state.read.nextAddress, count, n);
        if (result == STEP_BUSY) {
            return STEP_BUSY;
        }
        if (result != STEP_DONE) {
            return End(slot, result);
        }
        if (n == 0) {
            return Finish(state, slot, message);
        }
        const ReceivedFrame& frame = state.link.frame;
        if (state.read.ranged && static_cast<std::uint32_t>(n) > left) {
            n = static_cast<int>(left); // a board that sends more than asked: the rest lies past the range
        }
        for (int i = 0; i < n; ++i) {
            state.read.pending[state.read.pendingCount++] = frame.data[READ_RESULT_DATA + i];
            state.read.nextAddress += 1;
            if (state.read.pendingCount == READ_PENDING_SIZE && !FlushPending(state)) {
                message.Set("Error writing to device file.");
                return End(slot, STEP_FAILED);
            }
        }
        state.progressDone += static_cast<std::uint32_t>(n);
        const std::uint32_t end = state.read.ranged ? state.read.rangeEnd : READ_ADDRESS_LIMIT;
        if (kind == Kind::Memory && state.read.nextAddress >= end) {
            return Finish(state, slot, message);
        }
    }
}

} // namespace

StepResult ReadStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    return ReadCommon(state, slot, message, Kind::Memory);
}

StepResult ReadRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    return ReadCommon(state, slot, message, Kind::Routines);
}
