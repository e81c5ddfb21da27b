// A second front end, as small as one can be, written against the programmer's door alone: a
// Shell that keeps the status lines and the boxes, a loop that ticks every 10 ms and at once
// when the port it is told to watch has bytes, and one board driven through a load and an
// operation. It runs against tarnwik-board as a program, in real time, as a user's front end
// would; the board's memory is then read back from the board's own dump.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BoardProcess.h"
#include "Files.h"
#include "HexRecordText.h"
#include "TempFolder.h"

// ---- The front end: from here to its end mark, nothing but the door's headers ----
#include <poll.h>

#include "Programmer.h"

namespace mini {

// What the user is shown: each status text and each box, as a line.
class LineShell : public Shell {
public:
    std::vector<std::string> lines;
    void SetStatusText(const char* text) override { lines.emplace_back(text); }
    bool MessageBox(const char* caption, const char* text, BoxKind) override {
        lines.push_back(std::string(caption) + ": " + text);
        return true; // every question answered yes
    }
    void SetFileSizeText(const char*) override {}
    void UpdateBusyState(bool, OperationCode) override {}
    void Beep(BeepKind) override {}
    void SetPortStatusText(const char*) override {}
    void SetTitle(const char*) override {}
    void EnableVerificationResults(bool) override {}
};

// Ticks while the door needs ticks: every 10 ms, and at once when the port it watches is readable.
void RunUntilIdle(Programmer& programmer) {
    while (programmer.NeedsTicks()) {
        programmer.Tick();
        const PortWatch watch = programmer.WatchPort();
        if (watch.handle == NO_PORT_WAIT) {
            ::poll(nullptr, 0, MAIN_TIMER_INTERVAL_MS);
            continue;
        }
        pollfd port{static_cast<int>(watch.handle), POLLIN, 0};
        if (::poll(&port, 1, MAIN_TIMER_INTERVAL_MS) > 0) {
            programmer.PortReadable();
        }
    }
}

// Loads the file and runs the operation on the board at port: the texts the user was shown.
std::vector<std::string> Operate(const std::string& port, const std::string& file, OperationCode code,
                                 const ProgrammerOptions& options) {
    LineShell shell;
    Programmer programmer(shell, options);
    programmer.Start();
    programmer.SelectPort(port);
    programmer.QueueLoad(file);
    RunUntilIdle(programmer);
    if (programmer.Request(code)) {
        RunUntilIdle(programmer);
    }
    programmer.Release();
    return shell.lines;
}

} // namespace mini
// ---- The front end's end ----

namespace {

using namespace tarnwik_test;

// Signals the board and waits for its dump of the primary memory; empty when none came in 10 s.
std::vector<std::uint8_t> Dump(BoardProcess& board, const std::string& path, std::size_t size) {
    std::filesystem::remove(path);
    ::kill(board.Pid(), SIGUSR1);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 1000 && bytes.size() < size; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        bytes = ReadFileBytes(path);
    }
    return bytes;
}

// The texts of one run, with what the board then holds where the image goes.
struct Outcome {
    std::vector<std::string> lines;
    std::vector<std::uint8_t> held;
};

TEST(SecondFrontEnd, ProgramsVerifiesAndErasesOneBoardThroughTheDoorAlone) {
    TempFolder dir;
    const std::string dump = dir.File("memory.bin");
    BoardProcess board({"--dump", dump});
    ASSERT_TRUE(board.Ok()) << board.Error();
    std::vector<std::uint8_t> image(3000);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    const std::uint32_t base = 0x4000;
    const std::string file = dir.File("image.hex");
    ASSERT_TRUE(WriteWholeFile(file, HexText(base, image)));
    ProgrammerOptions options;
    options.resultsPath = dir.File("Verify.dat");
    auto run = [&](OperationCode code) {
        Outcome r;
        r.lines = mini::Operate(board.DevicePath(), file, code, options);
        const std::vector<std::uint8_t> memory = Dump(board, dump, 0x200000);
        if (memory.size() == 0x200000u) {
            r.held.assign(memory.begin() + base, memory.begin() + base + image.size());
        }
        return r;
    };

    // Each run is a programmer of its own, as a front end started once for each would be.
    const Outcome programmed = run(OP_PROGRAM);
    ASSERT_FALSE(programmed.lines.empty());
    EXPECT_EQ(programmed.lines.back(), "Device verified.");
    EXPECT_TRUE(programmed.held == image) << "the board holds the image byte for byte";
    const Outcome verified = run(OP_VERIFY);
    ASSERT_FALSE(verified.lines.empty());
    EXPECT_EQ(verified.lines.back(), "Device verified.");
    const Outcome erased = run(OP_ERASE);
    ASSERT_FALSE(erased.lines.empty());
    EXPECT_EQ(erased.lines.back(), "Memory erased.");
    EXPECT_TRUE(erased.held == std::vector<std::uint8_t>(image.size(), 0xFF)) << "erased again";
    for (const Outcome* r : {&programmed, &verified, &erased}) {
        for (const std::string& line : r->lines) {
            EXPECT_EQ(line.find("Error"), std::string::npos) << line;
        }
    }
}

} // namespace
