// A Read of a part of the selected memory: the range's text and its checks, the requests it
// sends (the last asks only for what is left), and a buffer that holds exactly the range's
// bytes from the board, whatever the board sends beyond it.
#include "ReadRange.h"
#include "ProgrammerTestSupport.h"

#include <ostream>

using namespace tarnwik_test;

namespace {

// The numbers are compared only for an accepted text and the problem only for a refused one, so
// the zeros and empty strings in the other fields of a row are fillers.
struct ParseCase {
    const char* name;
    const char* text;
    bool ok;
    std::uint32_t start;
    std::uint32_t length;
    const char* problem; // when refused
};

// GoogleTest finds this overload through the type's namespace and prints a failing row by its name
// instead of as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadRangeText : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ReadRangeText, IsReadAsTwoNumbersOrRefusedWithItsReason) {
    const ParseCase& c = GetParam();
    // No row expects 7 as its start, so a start that was left alone can be told from a parsed one,
    // and also from a range reset to 0.
    ReadRange range{7, 7};
    std::string problem;
    EXPECT_EQ(ParseReadRange(c.text, range, problem), c.ok);
    if (c.ok) {
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.length, c.length);
    } else {
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(range.start, 7u); // a refused text leaves the range as it was
    }
}

// The reason names the half at fault. A text with no colon has no halves and gets a third reason,
// which the rows below spell out.
constexpr const char* NOT_A_START = "START is not a number (hex with 0x, or decimal)";
constexpr const char* NOT_A_LENGTH = "LENGTH is not a number (hex with 0x, or decimal)";

// The rows fix the grammar. "010" is 10, not 8. "1:2:3" blames LENGTH, so the split is at the
// first colon and "2:3" is what fails to parse. 4294967295 is the largest number taken;
// 4294967296, which is 2 to the 32nd, is refused instead of wrapping to 0. Signs, blanks and
// trailing letters are refused as well, although the usual C conversions would let them pass.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRangeText,
    ::testing::Values(ParseCase{"Hex", "0x1000:0x200", true, 0x1000, 0x200, ""},
                      ParseCase{"Decimal", "4096:512", true, 4096, 512, ""},
                      ParseCase{"UpperCaseHex", "0X1f:0XaB", true, 0x1F, 0xAB, ""},
                      ParseCase{"LeadingZeroIsDecimalNotOctal", "010:0100", true, 10, 100, ""},
                      ParseCase{"Mixed", "0x20000:65536", true, 0x20000, 65536, ""},
                      ParseCase{"LargestNumber", "0xFFFFFFFF:4294967295", true, 0xFFFFFFFF, 0xFFFFFFFF, ""},
                      ParseCase{"NoColon", "0x1000", false, 0, 0, "not START:LENGTH"},
                      ParseCase{"Empty", "", false, 0, 0, "not START:LENGTH"},
                      ParseCase{"NoStart", ":16", false, 0, 0, NOT_A_START},
                      ParseCase{"NoLength", "16:", false, 0, 0, NOT_A_LENGTH},
                      ParseCase{"PrefixWithoutDigits", "0x:16", false, 0, 0, NOT_A_START},
                      ParseCase{"HexDigitsWithoutPrefix", "1f:16", false, 0, 0, NOT_A_START},
                      ParseCase{"Negative", "-1:16", false, 0, 0, NOT_A_START},
                      ParseCase{"Signed", "16:+16", false, 0, 0, NOT_A_LENGTH},
                      ParseCase{"Blank", " 16:16", false, 0, 0, NOT_A_START},
                      ParseCase{"TrailingText", "16:16k", false, 0, 0, NOT_A_LENGTH},
                      ParseCase{"TwoColons", "1:2:3", false, 0, 0, NOT_A_LENGTH},
                      ParseCase{"Beyond32Bits", "0x100000000:1", false, 0, 0, NOT_A_START},
                      ParseCase{"DecimalBeyond32Bits", "1:4294967296", false, 0, 0, NOT_A_LENGTH}),
    [](const auto& info) { return std::string(info.param.name); });

// The flag picks the lower bound: a primary range may start at 0, a secondary one not below
// 0x20000.
struct CheckCase {
    const char* name;
    ReadRange range;
    bool primary;
    const char* problem; // empty: the range can be read
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadRangeCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ReadRangeCheck, RefusesWhatTheMemoryCannotHold) {
    const CheckCase& c = GetParam();
    // The whole text is compared, so a valid range must give an empty string and a refused one
    // must show its computed end in hex.
    EXPECT_EQ(ReadRangeProblem(c.range, c.primary), c.problem);
}

