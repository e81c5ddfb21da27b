// Loading a file as a scheduled operation (OP_OPEN_FILE): the file is checked and copied to the
// working copy over as many ticks as it takes, then the grid's row index is built, each tick
// taking a share of the work in time and in bytes so that the window stays live.
#include <algorithm>
#include <climits>
#include <cstring>

#include "BufferCommands.h"
#include "BufferView.h"

namespace {

const char* const TEXT_COULD_NOT_OPEN = "Could not open file.";

} // namespace

void SetLoadFailure(ResultMessage& message, const char* fileName, const std::string& reason) {
    if (reason.empty()) {
        message.Set(TEXT_COULD_NOT_OPEN);
        return;
    }
    // The reason must stand whole: a name too long for the text loses its middle instead.
    std::string name = fileName != nullptr ? fileName : "";
    constexpr std::size_t PUNCTUATION = 3; // the line break, the colon and the space
    const std::size_t fixed = std::strlen(TEXT_COULD_NOT_OPEN) + PUNCTUATION + reason.size();
    const std::size_t room = ResultMessage::CAPACITY - 1 > fixed ? ResultMessage::CAPACITY - 1 - fixed : 0;
    if (name.size() > room) {
        const std::string ellipsis = "...";
        const std::size_t kept = room > ellipsis.size() ? room - ellipsis.size() : 0;
        name = name.substr(0, kept / 2) + ellipsis + name.substr(name.size() - (kept - kept / 2));
    }
    message.Format("%s\n%s: %s", TEXT_COULD_NOT_OPEN, name.c_str(), reason.c_str());
}

namespace {

constexpr std::uint8_t OPEN_LOADING = 1;    // the file is copied and checked, piece by piece
constexpr std::uint8_t OPEN_INDEXING = 2;   // the grid's row index is built, block by block
constexpr int INDEX_BLOCKS_AT_A_TIME = 256; // a few hundred microseconds of the index's pass
const char* const TEXT_LOADING = "Loading the file...";
const char* const TEXT_INDEXING = "Laying out the grid...";

std::uint32_t Clamped(std::uint64_t count) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, UINT32_MAX));
}

struct OpenScratch : StepScratch {
    ResultMessage before; // the text that a file without any block leaves standing
};

} // namespace

StepResult OpenFileStep(ProgrammerState& state, OperationSlot& slot, ResultMessage& message,
                        const char* fileName) {
    // A tick's share of a large load, in time and in bytes: the window stays live between two.
    const std::int32_t started = state.Now();
    auto timeSpent = [&state, started] {
        const std::int32_t elapsed = state.Now() - started;
        return state.load.sliceMs > 0 && (elapsed >= state.load.sliceMs || elapsed < 0);
    };
    // from: where this tick's bytes began (of the file, then of the working copy's index pass).
    auto sliceSpent = [&state, &timeSpent](std::uint64_t from, std::uint64_t at) {
        return timeSpent() || at - from >= state.load.sliceBytes;
    };
    HexFile& file = state.hexFile;
    if (slot.subState == 0) {
        state.grid.Reset();
        FreshScratch<OpenScratch>(slot).before = message;
        state.scheduler.SetProgress(0, 0);
        // The previous working file goes, whether or not the new one opens.
        if (!file.BeginLoad(fileName)) {
            SetLoadFailure(message, fileName, file.OpenFailureReason());
            return EndStep(slot, STEP_FAILED);
        }
        state.scheduler.SetProgress(0, Clamped(file.LoadSize()));
        slot.subState = OPEN_LOADING;
    }
    if (slot.subState == OPEN_LOADING) {
        const std::uint64_t from = file.LoadDone();
        for (;;) {
            const HexFile::LoadStep step = file.ContinueLoad(state.load.sliceBytes);
            state.scheduler.SetProgressDone(Clamped(file.LoadDone()));
            if (step == HexFile::LoadStep::FAILED) {
                SetLoadFailure(message, fileName, file.OpenFailureReason());
                return EndStep(slot, STEP_FAILED);
            }
            if (step == HexFile::LoadStep::DONE) {
                break;
            }
            if (sliceSpent(from, file.LoadDone())) {
                message.Set(TEXT_LOADING);
                return STEP_BUSY;
            }
        }
        if (!state.grid.ShowOpeningBlocks(file)) {
            // No block: the grid stays empty and the text is left as it was.
            message = ScratchOf<OpenScratch>(slot).before;
            return EndStep(slot, STEP_DONE);
        }
        if (!state.load.indexesGrid) {
            message.Set("Done.");
            return EndStep(slot, STEP_DONE);
        }
        state.grid.BeginIndex(file);
        state.scheduler.SetProgress(0, Clamped(file.WorkingSize()));
        slot.subState = OPEN_INDEXING;
    }
    if (slot.subState == OPEN_INDEXING) {
        const auto from = static_cast<std::uint64_t>(state.grid.IndexPosition());
        while (!state.grid.ContinueIndex(file, INDEX_BLOCKS_AT_A_TIME)) {
            const auto at = static_cast<std::uint64_t>(state.grid.IndexPosition());
            state.scheduler.SetProgressDone(Clamped(at));
            if (sliceSpent(from, at)) {
                message.Set(TEXT_INDEXING);
                return STEP_BUSY;
            }
        }
        message.Set("Done.");
        return EndStep(slot, STEP_DONE);
    }
    TARNWIK_UNREACHABLE_STATE(message);
    return EndStep(slot, STEP_FAILED);
}
