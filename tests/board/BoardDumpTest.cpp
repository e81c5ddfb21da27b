// tarnwik-board --dump PATH: on SIGUSR1 the program writes its whole primary memory to PATH, as
// it is at that moment. The benchmarks judge what a run left on the board by it, so it must be
// the board's memory byte for byte, written over as the board changes.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "BoardProcess.h"
#include "BoardSimulator.h"
#include "Files.h"
#include "HexRecordText.h"
#include "TempFolder.h"

namespace {

using namespace tarnwik_test;

// Signals the board and waits for its dump; empty when none came within 10 s.
std::vector<std::uint8_t> Dump(BoardProcess& board, const std::string& path) {
    std::filesystem::remove(path);
    ::kill(board.Pid(), SIGUSR1);
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFileBytes(path);
}

TEST(BoardDump, IsThePrimaryMemoryAsItIsNow) {
    TempFolder dir;
    const std::string dump = dir.File("memory.bin");
    BoardProcess board({"--dump", dump});
    ASSERT_TRUE(board.Ok()) << board.Error();
    std::vector<std::uint8_t> expected(BOARD_PRIMARY_END - BOARD_PRIMARY_BASE, 0xFF);
    EXPECT_TRUE(Dump(board, dump) == expected) << "erased at the start";

    std::vector<std::uint8_t> bytes(500);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 11 + 1);
    }
    const std::uint32_t at = 0x10000 - 100; // across a 64 KiB boundary
    WriteWholeFile(dir.File("image.hex"), HexText(at, bytes));
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), "write", dir.File("image.hex")});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::copy(bytes.begin(), bytes.end(), expected.begin() + at);
    const std::vector<std::uint8_t> written = Dump(board, dump);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected) << "the bytes written, and 0xFF everywhere else";
    EXPECT_FALSE(std::filesystem::exists(dump + ".part"));
}

} // namespace
