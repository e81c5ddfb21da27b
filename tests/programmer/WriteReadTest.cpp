// Write and Read against the simulated board: what goes on the line (blocks, flags, addresses,
// the same-tick hand-over), what lands in the board's memory, and what a read brings back.
#include "FileSizeLimit.h"
#include "ProgrammerTestSupport.h"
#include <ostream>

using namespace tarnwik_test;

namespace {

// 16 KiB with gaps, across the 64 KiB boundary, in 32-byte records.
Image GappedImage() {
    Image image;
    AddRun(image, 0xE000, 0x1000, 1);  // 0xE000..0xEFFF
    AddRun(image, 0xF020, 0x1FC0, 2);  // gap of 32 bytes, then on across 0x10000 to 0x10FDF
    AddRun(image, 0x11000, 0x0040, 3); // a gap of 32 bytes inside a transfer block
    AddRun(image, 0x12000, 0x0FC0, 4); // a wide gap
    AddRun(image, 0x13000, 0x0040, 5);
    return image;
}

TEST(WriteRead, ImageWithGapsAndA64KBoundaryRoundTripsByteForByte) {
    BoardOptions options;
    options.faults.readEnd = 0x14000; // the board's data ends after the image
    Rig rig(options);
    const Image image = GappedImage();
    ASSERT_EQ(image.size(), 16384u);
    ASSERT_TRUE(rig.Load(image, 32));
    ASSERT_EQ(rig.state.hexFile.ByteCount(), 16384u);

    ASSERT_TRUE(rig.Run(OP_WRITE));
    EXPECT_EQ(rig.Text(), "Wrote 16384 bytes.");
    EXPECT_FALSE(rig.Failed());
    EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::Primary, image), image);

    // Every block at most 192 bytes, at its own address, with the flags of first, middle, last.
    const auto writes = RequestsOf(rig.board.Board(), BOARD_WRITE_PRIMARY);
    ASSERT_GE(writes.size(), 86u);
    std::uint32_t sent = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto& p = writes[i].payload;
        ASSERT_GE(p.size(), 7u);
        const int n = p[5];
        EXPECT_EQ(p.size(), static_cast<std::size_t>(n + 6));
        EXPECT_LE(n, 192);
        sent += static_cast<std::uint32_t>(n);
        const std::uint8_t want = i == 0 ? BLOCK_FIRST : sent >= 16384u ? BLOCK_LAST : BLOCK_MIDDLE;
        EXPECT_EQ(p[4], want) << "block " << i;
        for (int k = 0; k < n; ++k) {
            const std::uint32_t at = AddressOf(writes[i]) + static_cast<std::uint32_t>(k);
            const auto found = image.find(at);
            EXPECT_EQ(p[6 + k], found != image.end() ? found->second : 0xFF) << "address " << at;
        }
    }
    EXPECT_EQ(writes.back().payload[4], BLOCK_LAST);

    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.Text(), "Device verified.");

    ASSERT_TRUE(rig.Run(OP_READ));
    EXPECT_EQ(rig.Text(), "Done.");
    const Image read = ImageOf(rig.state.hexFile);
    ASSERT_EQ(read.size(), 0x14000u);
    EXPECT_EQ(rig.state.hexFile.ByteCount(), 0x14000u);
    for (const auto& [address, byte] : read) {
        const auto found = image.find(address);
        ASSERT_EQ(byte, found != image.end() ? found->second : 0xFF) << "address " << address;
    }
}

TEST(WriteRead, WriteSendsEachNextBlockInTheTickOfTheLastResult) {
    Rig rig;
    ASSERT_TRUE(rig.Load(Bytes(0, 10 * 192)));
    const int before = rig.driver.ticks;
    ASSERT_TRUE(rig.Run(OP_WRITE));
    // Without pacing a block takes one tick: its acknowledgement and result come together and
    // the next request goes out at once. The routines send their next block a tick later.
    // One tick to send the first block, one per block, and the idle tick.
    EXPECT_EQ(rig.driver.ticks - before, 1 + 10 + 1);

    Rig routines;
    ASSERT_TRUE(routines.Load(Bytes(0x3000, 2 * 192)));
    const int start = routines.driver.ticks;
    ASSERT_TRUE(routines.Run(OP_WRITE_ROUTINES));
    EXPECT_EQ(routines.Text(), "Wrote 384 bytes.");
    // Per block: the tick that sends it and the tick of its answer; the idle tick.
    EXPECT_EQ(routines.driver.ticks - start, 2 * 2 + 1);
}