// The end is start plus length and is itself outside the range: 0x1FFF00 + 0x100 = 0x200000 just
// fits, while a length of 0x101 gives 0x200001 and is refused. Adding 0xFFFFFFFF to itself needs
// more than 32 bits; a wrapped sum would show 0xFFFFFFFE in the text instead of 0x1FFFFFFFE.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRangeCheck,
    ::testing::Values(CheckCase{"OneByteAtTheStart", {0, 1}, true, ""},
                      CheckCase{"WholePrimaryMemory", {0, 0x200000}, true, ""},
                      CheckCase{"EndsAtTheLimit", {0x1FFF00, 0x100}, true, ""},
                      CheckCase{"ZeroLength", {0x100, 0}, true, "LENGTH is 0: the range holds no byte"},
                      CheckCase{"EndsOneBytePastTheLimit",
                                {0x1FFF00, 0x101},
                                true,
                                "the range ends at 0x200001, beyond the memory's end at 0x200000"},
                      CheckCase{"StartsAtTheLimit",
                                {0x200000, 1},
                                true,
                                "the range ends at 0x200001, beyond the memory's end at 0x200000"},
                      CheckCase{"SumBeyond32BitsDoesNotWrap",
                                {0xFFFFFFFF, 0xFFFFFFFF},
                                true,
                                "the range ends at 0x1FFFFFFFE, beyond the memory's end at 0x200000"},
                      CheckCase{"SecondaryFromItsBase", {0x20000, 0x1E0000}, false, ""},
                      CheckCase{"SecondaryBelowItsBase",
                                {0x1FFFF, 16},
                                false,
                                "START 0x1FFFF lies below the secondary memory's start at 0x20000"},
                      CheckCase{"PrimaryBelowTheSecondaryBase", {0x1FFFF, 16}, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The two lists run in parallel, with one entry for each request. The received count falls short
// of the range's length when the board's data ends early.
struct RangeReadCase {
    const char* name;
    BoardFaults faults;
    bool secondary;
    ReadRange range;
    std::vector<std::uint32_t> addresses; // of the read requests, in order
    std::vector<int> counts;              // the bytes each asked for
    std::uint32_t received;               // bytes from range.start on in the buffer at the end
};

void PrintTo(const RangeReadCase& c, std::ostream* os) {
    *os << c.name;
}

class RangeRead : public ::testing::TestWithParam<RangeReadCase> {};

// The read is checked from both sides: by the requests that reached the board, and by the image,
// count and progress left in the programmer.
TEST_P(RangeRead, AsksForTheRangeAloneAndKeepsExactlyItsBytes) {
    const RangeReadCase& c = GetParam();
    BoardOptions options;
    options.faults = c.faults;
    Rig rig(options);
    const BoardMemory memory = c.secondary ? BoardMemory::Secondary : BoardMemory::Primary;
    // Bytes that differ from the erased 0xFF before, inside and after the range.
    const std::uint32_t from = c.range.start >= 0x400 ? c.range.start - 0x400 : 0;
    // For a start of 0x1234 and 16 bytes the preset runs from 0xE34 up to 0x1644, 0x400 bytes to
    // either side of the range. A byte kept from outside would thus show as real data in the
    // comparison below.
    PresetImage(rig.board.Board(), memory, Bytes(from, c.range.length + 0x800, 9));
    if (c.secondary) {
        rig.programmer.SelectMemory(MemoryChoice::Secondary);
    }
    rig.programmer.SetReadRange(c.range);

    ASSERT_TRUE(rig.Run(OP_READ));
    EXPECT_EQ(rig.Text(), "Done.");
    EXPECT_FALSE(rig.Failed());

    const std::uint8_t code = c.secondary ? BOARD_READ_SECONDARY : BOARD_READ_PRIMARY;
    const auto reads = RequestsOf(rig.board.Board(), code);
    // This must stop the test on a mismatch, because the loop indexes both expected lists by the
    // number of requests that were seen.
    ASSERT_EQ(reads.size(), c.addresses.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(AddressOf(reads[i]), c.addresses[i]) << "request " << i;
        // The size is asserted first because the next line reads the fifth byte, the count that
        // was asked for.
        ASSERT_EQ(reads[i].payload.size(), 5u);
        EXPECT_EQ(reads[i].payload[4], c.counts[i]) << "request " << i;
    }

    // The expected image is taken from the board's own memory and compared whole, so a surplus
    // byte outside the range fails the test just as a missing one does.
    Image expected;
    for (std::uint32_t i = 0; i < c.received; ++i) {
        expected[c.range.start + i] = rig.board.Board().Peek(memory, c.range.start + i);
    }
    EXPECT_EQ(ImageOf(rig.state.hexFile), expected);
    EXPECT_EQ(rig.state.hexFile.ByteCount(), c.received);
    // The progress runs over the range, not over the whole memory.
    EXPECT_EQ(rig.state.scheduler.ProgressTotal(), c.range.length);
    // Done counts the bytes that came, so when the data ends inside a range of 512 bytes it stays
    // at 256.
    EXPECT_EQ(rig.state.scheduler.ProgressDone(), c.received);
}

// Caps the bytes of one answer. With 100 and a range of 250 bytes from 0x10, the addresses go
// 0x10, 0x74, 0xD8 and the last request asks for the remaining 50.
BoardFaults ReadLimit(int limit) {
    BoardFaults faults;
    faults.readLimit = limit;
    return faults;
}
// Makes an answer longer than its request. With 20 extra, a request for 192 brings 212 bytes; a
// range of 200 keeps 200 of them, drops 12 and needs no second request.
BoardFaults ReadExtra(int extra) {
    BoardFaults faults;
    faults.readExtra = extra;
    return faults;
}
// Sets where the board's data ends. With 0x300 and a range from 0x200, the second answer brings
// just 64 bytes, and a third request at 0x300 finds nothing, which ends the read.
BoardFaults ReadEnd(std::uint32_t end) {
    BoardFaults faults;
    faults.readEnd = end;
    return faults;
}

// A request asks for 192 bytes or for what is left, whichever is less: 500 bytes go as 192, 192
// and 116. Requests start at the range's own start without being aligned, and a range of exactly
// 384 bytes is not followed by a request for none.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeRead,
    ::testing::Values(
        RangeReadCase{"InsideOneBlock", {}, false, {0x1234, 16}, {0x1234}, {16}, 16},
        RangeReadCase{"AcrossBlocks", {}, false, {0x100, 500}, {0x100, 0x1C0, 0x280}, {192, 192, 116}, 500},
        RangeReadCase{"WholeBlocks", {}, false, {0, 384}, {0, 0xC0}, {192, 192}, 384},
        RangeReadCase{
            "ToTheEndOfTheMemory", {}, false, {0x1FFF00, 0x100}, {0x1FFF00, 0x1FFFC0}, {192, 64}, 256},
        // Short answers move the address by what came; the last request still asks for the rest.
        RangeReadCase{
            "ShortAnswers", ReadLimit(100), false, {0x10, 250}, {0x10, 0x74, 0xD8}, {192, 150, 50}, 250},
        // A board that sends more than asked: what lies past the range is not kept.
        RangeReadCase{"BoardSendsMoreThanAsked", ReadExtra(20), false, {0x40, 200}, {0x40}, {192}, 200},
        // The board's data ends inside the range: the read ends there with what came.
        RangeReadCase{"DataEndsInsideTheRange",
                      ReadEnd(0x300),
                      false,
                      {0x200, 0x200},
                      {0x200, 0x2C0, 0x300},
                      {192, 192, 192},
                      256},
        RangeReadCase{"SecondaryMemory", {}, true, {0x20010, 300}, {0x20010, 0x200D0}, {192, 108}, 300}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is the whole message: a fixed lead-in, the reason the range check gives, and a full
// stop.
struct RefusedCase {
    const char* name;
    ReadRange range;
    bool secondary;
    const char* text;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RangeReadRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RangeReadRefused, FailsBeforeAnythingIsSentAndKeepsTheBuffer) {
    const RefusedCase& c = GetParam();
    Rig rig;
    const Image image = Bytes(0x100, 300, 4);
    // A buffer is loaded first so that there is something to lose: a refused read must not clear
    // it.
    ASSERT_TRUE(rig.Load(image));
    if (c.secondary) {
        rig.programmer.SelectMemory(MemoryChoice::Secondary);
    }
    rig.programmer.SetReadRange(c.range);
    // The run itself succeeds. The refusal arrives as a failed operation, which the next line
    // checks, and not as a request that was turned down.
    ASSERT_TRUE(rig.Run(OP_READ));
    EXPECT_TRUE(rig.Failed());
    EXPECT_EQ(rig.Text(), c.text);
    EXPECT_TRUE(rig.board.Board().Requests().empty());
    // The rows on display must survive together with the image behind them.
    EXPECT_GT(rig.state.grid.LoadedRows(), 0);
    EXPECT_EQ(ImageOf(rig.state.hexFile), image);
}

// The first two rows select the primary memory. In the third, 0x100 would be a valid primary start
// and is refused because the secondary memory is selected.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeReadRefused,
    ::testing::Values(
        RefusedCase{
            "ZeroLength", {0x100, 0}, false, "Cannot read that range: LENGTH is 0: the range holds no byte."},
        RefusedCase{
            "BeyondTheLimit",
            {0x1FFFFF, 2},
            false,
            "Cannot read that range: the range ends at 0x200001, beyond the memory's end at 0x200000."},
        RefusedCase{
            "BelowTheSecondaryBase",
            {0x100, 16},
            true,
            "Cannot read that range: START 0x100 lies below the secondary memory's start at 0x20000."}),
    [](const auto& info) { return std::string(info.param.name); });

// Read Memory Routines keeps its fixed range whatever range Read was given.
TEST(RangeReadRoutines, KeepTheirFixedRange) {
    Rig rig;
    // Were this range used, a single request at 0x10 would be enough.
    rig.programmer.SetReadRange(ReadRange{0x10, 16});
    ASSERT_TRUE(rig.Run(OP_READ_ROUTINES));
    EXPECT_EQ(rig.Text(), "Done.");
    const auto reads = RequestsOf(rig.board.Board(), BOARD_READ_BOOT_RAM);
    // Three blocks of 192 bytes make 576, at 0x400, 0x4C0 and 0x580. The count is asserted before
    // the list is indexed.
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(AddressOf(reads[0]), 0x400u);
    EXPECT_EQ(AddressOf(reads[2]), 0x580u);
    EXPECT_EQ(rig.state.hexFile.ByteCount(), 576u);
}

} // namespace
