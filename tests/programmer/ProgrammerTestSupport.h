// Helpers for the operations' tests: images (address -> byte) made up and read back from the
// working file, and a rig of the simulated board, a programmer (the door, with its state to
// look inside), a recording shell and the tick driver, stepped in the test's thread on the
// test's clock, and a programmer's state around a board played by hand (HandRig). Temporary folders, files,
// HEX text, the pty harness and HandBoard come from tests/common.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BufferCommands.h"
#include "Files.h"
#include "HandBoard.h"
#include "HexRecordText.h"
#include "Operations.h"
#include "SchedulerHarness.h"
#include "TempFolder.h"

namespace tarnwik_test {

// count pseudo-random bytes from address on, added to image.
inline void AddRun(Image& image, std::uint32_t address, std::uint32_t count, std::uint32_t seed = 1) {
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::uint32_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        image[address + i] = static_cast<std::uint8_t>(x >> 16);
    }
}

inline Image Bytes(std::uint32_t address, std::uint32_t count, std::uint32_t seed = 1) {
    Image image;
    AddRun(image, address, count, seed);
    return image;
}

// Every data byte of the working file, by address (the 0xFF of gaps left out).
inline Image ImageOf(HexFile& file) {
    Image image;
    HexCursor cursor;
    std::uint32_t address = 0;
    HexRecord record;
    while (file.ReadDataRecordAt(cursor, address, record)) {
        for (int i = 0; i < record.length; ++i) {
            image[address + static_cast<std::uint32_t>(i)] = record.data[i];
        }
    }
    return image;
}

// The board's memory over the image's addresses.
inline Image BoardImage(BoardSimulator& board, BoardMemory memory, const Image& like,
                        std::uint32_t offset = 0) {
    Image image;
    for (const auto& [address, byte] : like) {
        (void)byte;
        image[address] = board.Peek(memory, address + offset);
    }
    return image;
}

inline void PresetImage(BoardSimulator& board, BoardMemory memory, const Image& image,
                        std::uint32_t offset = 0) {
    for (const auto& [address, byte] : image) {
        board.Preset(memory, address + offset, {byte});
    }
}

inline std::uint32_t AddressOf(const BoardRequest& request) {
    const auto& p = request.payload;
    if (p.size() < 4) {
        return 0xFFFFFFFF;
    }
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The requests of one code, in order.
inline std::vector<BoardRequest> RequestsOf(BoardSimulator& board, std::uint8_t code) {
    std::vector<BoardRequest> found;
    for (const BoardRequest& request : board.Requests()) {
        if (request.code == code) {
            found.push_back(request);
        }
    }
    return found;
}

// The board on a pty, a programmer with a recording shell on the test's clock, the tick driver
// and a private folder for files and the results file: "Verify.dat" in the folder, or the one
// named (in the folder, unless its path is absolute).
struct Rig {
    explicit Rig(const BoardOptions& options = {}, const std::string& results = "Verify.dat")
        : board(options), programmer(shell, clock.Options(results[0] == '/' ? results : dir.File(results))),
          state(StateOf(programmer)), driver(programmer, board, clock) {
        SetUpDataGrid(state);
    }

    // Writes the image as a file and loads it as File Open does.
    bool Load(const Image& image, int recordLength = 16) {
        const std::string path = dir.File("buffer.hex");
        WriteWholeFile(path, HexText(image, recordLength));
        return LoadFile(path);
    }
    bool LoadFile(const std::string& path) {
        programmer.QueueLoad(path);
        return driver.RunUntilIdle(10) && programmer.ResultText() == "Done.";
    }

    // Requests the operation and ticks until it has ended; false when it did not end in time.
    bool Run(OperationCode code, int maxTicks = 200000) {
        shell.boxes.clear();
        shell.statusTexts.clear();
        board->ClearRequests();
        if (!programmer.Request(code)) {
            return false;
        }
        return driver.RunUntilIdle(maxTicks);
    }

    std::string Text() const { return programmer.ResultText(); }
    bool Failed() const { return !shell.boxes.empty(); }
    std::string VerifyLines() const { return ReadWholeFile(programmer.ResultsPath()); }

    TempFolder dir;
    PtyBoard board;
    TestClock clock;
    RecordingShell shell;
    Programmer programmer;
    ProgrammerState& state; // inside the programmer, for what the tests look at
    TickDriver driver;
};

// The parts a hand-played board works on, made before it.
struct HandParts {
    TempFolder dir;
    RawPty pty;
    TestClock clock;
    RecordingShell shell;
    ProgrammerState state{clock.Options(dir.File("Verify.dat")), &shell};
};

// A board played by hand (HandBoard.h) on a pty, a state, a recording shell and a private
// folder of its own, with "Verify.dat" in the folder.
struct HandRig : HandParts, HandBoard {
    HandRig() : HandBoard(state, pty, clock) { SetUpDataGrid(state); }

    // Writes the image as a file and loads it as File Open does.
    bool Load(const Image& image) {
        const std::string path = dir.File("buffer.hex");
        WriteWholeFile(path, HexText(image));
        state.fileName = path;
        QueueOperation(state, OP_OPEN_FILE);
        Tick();
        Tick();
        return std::string(state.scheduler.Message().c_str()) == "Done.";
    }
};

} // namespace tarnwik_test