TEST(WriteRead, ReadAndVerifySendTheirNextRequestInTheTickOfTheAnswer) {
    BoardOptions options;
    options.faults.readEnd = 3 * 192;
    Rig rig(options);
    ASSERT_TRUE(rig.Load(Bytes(0, 3 * 192)));
    PresetImage(rig.board.Board(), BoardMemory::Primary, Bytes(0, 3 * 192));
    int before = rig.driver.ticks;
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    ASSERT_EQ(rig.Text(), "Device verified.");
    // The first request; each block's answer, with the next request sent in the same tick; the
    // idle tick.
    EXPECT_EQ(rig.driver.ticks - before, 1 + 3 + 1);
    before = rig.driver.ticks;
    ASSERT_TRUE(rig.Run(OP_READ));
    ASSERT_EQ(rig.Text(), "Done.");
    // Three answers with data and one without, each in one tick after the first request.
    EXPECT_EQ(rig.driver.ticks - before, 1 + 4 + 1);
}

struct FlagCase {
    const char* name;
    OperationCode code;
    std::uint32_t base;
    std::uint32_t count;
    std::vector<std::uint32_t> addresses; // of the requests
    std::vector<int> lengths;
    std::vector<std::uint8_t> flags;
    std::vector<std::string> texts; // the progress texts
};

