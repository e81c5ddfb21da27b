// Verify and Verify Memory Routines: what is recorded in "Verify.dat", and that no verdict of
// success is given unless every byte of the buffer was compared with bytes the board sent.
#include "ProgrammerTestSupport.h"
#include "WorkingCopy.h"
#include <ostream>

using namespace tarnwik_test;

namespace {

// Builds one expected results line: seven hex digits of address, two of expected data, two of
// received data, then CR LF. Line(70, 0xFF, 0x00) gives "0000046 FF 00\r\n", which is 15
// characters; the abort test cuts its first line at that length. The precisions are minimums, so
// both values must already lie in 0 to 255. A complement made with ~ is a negative int and has to
// be cast to a byte first, or it would print as eight digits.
std::string Line(std::uint32_t address, int expected, int received) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7X %.2X %.2X\r\n", address, expected, received);
    return text;
}

// The status line and the message box must both carry exactly this text, line break included.
const char* const FAILED_TEXT =
    "Verification failed.\nExecute \"Operation->Verification Results\" to view detail";

// The image spans six blocks of 192 bytes, and Verify keeps one line per differing block. Blocks
// 0, 2 and 4 start at 0, 384 and 768, so the lines expected are for addresses 5, 484 and 768.
// Address 9 differs too but must not appear, because address 5 came first in the same block.
TEST(Verify, MismatchesInThreeBlocksGiveThreeLines) {
    Rig rig;
    const Image image = Bytes(0, 6 * 192, 3);
    ASSERT_TRUE(rig.Load(image));
    PresetImage(rig.board.Board(), BoardMemory::Primary, image);
    auto& board = rig.board.Board();
    // Two differences in block 0 (only the first is recorded), one in block 2, one in block 4.
    board.Preset(BoardMemory::Primary, 5, {static_cast<std::uint8_t>(image.at(5) ^ 0x55)});
    board.Preset(BoardMemory::Primary, 9, {static_cast<std::uint8_t>(image.at(9) ^ 0x0F)});
    board.Preset(BoardMemory::Primary, 2 * 192 + 100, {static_cast<std::uint8_t>(~image.at(2 * 192 + 100))});
    board.Preset(BoardMemory::Primary, 4 * 192, {0x00});
    // The other changed bytes are made by XOR or complement and so always differ from the image.
    // This one is a fixed 0x00, which is a difference only if the image does not hold 0x00 there.
    ASSERT_NE(image.at(4 * 192), 0x00);

    // Run gives true even though the verdict is a failure, so the verdict has to be checked
    // through the text, the box and the state.
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.Text(), FAILED_TEXT);
    ASSERT_EQ(rig.shell.boxes.size(), 1u);
    EXPECT_EQ(rig.shell.boxes[0].text, FAILED_TEXT);
    EXPECT_TRUE(rig.state.VerifyMismatch);
    EXPECT_TRUE(rig.shell.verificationResultsEnabled);
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
    EXPECT_EQ(rig.VerifyLines(), Line(5, image.at(5), image.at(5) ^ 0x55) +
                                     Line(2 * 192 + 100, image.at(2 * 192 + 100),
                                          static_cast<std::uint8_t>(~image.at(2 * 192 + 100))) +
                                     Line(4 * 192, image.at(4 * 192), 0x00));
    // The next Verify empties the file and starts without mismatches.
    PresetImage(board, BoardMemory::Primary, image);
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.Text(), "Device verified.");
    EXPECT_FALSE(rig.state.VerifyMismatch);
    EXPECT_EQ(rig.VerifyLines(), "");
}

// The buffer holds 0 to 63 and 80 to 143. Verify covers the whole span, 80 + 64 = 144 bytes, and
// expects 0xFF wherever the buffer has no data. The line for address 70 therefore shows FF as
// expected data although no such byte was loaded, and being the first of its block it also shows
// that 64 to 69 matched.
TEST(Verify, GapInsideABlockMustReadAsErased) {
    Rig rig;
    Image image = Bytes(0, 64, 1);
    AddRun(image, 80, 64, 2); // 16 bytes of gap at 64..79, inside the first block
    ASSERT_TRUE(rig.Load(image));
    PresetImage(rig.board.Board(), BoardMemory::Primary, image);
    rig.board->Preset(BoardMemory::Primary, 70, {0x00});
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.VerifyLines(), Line(70, 0xFF, 0x00));
    EXPECT_EQ(rig.shell.statusTexts.front(), "Verifying 144 bytes at address 0000000...");
}

