// Program and Download Memory Routines: the sub-steps in order on their own slots, the
// verification threshold of 10240 bytes, and the results file closed whatever the end.
#include "ProgrammerTestSupport.h"
#include <ostream>

using namespace tarnwik_test;

namespace {

struct ThresholdCase {
    const char* name;
    std::uint32_t count;
    bool verifies;
    const char* text;
};

// Test output names the row, not its bytes.
void PrintTo(const ThresholdCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(ProgramThreshold, VerifiesOnlyBelow10240Bytes) {
    const ThresholdCase& c = GetParam();
    Rig rig;
    rig.board->Preset(BoardMemory::Primary, 0, std::vector<std::uint8_t>(0x3000, 0x00)); // not erased
    const Image image = Bytes(0, c.count, 11);
    ASSERT_TRUE(rig.Load(image));
    ASSERT_TRUE(rig.Run(OP_PROGRAM));
    EXPECT_EQ(rig.Text(), c.text);
    EXPECT_FALSE(rig.Failed());
    EXPECT_EQ(rig.state.programLeftUnverified, !c.verifies); // front ends say so
    EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::Primary, image), image);
    const auto& requests = rig.board->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().code, BOARD_ERASE_PRIMARY);
    EXPECT_EQ(RequestsOf(rig.board.Board(), BOARD_READ_PRIMARY).empty(), !c.verifies);
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
    EXPECT_EQ(rig.VerifyLines(), "");
    // The texts of a sub-step that hands over are replaced in the same tick and never shown.
    for (const std::string& shown : rig.shell.statusTexts) {
        EXPECT_NE(shown, "Memory erased.");
        if (c.verifies) {
            EXPECT_NE(shown, "Wrote " + std::to_string(c.count) + " bytes.");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramThreshold,
                         ::testing::Values(ThresholdCase{"Below", 10239, true, "Device verified."},
                                           ThresholdCase{"At", 10240, false, "Wrote 10240 bytes."}),
                         [](const auto& info) { return std::string(info.param.name); });

// A composite's progress is one count over its phases: from the erase on, its total is the
// bytes it writes and verifies, and its count never falls back; it ends at that total.
struct CountCase {
    const char* name;
    OperationCode code;
    std::uint32_t bytes;
    std::uint32_t total;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class CompositeCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(CompositeCount, OneCountOverEraseWriteAndVerify) {
    const CountCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.Load(Bytes(c.code == OP_DOWNLOAD_ROUTINES ? 0x400 : 0, c.bytes, 5)));
    ASSERT_TRUE(RequestOperation(rig.state, c.code));
    std::uint32_t last = 0;
    bool counted = false;
    for (int i = 0; i < 200000 && rig.state.scheduler.Current() != OP_NONE; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
        if (rig.state.scheduler.Current() == OP_NONE) {
            break;
        }
        ASSERT_EQ(rig.state.scheduler.ProgressTotal(), c.total) << "after " << i << " ticks";
        ASSERT_GE(rig.state.scheduler.ProgressDone(), last);
        ASSERT_LE(rig.state.scheduler.ProgressDone(), c.total);
        last = rig.state.scheduler.ProgressDone();
        counted = counted || (last > 0 && last < c.total);
    }
    EXPECT_FALSE(rig.Failed()) << rig.Text();
    EXPECT_TRUE(counted);
    EXPECT_EQ(rig.state.scheduler.ProgressDone(), c.total);
    EXPECT_EQ(rig.state.scheduler.ProgressTotal(), c.total);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompositeCount,
                         ::testing::Values(CountCase{"ProgramThatVerifies", OP_PROGRAM, 3000, 6000},
                                           CountCase{"ProgramThatDoesNot", OP_PROGRAM, 10240, 10240},
                                           CountCase{"DownloadRoutines", OP_DOWNLOAD_ROUTINES, 300, 600}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Program, EraseFailureSendsNoWrite) {
    BoardOptions options;
    options.faults.eraseError = 255;
    Rig rig(options);
    ASSERT_TRUE(rig.Load(Bytes(0, 100)));
    ASSERT_TRUE(rig.Run(OP_PROGRAM));
    EXPECT_EQ(rig.Text(), "Erase failed. Error code: 255");
    EXPECT_TRUE(rig.Failed());
    EXPECT_EQ(rig.board->Requests().size(), 1u);
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
}

// An empty buffer is refused before anything goes on the wire: none loaded, or File New after
// a load, which leaves the working file open with its byte count (below and above the size at
// which Program stops verifying).
struct EmptyBufferCase {
    const char* name;
    OperationCode code;
    std::uint32_t loadedThenNew; // bytes loaded before File New; 0: nothing loaded
    const char* text;
};

void PrintTo(const EmptyBufferCase& c, std::ostream* os) {
    *os << c.name;
}

class EmptyBuffer : public ::testing::TestWithParam<EmptyBufferCase> {};

TEST_P(EmptyBuffer, IsRefusedWithNothingSent) {
    const EmptyBufferCase& c = GetParam();
    Rig rig;
    if (c.loadedThenNew > 0) {
        ASSERT_TRUE(rig.Load(Bytes(0, c.loadedThenNew, 13)));
        ResetBufferView(rig.state); // File New
        ASSERT_EQ(rig.state.hexFile.ByteCount(), c.loadedThenNew);
    }
    rig.board->Preset(BoardMemory::Primary, 0, {0x00}); // an erase would make it 0xFF
    rig.state.scheduler.Message().Set("before");
    ASSERT_TRUE(rig.Run(c.code));
    EXPECT_EQ(rig.Text(), c.text);
    EXPECT_TRUE(rig.Failed());
    ASSERT_EQ(rig.shell.boxes.size(), 1u);
    EXPECT_EQ(rig.shell.boxes[0].text, c.text);
    EXPECT_TRUE(rig.board->Requests().empty());
    EXPECT_EQ(rig.board.Board().Peek(BoardMemory::Primary, 0), 0x00);
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyBuffer,
    ::testing::Values(
        EmptyBufferCase{"ProgramNothingLoaded", OP_PROGRAM, 0, "No data in memory to program."},
        EmptyBufferCase{"ProgramAfterNewSmall", OP_PROGRAM, 500, "No data in memory to program."},
        EmptyBufferCase{"ProgramAfterNewLarge", OP_PROGRAM, 12000, "No data in memory to program."},
        EmptyBufferCase{"WriteNothingLoaded", OP_WRITE, 0, "No data in memory to write."},
        EmptyBufferCase{"WriteAfterNew", OP_WRITE, 500, "No data in memory to write."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Program, MismatchAfterWriteEndsWithTheVerificationFailedText) {
    Rig rig;
    const Image image = Bytes(0, 500, 12);
    ASSERT_TRUE(rig.Load(image));
    ASSERT_TRUE(RequestOperation(rig.state, OP_PROGRAM));
    // Once the first block is on the board, one of its bytes is changed behind the write's back.
    for (int i = 0; i < 1000 && RequestsOf(rig.board.Board(), BOARD_WRITE_PRIMARY).size() < 2; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
    }
    ASSERT_EQ(rig.state.scheduler.Current(), OP_PROGRAM);
    rig.board->Preset(BoardMemory::Primary, 10, {static_cast<std::uint8_t>(image.at(10) ^ 0xFF)});
    ASSERT_TRUE(rig.driver.RunUntilIdle(100000));
    EXPECT_EQ(rig.Text(), "Verification failed.\nExecute \"Operation->Verification Results\" to view detail");
    EXPECT_TRUE(rig.Failed());
    char line[32];
    std::snprintf(line, sizeof line, "000000A %02X %02X\r\n", image.at(10), image.at(10) ^ 0xFF);
    EXPECT_EQ(rig.VerifyLines(), line);
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
}

TEST(DownloadRoutines, EmptyBufferSendsNothing) {
    Rig rig;
    ASSERT_TRUE(rig.Run(OP_DOWNLOAD_ROUTINES));
    EXPECT_EQ(rig.Text(), "No data in memory to verify against.");
    EXPECT_TRUE(rig.Failed());
    EXPECT_TRUE(rig.board->Requests().empty());
}

TEST(DownloadRoutines, WriteFailureDoesNotVerify) {
    BoardOptions options;
    options.faults.writeError = 3;
    Rig rig(options);
    ASSERT_TRUE(rig.Load(Bytes(0x3000, 300)));
    ASSERT_TRUE(rig.Run(OP_DOWNLOAD_ROUTINES));
    EXPECT_EQ(rig.Text(), "Write failed at address 0000400.");
    EXPECT_TRUE(RequestsOf(rig.board.Board(), BOARD_READ_BOOT_RAM).empty());
}

TEST(DownloadRoutines, VerifyStartsInTheTickOfTheLastWriteResult) {
    Rig rig;
    ASSERT_TRUE(rig.Load(Bytes(0x3000, 100)));
    const int before = rig.driver.ticks;
    ASSERT_TRUE(rig.Run(OP_DOWNLOAD_ROUTINES));
    EXPECT_EQ(rig.Text(), "Boot RAM verified.");
    // The write sent; its acknowledgement and result together, with the read sent at once; the
    // read's acknowledgement and result together; the idle tick.
    EXPECT_EQ(rig.driver.ticks - before, 3 + 1);
}

} // namespace
