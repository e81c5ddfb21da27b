// Read and Read Memory Routines: the board's memory, or its boot RAM, into a new working file.
// Each answer's bytes gather in batches of 192 that are appended to the working file and,
// while the grid is short, shown in it; the next request asks from the first byte not yet
// received, so a short answer moves the address by what the board actually sent. A Read of a
// range (ProgrammerState::readRange) asks only for the range's bytes and ends at its end.
#include "BufferView.h"
#include "Operations.h"

namespace {

constexpr std::uint8_t READ_ASKING = 2;  // the next request is to go out
constexpr std::uint8_t READ_SENDING = 3; // its answer is awaited
constexpr int GRID_SHOW_ROWS = 200;      // batches are shown while the grid has fewer rows
constexpr std::uint32_t READ_PENDING_SIZE = 192;

enum class Kind { Memory, Routines };

struct ReadScratch : StepScratch {
    std::uint32_t nextAddress = 0; // the board address asked for next
    // The bytes received but not yet written to the working file, the last of them at
    // nextAddress - 1.
    std::uint8_t pending[READ_PENDING_SIZE] = {};
    std::uint32_t pendingCount = 0;
    // A read of a range ends at its end, and keeps no byte beyond it.
    bool ranged = false;
    std::uint32_t rangeEnd = 0;
};

// Appends the pending bytes to the working file at the address where they belong, and shows
// them while the grid is still short. False when the working file cannot be written.
bool FlushPending(ProgrammerState& state, ReadScratch& read) {
    const std::uint32_t count = read.pendingCount;
    if (count == 0) {
        return true;
    }
    const std::uint32_t address = read.nextAddress - count;
    if (!state.hexFile.WriteData(address, read.pending, static_cast<int>(count))) {
        return false;
    }
    if (state.grid.RowCount() < GRID_SHOW_ROWS) {
        state.grid.ShowBlock(address, static_cast<std::int32_t>(count), read.pending);
        // Scrolling later goes on reading from the first batch the grid has not shown.
        state.grid.SetScrollCursor(state.hexFile.Tell());
    }
    read.pendingCount = 0;
    return true;
}

StepResult Finish(ProgrammerState& state, ReadScratch& read, OperationSlot& slot, ResultMessage& message) {
    // The last lines may still wait in the stream's buffer: a read is done only once every
    // byte received, and the end record after them, has reached the working copy.
    if (!FlushPending(state, read) || !state.hexFile.EndImage() || !state.hexFile.Flush()) {
        message.Set("Error writing to device file.");
        return EndStep(slot, STEP_FAILED);
    }
    // The view's range covers the whole image read, as after a load.
    state.grid.IndexRows(state.hexFile);
    message.Set("Done.");
    return EndStep(slot, STEP_DONE);
}

StepResult ReadCommon(ProgrammerState& state, OperationSlot& slot, ResultMessage& message, Kind kind) {
    ReadScratch& read = slot.subState == 0 ? FreshScratch<ReadScratch>(slot) : ScratchOf<ReadScratch>(slot);
    if (slot.subState == 0) {
        const std::optional<ReadRange> range = kind == Kind::Memory ? state.readRange : std::nullopt;
        if (range) {
            // Refused before the buffer is given up and before anything is sent.
            const std::string problem = ReadRangeProblem(*range, IsPrimaryMemorySelected(state));
            if (!problem.empty()) {
                message.Format("Cannot read that range: %s.", problem.c_str());
                return EndStep(slot, STEP_FAILED);
            }
        }
        message.Set("Reading memory...");
        // From here on the previous buffer is gone, whatever happens later.
        ResetBufferView(state);
        if (kind == Kind::Routines) {
            slot.command = BOARD_READ_BOOT_RAM;
            read.nextAddress = BOOT_RAM_BASE;
        } else if (IsPrimaryMemorySelected(state)) {
            slot.command = BOARD_READ_PRIMARY;
            read.nextAddress = 0;
        } else {
            slot.command = BOARD_READ_SECONDARY;
            read.nextAddress = SECONDARY_READ_BASE;
        }
        read.pendingCount = 0;
        read.ranged = range.has_value();
        if (range) {
            read.nextAddress = range->start;
            read.rangeEnd = range->start + range->length;
        }
        // The whole range the board can hold; a board with less ends the read early. The boot
        // RAM is read in whole blocks, the last one past its end.
        std::uint32_t total = READ_ADDRESS_LIMIT - read.nextAddress;
        if (range) {
            total = range->length;
        } else if (kind == Kind::Routines) {
            const std::uint32_t span = BOOT_RAM_READ_END - read.nextAddress;
            total = (span + TRANSFER_BLOCK_SIZE - 1) / TRANSFER_BLOCK_SIZE * TRANSFER_BLOCK_SIZE;
        }
        state.scheduler.SetProgress(0, total);
        if (state.hexFile.FileOpen()) {
            state.hexFile.Close();
        }
        if (!state.hexFile.Open("", FILE_WRITE)) {
            message.Set("Error opening temp device data file.");
            return EndStep(slot, STEP_FAILED);
        }
        slot.subState = READ_ASKING;
    }
    if (slot.subState != READ_ASKING && slot.subState != READ_SENDING) {
        TARNWIK_UNREACHABLE_STATE(message);
        return EndStep(slot, STEP_FAILED);
    }

    // An answer with data is followed by the next request in the same call: the line does
    // not wait for the next tick.
    for (;;) {
        // A range's last request asks only for the bytes left in it.
        const std::uint32_t left = read.rangeEnd - read.nextAddress;
        if (slot.subState == READ_ASKING) {
            if (kind == Kind::Routines && read.nextAddress >= BOOT_RAM_READ_END) {
                return Finish(state, read, slot, message);
            }
            message.Format("Reading at %07x...", read.nextAddress);
            const int count = read.ranged && left < static_cast<std::uint32_t>(TRANSFER_BLOCK_SIZE)
                                  ? static_cast<int>(left)
                                  : TRANSFER_BLOCK_SIZE;
            StartRead(state, slot, read.nextAddress, count);
            slot.subState = READ_SENDING;
        }
        int n = 0;
        const StepResult result = ExchangeRead(state, slot, message, n);
        if (result != STEP_DONE) {
            return EndStep(slot, result);
        }
        slot.subState = READ_ASKING;
        if (n == 0) {
            return Finish(state, read, slot, message);
        }
        const ReceivedFrame& frame = state.link.frame;
        if (read.ranged && static_cast<std::uint32_t>(n) > left) {
            n = static_cast<int>(left); // a board that sends more than asked: the rest lies past the range
        }
        for (int i = 0; i < n; ++i) {
            read.pending[read.pendingCount++] = frame.data[READ_RESULT_DATA + i];
            read.nextAddress += 1;
            if (read.pendingCount == READ_PENDING_SIZE && !FlushPending(state, read)) {
                message.Set("Error writing to device file.");
                return EndStep(slot, STEP_FAILED);
            }
        }
        state.scheduler.AddProgress(static_cast<std::uint32_t>(n));
        const std::uint32_t end = read.ranged ? read.rangeEnd : READ_ADDRESS_LIMIT;
        if (kind == Kind::Memory && read.nextAddress >= end) {
            return Finish(state, read, slot, message);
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