TEST(Verify, ShortAnswersAreFollowedByRequestsForTheRestOfTheBlock) {
    BoardOptions options;
    // The board now sends at most 50 bytes per answer. A block of 192 takes four requests, for
    // 192, 142, 92 and 42 bytes, each starting where the last answer ended. The second block does
    // the same from 192, and the last 400 - 384 = 16 bytes fit in one answer.
    options.faults.readLimit = 50;
    Rig rig(options);
    const Image image = Bytes(0, 400, 4);
    ASSERT_TRUE(rig.Load(image));
    PresetImage(rig.board.Board(), BoardMemory::Primary, image);
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.Text(), "Device verified.");
    const auto reads = RequestsOf(rig.board.Board(), BOARD_READ_PRIMARY);
    const std::vector<std::pair<std::uint32_t, int>> want = {
        {0, 192}, {50, 142}, {100, 92}, {150, 42}, {192, 192}, {242, 142}, {292, 92}, {342, 42}, {384, 16}};
    ASSERT_EQ(reads.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(AddressOf(reads[i]), want[i].first) << i;
        // The payload of a read request is four address bytes followed by the count, which fits
        // one byte because a block is 192 at most.
        EXPECT_EQ(reads[i].payload[4], want[i].second) << i;
    }

    // A difference in the part of a block that came with a later answer is found there.
    rig.board->Preset(BoardMemory::Primary, 170, {static_cast<std::uint8_t>(image.at(170) ^ 1)});
    // Address 170 arrives in the fourth answer of block 0, the one that starts at 150.
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.Text(), FAILED_TEXT);
    EXPECT_EQ(rig.VerifyLines(), Line(170, image.at(170), image.at(170) ^ 1));
}

struct NoDataCase {
    const char* name;
    OperationCode code;
    BoardMemory memory;
    std::uint32_t base;    // of the buffer
    std::uint32_t count;   // bytes in the buffer
    // Added modulo 2^32, so a board address below the buffer address is written as a wrapped
    // unsigned value: 0x400 - 0x3000u is 0xFFFFD400, and buffer address 0x3400 plus that is board
    // address 0x800.
    std::uint32_t offset;  // board address - buffer address
    std::uint32_t readEnd; // the board's data ends here (0: its memory's end)
    const char* text;      // the failure, naming the first buffer address not verified
};

// Test output names the row, not its bytes.
void PrintTo(const NoDataCase& c, std::ostream* os) {
    *os << c.name;
}

class VerifyNoData : public ::testing::TestWithParam<NoDataCase> {};

// The board holds the image correctly as far as it can answer, so no byte differs and the missing
// data alone must cause the failure.
TEST_P(VerifyNoData, BoardWithoutDataForTheRestIsAFailureNamingTheFirstAddress) {
    const NoDataCase& c = GetParam();
    BoardOptions options;
    options.faults.readEnd = c.readEnd;
    Rig rig(options);
    const Image image = Bytes(c.base, c.count, 5);
    ASSERT_TRUE(rig.Load(image));
    PresetImage(rig.board.Board(), c.memory, image, c.offset);
    ASSERT_TRUE(rig.Run(c.code));
    EXPECT_EQ(rig.Text(), c.text);
    EXPECT_TRUE(rig.Failed());
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
    // Looks through each status text shown in the run, so a success announced before the failure
    // is caught as well.
    for (const std::string& shown : rig.shell.statusTexts) {
        EXPECT_NE(shown, "Device verified.");
        EXPECT_NE(shown, "Boot RAM verified.");
    }
}

