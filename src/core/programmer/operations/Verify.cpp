// Verify and Verify Memory Routines: the buffer is compared with the board block by block,
// reading the board's bytes with the read commands. Verify records the first differing byte
// of every block in "Verify.dat" and gives a verdict at the end; the routines, moved to 0x400,
// stop at the first difference. Only bytes the board actually sent are compared, and a verdict
// of success is given only when every byte of the buffer has been compared.
#include "Operations.h"

namespace {

constexpr std::uint8_t VERIFY_ASKING = 2;  // the next comparison request is to go out
constexpr std::uint8_t VERIFY_SENDING = 3; // its answer is awaited

enum class Kind { Memory, Routines };

struct VerifyScratch : StepScratch {
    TransferBlockReader blocks;       // the blocks of the working file, in order
    TransferBlock compareBlock;       // the buffer block being compared
    std::uint32_t requestAddress = 0; // board address of the comparison block's first byte
    int covered = 0;                  // bytes of compareBlock already compared
};

// The board address that corresponds to the comparison block's first byte.
std::uint32_t BoardAddressOf(const VerifyScratch& verify, const OperationSlot& slot, Kind kind) {
    const std::uint32_t address = verify.compareBlock.address;
    return kind == Kind::Routines ? BOOT_RAM_BASE + (address - slot.baseAddress) : address;
}

StepResult Verdict(ProgrammerState& state, OperationSlot& slot, ResultMessage& message, Kind kind) {
    if (kind == Kind::Routines) {
        message.Set("Boot RAM verified.");
        return EndStep(slot, STEP_DONE);
    }
    // The verdict completes the results file. Every other end of the operation leaves it to
    // the scheduler, which closes it whenever an operation ends.
    const bool whole = state.VerifyResultsFile.Close();
    if (!state.VerifyMismatch) {
        message.Set("Device verified.");
        return EndStep(slot, STEP_DONE);
    }
    // A results file that lost lines (a full disk) says so after the verdict.
    if (whole) {
        message.Set(TEXT_VERIFICATION_FAILED);
    } else {
        message.Format("%s\n%s", TEXT_VERIFICATION_FAILED, state.VerifyResultsFile.IncompleteText().c_str());
    }
    return EndStep(slot, STEP_FAILED);
}

// Moves on to the next comparison block: STEP_BUSY when there is one, else the verdict.
StepResult NextBlock(ProgrammerState& state, VerifyScratch& verify, OperationSlot& slot,
                     ResultMessage& message, Kind kind) {
    const TransferBlockReader::Result next = verify.blocks.Next(state.hexFile, false, verify.compareBlock);
    if (next == TransferBlockReader::INVALID) {
        SetBufferReadError(state.hexFile, message);
        return EndStep(slot, STEP_FAILED);
    }
    if (next != TransferBlockReader::BLOCK || verify.compareBlock.length <= 0) {
        return Verdict(state, slot, message, kind);
    }
    verify.covered = 0;
    verify.requestAddress = BoardAddressOf(verify, slot, kind);
    return STEP_BUSY;
}

StepResult VerifyCommon(ProgrammerState& state, OperationSlot& slot, ResultMessage& message, Kind kind) {
    VerifyScratch& verify =
        slot.subState == 0 ? FreshScratch<VerifyScratch>(slot) : ScratchOf<VerifyScratch>(slot);
    if (slot.subState == 0) {
        message.Clear();
        // The operation has started: the results of an earlier verification go (unless the
        // Program that runs this verification has emptied them already).
        if (kind == Kind::Memory && !state.VerifyResultsFile.Begin()) {
            message.Set(TEXT_RESULTS_NOT_EMPTIED);
            return EndStep(slot, STEP_FAILED);
        }
        if (BufferIsEmpty(state)) {
            message.Set("No data in memory to verify against.");
            return EndStep(slot, STEP_FAILED);
        }
        if (kind == Kind::Memory && !state.hexFile.FileOpen()) {
            return EndStep(slot, STEP_DONE);
        }
        const TransferBlockReader::Result first =
            verify.blocks.Next(state.hexFile, true, verify.compareBlock);
        if (first == TransferBlockReader::INVALID) {
            SetBufferReadError(state.hexFile, message);
            return EndStep(slot, STEP_FAILED);
        }
        if (first != TransferBlockReader::BLOCK || verify.compareBlock.length <= 0) {
            message.Set("No data to verify.");
            return EndStep(slot, STEP_DONE);
        }
        if (kind == Kind::Routines) {
            slot.command = BOARD_READ_BOOT_RAM;
            slot.baseAddress = verify.compareBlock.address;
        } else {
            slot.command = IsPrimaryMemorySelected(state) ? BOARD_READ_PRIMARY : BOARD_READ_SECONDARY;
        }
        verify.covered = 0;
        verify.requestAddress = BoardAddressOf(verify, slot, kind);
        state.scheduler.SetProgress(0, state.hexFile.ByteCount());
        slot.subState = VERIFY_ASKING;
    }
    if (slot.subState != VERIFY_ASKING && slot.subState != VERIFY_SENDING) {
        TARNWIK_UNREACHABLE_STATE(message);
        return EndStep(slot, STEP_FAILED);
    }

    // Each answer is followed by the next request in the same call, except after a block with
    // a difference: its "Verify failed at ..." text then stands in the status bar for a tick.
    for (;;) {
        // The part of the comparison block not yet compared: all of it, or what a short answer
        // left.
        const TransferBlock& block = verify.compareBlock;
        const int covered = verify.covered;
        const int wanted = block.length - covered;
        if (slot.subState == VERIFY_ASKING) {
            const std::uint32_t boardAddress = verify.requestAddress + static_cast<std::uint32_t>(covered);
            message.Format("Verifying %d bytes at address %07x...", wanted, boardAddress);
            StartRead(state, slot, boardAddress, wanted);
            slot.subState = VERIFY_SENDING;
        }
        int n = 0;
        const StepResult result = ExchangeRead(state, slot, message, n);
        if (result != STEP_DONE) {
            return EndStep(slot, result);
        }
        slot.subState = VERIFY_ASKING;
        if (n == 0) {
            // The board has no data where buffer bytes remain: they are not verified.
            message.Format("Verify incomplete: the board sent no data for address %07X.\n"
                           "The buffer from there on was not verified.",
                           block.address + static_cast<std::uint32_t>(covered));
            return EndStep(slot, STEP_FAILED);
        }
        const ReceivedFrame& frame = state.link.frame;
        const int received = n < wanted ? n : wanted; // bytes beyond those asked for are not ours
        int index = 0;
        if (!CompareBlock(block.bytes + covered, frame.data + READ_RESULT_DATA, received, index)) {
            const std::uint32_t address = block.address + static_cast<std::uint32_t>(covered + index);
            const std::uint8_t expected = block.bytes[covered + index];
            const std::uint8_t actual = frame.data[READ_RESULT_DATA + index];
            message.Format("Verify failed at %07X. Buffer data is %02X while device data is %02X.", address,
                           expected, actual);
            if (kind == Kind::Routines) {
                return EndStep(slot, STEP_FAILED);
            }
            // Only the first difference of a block is recorded; the rest of the block is passed
            // over.
            state.VerifyResultsFile.AddMismatch(address, expected, actual);
            state.VerifyMismatch = true;
            state.Ui().EnableVerificationResults(true);
            state.scheduler.AddProgress(static_cast<std::uint32_t>(wanted));
            return NextBlock(state, verify, slot, message, kind); // the next request at the next call
        }
        state.scheduler.AddProgress(static_cast<std::uint32_t>(received));
        verify.covered = covered + received;
        if (verify.covered < block.length) {
            continue; // the rest of the block, from the next address
        }
        const StepResult next = NextBlock(state, verify, slot, message, kind);
        if (next != STEP_BUSY) {
            return next;
        }
    }
}

} // namespace

StepResult VerifyStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    return VerifyCommon(state, slot, message, Kind::Memory);
}

StepResult VerifyRoutinesStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message) {
    return VerifyCommon(state, slot, message, Kind::Routines);
}