// Test output names the row, not its bytes.
void PrintTo(const FlagCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(WriteFlags, BlocksCarryTheirFlagsAndAddresses) {
    const FlagCase& c = GetParam();
    Rig rig;
    ASSERT_TRUE(rig.Load(Bytes(c.base, c.count)));
    ASSERT_TRUE(rig.Run(c.code));
    EXPECT_FALSE(rig.Failed()) << rig.Text();
    const std::uint8_t command = c.code == OP_WRITE ? BOARD_WRITE_PRIMARY : BOARD_WRITE_BOOT_RAM;
    const auto writes = RequestsOf(rig.board.Board(), command);
    ASSERT_EQ(writes.size(), c.addresses.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(AddressOf(writes[i]), c.addresses[i]) << i;
        EXPECT_EQ(writes[i].payload[5], c.lengths[i]) << i;
        EXPECT_EQ(writes[i].payload[4], c.flags[i]) << i;
    }
    for (const std::string& text : c.texts) {
        EXPECT_NE(std::find(rig.shell.statusTexts.begin(), rig.shell.statusTexts.end(), text),
                  rig.shell.statusTexts.end())
            << text;
    }
    EXPECT_EQ(rig.Text(), "Wrote " + std::to_string(c.count) + " bytes.");
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFlags,
                         ::testing::Values(FlagCase{"OneBlockIsOnly",
                                                    OP_WRITE,
                                                    0x100,
                                                    64,
                                                    {0x100},
                                                    {64},
                                                    {BLOCK_ONLY},
                                                    {"Writing 64 of 64 bytes at 0000100..."}},
                                           FlagCase{"OneRoutinesBlockIsLast",
                                                    OP_WRITE_ROUTINES,
                                                    0x3000,
                                                    64,
                                                    {0x400},
                                                    {64},
                                                    {BLOCK_LAST},
                                                    {"Writing 64 of 64 bytes at 0000400..."}},
                                           FlagCase{"TwoHundredBytesFirstThenLast",
                                                    OP_WRITE,
                                                    0,
                                                    200,
                                                    {0, 0xC0},
                                                    {192, 8},
                                                    {BLOCK_FIRST, BLOCK_LAST},
                                                    {"Writing 192 of 200 bytes at 0000000...",
                                                     "Writing 8 of 200 bytes at 00000c0..."}},
                                           FlagCase{"RoutinesMovedTo0x400",
                                                    OP_WRITE_ROUTINES,
                                                    0x3000,
                                                    400,
                                                    {0x400, 0x4C0, 0x580},
                                                    {192, 192, 16},
                                                    {BLOCK_FIRST, BLOCK_MIDDLE, BLOCK_LAST},
                                                    {"Writing 192 of 400 bytes at 00004c0..."}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteRead, BoardErrorsEndTheWriteWithTheirTexts) {
    BoardOptions options;
    options.faults.writeError = 5;
    Rig rig(options);
    ASSERT_TRUE(rig.Load(Bytes(0x1234, 300)));
    ASSERT_TRUE(rig.Run(OP_WRITE));
    EXPECT_EQ(rig.Text(), "Write failed (Error Code: 5) at address 0001234.");
    EXPECT_TRUE(rig.Failed());
    EXPECT_EQ(RequestsOf(rig.board.Board(), BOARD_WRITE_PRIMARY).size(), 1u);

    ASSERT_TRUE(rig.Run(OP_WRITE_ROUTINES));
    EXPECT_EQ(rig.Text(), "Write failed at address 0000400.");
    EXPECT_TRUE(rig.Failed());
}

TEST(WriteRead, SecondaryMemoryUsesItsCodes) {
    BoardOptions options;
    options.faults.readEnd = 0x20000 + 0x300;
    Rig rig(options);
    rig.programmer.SelectMemory(MemoryChoice::Secondary);
    const Image image = Bytes(0x20000, 0x300);
    ASSERT_TRUE(rig.Load(image));
    ASSERT_TRUE(rig.Run(OP_WRITE));
    EXPECT_EQ(RequestsOf(rig.board.Board(), BOARD_WRITE_SECONDARY).size(), 4u);
    EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::Secondary, image), image);
    ASSERT_TRUE(rig.Run(OP_READ));
    EXPECT_EQ(rig.Text(), "Done.");
    EXPECT_EQ(AddressOf(RequestsOf(rig.board.Board(), BOARD_READ_SECONDARY).front()), 0x20000u);
    EXPECT_EQ(ImageOf(rig.state.hexFile), image);
}

TEST(WriteRead, ReadWithoutAWorkingFileFailsAtOnce) {
    Rig rig;
    const char* saved = std::getenv("TMPDIR");
    const std::string before = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", rig.dir.File("no-such-folder").c_str(), 1);
    const bool ran = rig.Run(OP_READ);
    if (saved != nullptr) {
        ::setenv("TMPDIR", before.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    ASSERT_TRUE(ran);
    EXPECT_EQ(rig.Text(), "Error opening temp device data file.");
    EXPECT_TRUE(rig.Failed());
    EXPECT_TRUE(rig.board->Requests().empty());
}

TEST(WriteRead, ShortReadsAskOnFromTheLastByteReturned) {
    BoardOptions options;
    options.faults.readLimit = 100;
    options.faults.readEnd = 0x2A0;
    Rig rig(options);
    const Image image = Bytes(0, 0x2A0, 7);
    PresetImage(rig.board.Board(), BoardMemory::Primary, image);
    ASSERT_TRUE(rig.Run(OP_READ));
    EXPECT_EQ(rig.Text(), "Done.");
    const auto reads = RequestsOf(rig.board.Board(), BOARD_READ_PRIMARY);
    ASSERT_EQ(reads.size(), 8u); // 7 answers of data (the last of 72), then no data
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(AddressOf(reads[i]), i < 7 ? 100u * i : 0x2A0u);
        EXPECT_EQ(reads[i].payload[4], 192);
    }
    EXPECT_EQ(ImageOf(rig.state.hexFile), image);
}

TEST(WriteRead, ReadRoutinesTakesThreeRequestsAnd576Bytes) {
    Rig rig;
    const Image image = Bytes(0x400, 0x400, 9);
    PresetImage(rig.board.Board(), BoardMemory::BootRam, image);
    ASSERT_TRUE(rig.Run(OP_READ_ROUTINES));
    EXPECT_EQ(rig.Text(), "Done.");
    const auto reads = RequestsOf(rig.board.Board(), BOARD_READ_BOOT_RAM);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(AddressOf(reads[0]), 0x400u);
    EXPECT_EQ(AddressOf(reads[1]), 0x4C0u);
    EXPECT_EQ(AddressOf(reads[2]), 0x580u);
    const Image read = ImageOf(rig.state.hexFile);
    ASSERT_EQ(read.size(), 576u);
    EXPECT_EQ(read.begin()->first, 0x400u);
    EXPECT_EQ(read.rbegin()->first, 0x63Fu);
    for (const auto& [address, byte] : read) {
        EXPECT_EQ(byte, image.at(address));
    }
}

TEST(WriteRead, ReadFromZeroStopsAtTheAddressLimit) {
    Rig rig;
    ASSERT_TRUE(rig.Run(OP_READ, 100000));
    EXPECT_EQ(rig.Text(), "Done.");
    const auto reads = RequestsOf(rig.board.Board(), BOARD_READ_PRIMARY);
    EXPECT_EQ(reads.size(), 10923u);
    // The 10923rd answer carries the address past 0x200000; the simulated memory ends there,
    // so its last answer is 128 bytes.
    EXPECT_EQ(rig.state.hexFile.ByteCount(), 0x200000u);
}

TEST(WriteRead, ReadWithNoDataGivesAnEmptyUntitledBuffer) {
    BoardOptions options;
    options.faults.readEnd = 0x20000; // the secondary memory answers no data at its start
    Rig rig(options);
    ASSERT_TRUE(rig.Load(Bytes(0, 64)));
    rig.programmer.SelectMemory(MemoryChoice::Secondary);
    ASSERT_TRUE(rig.Run(OP_READ));
    EXPECT_EQ(rig.Text(), "Done.");
    EXPECT_EQ(rig.state.grid.LoadedRows(), 0);
    EXPECT_EQ(rig.state.hexFile.ByteCount(), 0u);
    EXPECT_TRUE(rig.state.fileName.empty());
    EXPECT_EQ(rig.shell.title, std::string(BASE_CAPTION) + " - Untitled");
}

TEST(WriteRead, ReadShowsItsBeginningAndScrollingLoadsTheRestInOrder) {
    BoardOptions options;
    options.faults.readEnd = 0x10000;
    Rig rig(options);
    ASSERT_TRUE(rig.Run(OP_READ));
    ASSERT_EQ(rig.Text(), "Done.");
    // Batches of 12 rows are shown while the grid has fewer than 200 rows.
    EXPECT_EQ(rig.state.grid.LoadedRows(), 17 * 12);
    // The first scroll that leaves fewer than 200 rows below the top loads on from there.
    DataGridTopLeftChanged(rig.state, 10);
    const int loaded = rig.state.grid.LoadedRows();
    ASSERT_GT(loaded, 17 * 12);
    for (int row = 1; row <= loaded; row += 37) {
        char want[16];
        std::snprintf(want, sizeof want, "%07x", (row - 1) * 16);
        EXPECT_EQ(rig.state.grid.CellText(row, 0), want) << row;
    }
}

TEST(WriteRead, ScrollingLoadsNothingWhileAReadWritesTheWorkingFile) {
    BoardOptions options;
    options.faults.readEnd = 0x8000;
    Rig rig(options);
    ASSERT_TRUE(RequestOperation(rig.state, OP_READ));
    for (int i = 0; i < 400 && rig.state.grid.LoadedRows() < 200; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
    }
    ASSERT_EQ(rig.state.scheduler.Current(), OP_READ);
    const int before = rig.state.grid.LoadedRows();
    DataGridTopLeftChanged(rig.state, before);
    EXPECT_EQ(rig.state.grid.LoadedRows(), before);
    ASSERT_TRUE(rig.driver.RunUntilIdle(100000));
    EXPECT_EQ(rig.Text(), "Done.");
}

} // namespace

TEST(WriteRead, AWorkingFileThatCannotBeWrittenEndsTheReadWithItsError) {
    struct Case {
        const char* name;
        std::uint32_t dataEnd; // the board's data end: what the read brings
    } const cases[] = {
        // Fits in the stream's buffer: refused only when the read flushes it at the end.
        {"RefusedAtTheEnd", 0x40},
        // Overflows the buffer during the read: refused by a batch in the middle.
        {"RefusedInTheMiddle", 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardOptions options;
        options.faults.readEnd = c.dataEnd;
        Rig rig(options);
        bool ran = false;
        {
            const FileSizeLimit limit(100);
            ran = rig.Run(OP_READ);
        }
        ASSERT_TRUE(ran);
        EXPECT_EQ(rig.Text(), "Error writing to device file.");
        EXPECT_TRUE(rig.Failed());
    }
}