// In the first row 0x150 is 336, inside the block from 192 to 383. In the second, 0x1180 lies 384
// bytes, exactly two blocks, past the base. In the third the buffer maps to board addresses from
// 0x400 and the data stops at 0x800, which is buffer address 0x3400. The lambda turns row names
// into test name suffixes, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyNoData,
    ::testing::Values(NoDataCase{"DeviceDataEndsInsideABlock", OP_VERIFY, BoardMemory::Primary, 0, 0x200, 0,
                                 0x150,
                                 "Verify incomplete: the board sent no data for address 0000150.\n"
                                 "The buffer from there on was not verified."},
                      NoDataCase{"DeviceDataEndsAtABlock", OP_VERIFY, BoardMemory::Primary, 0x1000, 0x300, 0,
                                 0x1180,
                                 "Verify incomplete: the board sent no data for address 0001180.\n"
                                 "The buffer from there on was not verified."},
                      NoDataCase{"BufferRunsPastTheBootRam", OP_VERIFY_ROUTINES, BoardMemory::BootRam, 0x3000,
                                 0x500, 0x400 - 0x3000u, 0,
                                 "Verify incomplete: the board sent no data for address 0003400.\n"
                                 "The buffer from there on was not verified."}),
    [](const auto& info) { return std::string(info.param.name); });

// The routines sit at 0x3000 in the buffer and at 0x400 in the boot RAM. A download ends with its
// own verify, whose 400 bytes are read as 192, 192 and 16, at steps of 0xC0.
TEST(Verify, RoutinesCompareAt0x400AndNameBufferAddresses) {
    Rig rig;
    const Image image = Bytes(0x3000, 400, 6);
    ASSERT_TRUE(rig.Load(image));
    ASSERT_TRUE(rig.Run(OP_DOWNLOAD_ROUTINES));
    EXPECT_EQ(rig.Text(), "Boot RAM verified.");
    EXPECT_EQ(BoardImage(rig.board.Board(), BoardMemory::BootRam, image, 0x400 - 0x3000u), image);
    const auto reads = RequestsOf(rig.board.Board(), BOARD_READ_BOOT_RAM);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(AddressOf(reads[0]), 0x400u);
    EXPECT_EQ(AddressOf(reads[1]), 0x4C0u);
    EXPECT_EQ(AddressOf(reads[2]), 0x580u);

    // Board address 0x4C5 is 0xC5 past 0x400, so the message must name buffer address 0x30C5. It
    // lies in the second block, read from 0x4C0.
    rig.board->Preset(BoardMemory::BootRam, 0x4C5, {static_cast<std::uint8_t>(image.at(0x30C5) ^ 0x80)});
    ASSERT_TRUE(rig.Run(OP_VERIFY_ROUTINES));
    char want[128];
    std::snprintf(want, sizeof want,
                  "Verify failed at 00030C5. Buffer data is %02X while device data is %02X.",
                  image.at(0x30C5), image.at(0x30C5) ^ 0x80);
    EXPECT_EQ(rig.Text(), want);
    EXPECT_TRUE(rig.Failed());
    // Unlike the device verify, this one names the differing byte in its message and leaves the
    // mismatch flag unset.
    EXPECT_FALSE(rig.state.VerifyMismatch);
    // The download before made three reads, so a count of two also shows that the record covers
    // this run alone.
    EXPECT_EQ(RequestsOf(rig.board.Board(), BOARD_READ_BOOT_RAM).size(), 2u); // stopped at the first
}

// The two failures come at different stages. With an empty buffer the operation starts and then
// fails without sending the board a request. With a results file that cannot be created, the
// request itself is refused and no operation becomes current.
TEST(Verify, EmptyBufferAndTheResultsFileThatCannotBeCreated) {
    Rig rig;
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.Text(), "No data in memory to verify against.");
    EXPECT_TRUE(rig.Failed());
    EXPECT_TRUE(rig.board->Requests().empty());

    Rig missing({}, "no-such-folder/Verify.dat");
    ASSERT_TRUE(missing.Load(Bytes(0, 16)));
    // Drops boxes left from loading, so that the count below covers the refused request alone.
    missing.shell.boxes.clear();
    EXPECT_FALSE(RequestOperation(missing.state, OP_VERIFY));
    EXPECT_EQ(missing.state.scheduler.Current(), OP_NONE);
    ASSERT_EQ(missing.shell.boxes.size(), 1u);
    EXPECT_NE(missing.shell.boxes[0].text.find("Verify.dat"), std::string::npos);
    EXPECT_FALSE(missing.state.VerifyResultsFile.IsOpen());
}

TEST(Verify, AbortClosesTheResultsFileWithTheLinesSoFar) {
    Rig rig;
    const Image image = Bytes(0, 10 * 192, 8);
    ASSERT_TRUE(rig.Load(image));
    rig.board->Preset(BoardMemory::Primary, 0, {static_cast<std::uint8_t>(~image.at(0))});
    ASSERT_TRUE(RequestOperation(rig.state, OP_VERIFY));
    // Six ticks must leave the ten-block verify unfinished, which the assertion after the loop
    // confirms. How many blocks were compared by then is left open, so only the first recorded
    // line is checked at the end.
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(rig.driver.Tick());
    }
    ASSERT_EQ(rig.state.scheduler.Current(), OP_VERIFY);
    RequestAbort(rig.state);
    // The abort is carried out by the next tick, which must still run before the operation is gone
    // and the file closed.
    ASSERT_TRUE(rig.driver.Tick());
    EXPECT_EQ(rig.state.scheduler.Current(), OP_NONE);
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
    // Block 0 differs at 0; the erased board differs from block 1 on at its first byte.
    EXPECT_EQ(rig.VerifyLines().substr(0, 15), Line(0, image.at(0), static_cast<std::uint8_t>(~image.at(0))));
}

// The working copy broken behind the working file's back, far enough in that it is read from
// disk in mid-transfer: Write and Verify stop with a failure instead of a success.
TEST(Verify, BufferLineUnreadableInMidTransferIsAFailure) {
    Rig rig;
    const Image image = Bytes(0, 0x10000, 9);
    ASSERT_TRUE(rig.Load(image));
    const std::string working = rig.state.hexFile.WorkingName();
    std::string text = ReadWorkingCopy(working);
    // The match is the CR that ends one record, so the next record's colon is at + 2. Two count
    // digits, four address digits and two type digits follow, which puts the second digit of the
    // first data byte at + 12.
    const std::size_t at = text.find("\r\n:", 100000);
    ASSERT_NE(at, std::string::npos);
    text[at + 12] = 'G'; // a data digit of the line after it
    std::FILE* copy = OpenWorkingCopy(working, "r+b");
    ASSERT_NE(copy, nullptr);
    // Overwrites a single character in place, so the file keeps its length and each later record
    // stays at its offset.
    std::fseek(copy, static_cast<long>(at + 12), SEEK_SET);
    std::fputc('G', copy);
    std::fclose(copy);
    const int line =
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 2;
    char want[160];
    std::snprintf(want, sizeof want,
                  "Invalid record at line %d of the buffer's working file.\nThe operation was stopped there.",
                  line);

    ASSERT_TRUE(rig.Run(OP_WRITE));
    EXPECT_EQ(rig.Text(), want);
    EXPECT_TRUE(rig.Failed());
    const auto writes = RequestsOf(rig.board.Board(), BOARD_WRITE_PRIMARY);
    ASSERT_FALSE(writes.empty());
    // The whole buffer would take at least 341 block writes. Some writes but fewer than that show
    // that the transfer began and stopped midway.
    EXPECT_LT(writes.size(), 0x10000u / 192);

    // The broken record is still in the working copy, so Verify must stop at the same line with
    // the same text.
    ASSERT_TRUE(rig.Run(OP_VERIFY));
    EXPECT_EQ(rig.Text(), want);
    EXPECT_TRUE(rig.Failed());
    EXPECT_FALSE(rig.state.VerifyResultsFile.IsOpen());
}

// Answers that claim more bytes than they carry, or are too short for the count: invalid
// responses, never compared or stored.
struct ShortFrameCase {
    const char* name;
    OperationCode code;
    std::uint8_t command;
    std::vector<std::uint8_t> request; // the payload the programmer sends first
    // The length of this data, not the count it claims, is the number the failure text reports.
    std::vector<std::uint8_t> result;  // the board's result data
    const char* text;
};

// Test output names the row, not its bytes.
void PrintTo(const ShortFrameCase& c, std::ostream* os) {
    *os << c.name;
}

class ShortFrames : public ::testing::TestWithParam<ShortFrameCase> {};

// The test plays the board by hand, one step per tick: take the request, acknowledge it, then send
// the malformed result. The tick between the two answers lets the programmer handle the
// acknowledgement before the result arrives.
TEST_P(ShortFrames, AreInvalidResponses) {
    const ShortFrameCase& c = GetParam();
    HandRig hand;
    ASSERT_TRUE(hand.pty.Ok());
    ASSERT_TRUE(hand.Load(Bytes(0, 16, 1)));
    ASSERT_TRUE(RequestOperation(hand.state, c.code));
    hand.Tick(); // opens the port and sends the first request
    ASSERT_EQ(hand.TakeRequest(c.command, c.request), EncodedFrame(c.command, c.request));
    ASSERT_TRUE(hand.Answer(BOARD_ACK, {c.command}));
    hand.Tick();
    ASSERT_TRUE(hand.Answer(c.command, c.result));
    hand.Tick();
    EXPECT_EQ(hand.state.scheduler.Current(), OP_NONE);
    EXPECT_STREQ(hand.state.scheduler.Message().c_str(), c.text);
    ASSERT_EQ(hand.shell.boxes.size(), 1u);
    // Only a file in write mode, as when reading from the board, is checked for stored bytes. In
    // the other modes the 16 loaded bytes are still there rightfully, so the count is replaced by
    // 0.
    EXPECT_EQ(hand.state.hexFile.FileMode() == FILE_WRITE ? hand.state.hexFile.ByteCount() : 0u, 0u);
}

// Four address bytes, the BLOCK_ONLY marker, the count 16 and the data, 22 bytes in all. The data
// must come from the same Bytes(0, 16, 1) that the test loads, or the request taken from the
// programmer would not match.
std::vector<std::uint8_t> WriteRequest() {
    std::vector<std::uint8_t> p = {0, 0, 0, 0, BLOCK_ONLY, 16};
    for (int i = 0; i < 16; ++i) {
        p.push_back(static_cast<std::uint8_t>(Bytes(0, 16, 1).at(static_cast<std::uint32_t>(i))));
    }
    return p;
}

// A read result is four address bytes, a count and the data. The first row claims 50 bytes but
// carries 10, so 5 + 10 = 15 is reported; the verify row claims 16 and carries 3, giving 8. Three
// bytes end before the count is reached. A write result needs at least an error code, and the code
// 5 needs an address after it.
INSTANTIATE_TEST_SUITE_P(Cases, ShortFrames,
                         ::testing::Values(ShortFrameCase{"ReadCountBeyondTheFrame",
                                                          OP_READ,
                                                          BOARD_READ_PRIMARY,
                                                          {0, 0, 0, 0, 192},
                                                          {0, 0, 0, 0, 50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                                                          "Incomplete response (15 bytes) received."},
                                           ShortFrameCase{"ReadWithoutCount",
                                                          OP_READ,
                                                          BOARD_READ_PRIMARY,
                                                          {0, 0, 0, 0, 192},
                                                          {0, 0, 0},
                                                          "Incomplete response (3 bytes) received."},
                                           ShortFrameCase{"VerifyCountBeyondTheFrame",
                                                          OP_VERIFY,
                                                          BOARD_READ_PRIMARY,
                                                          {0, 0, 0, 0, 16},
                                                          {0, 0, 0, 0, 16, 1, 2, 3},
                                                          "Incomplete response (8 bytes) received."},
                                           ShortFrameCase{"WriteWithoutErrorCode",
                                                          OP_WRITE,
                                                          BOARD_WRITE_PRIMARY,
                                                          WriteRequest(),
                                                          {},
                                                          "Incomplete response (0 bytes) received."},
                                           ShortFrameCase{"WriteErrorWithoutAddress",
                                                          OP_WRITE,
                                                          BOARD_WRITE_PRIMARY,
                                                          WriteRequest(),
                                                          {5},
                                                          "Incomplete response (1 bytes) received."}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
