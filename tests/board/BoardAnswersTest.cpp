// The board's answers to each request: acknowledgement first, then the result with the
// request's code; flash that only clears bits, erase back to 0xFF, reads cut at the ends of
// the memories, and writes refused whole when they do not fit.
#include "BoardTestSupport.h"
#include <ostream>

using namespace tarnwik_test;

namespace {

// Checks the simulated board's answer to one request at a time, and what its memories hold
// afterwards. The parameterised suite sends each row's code and payload through the fixture's
// Result, then compares the answer with bytes that ReadResult and WriteResult build for the row.
// The BoardMemories tests send several requests to one started board instead, so there the order
// of the steps matters. Codes 1, 2 and 3 read, write and erase the primary memory, 7, 8 and 9 the
// secondary, and 11 and 12 read and write the boot RAM.
struct AnswerCase {
    const char* name;
    std::uint8_t code;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> result; // the result frame's data, exactly
};

// Test output names the row, not its bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

// BoardFixture already brings the googletest base class, so the row type is added through
// WithParamInterface; TestWithParam would bring in that base a second time.
class BoardAnswers : public BoardFixture, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(BoardAnswers, AcknowledgesThenAnswersWithTheRequestsCode) {
    Start();
    const AnswerCase& c = GetParam();
    const Frame result = Result(c.code, c.payload);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.data, c.result);
    // ASSERT, not EXPECT: the next lines index the first request, which must exist. Exactly one
    // also shows that the board took the request in once.
    ASSERT_EQ(Board().Requests().size(), 1u);
    EXPECT_EQ(Board().Requests()[0].code, c.code);
    EXPECT_EQ(Board().Requests()[0].payload, c.payload);
}

// Expected data of a read from erased memory: the address in four bytes, low byte first, the
// count, then that many 0xFF. ReadResult(0x100, 192) is 197 bytes; with n = 0 the five leading
// bytes remain, which is how a read without data looks.
std::vector<std::uint8_t> ReadResult(std::uint32_t address, std::uint8_t n) {
    std::vector<std::uint8_t> r = Le32(address);
    r.push_back(n);
    r.insert(r.end(), n, 0xFF);
    return r;
}

// The error code comes first, then the address the request named, even when the write is refused.
// Boot RAM rows don't use this, because their result is the error code alone.
std::vector<std::uint8_t> WriteResult(std::uint8_t error, std::uint32_t address) {
    std::vector<std::uint8_t> r{error};
    const auto a = Le32(address);
    r.insert(r.end(), a.begin(), a.end());
    return r;
}

// The range rows sit right at the limits. Three bytes at 0x1FFFFE would end one past 0x1FFFFF, so
// the write is refused, while a read at 0x1FFFF0 is cut to the 16 bytes left. A payload too short
// for its address is padded with zeros in the answer: {0, 1} comes back as 0x100 and {0x10, 0x20}
// as 0x2010. The row names become test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    EachRequest, BoardAnswers,
    ::testing::Values(
        AnswerCase{"ErasePrimary", 3, {}, {0}}, AnswerCase{"EraseSecondary", 9, {}, {0}},
        AnswerCase{"WritePrimary", 2, WritePayload(0x1234, {1, 2, 3}), WriteResult(0, 0x1234)},
        AnswerCase{"WriteSecondary", 8, WritePayload(0x20000, {1}), WriteResult(0, 0x20000)},
        AnswerCase{"WriteBootRamAnswersOnlyTheErrorCode", 12, WritePayload(0x400, {1, 2}), {0}},
        AnswerCase{"WritePrimaryPastTheEndIsRefused", 2, WritePayload(0x1FFFFE, {1, 2, 3}),
                   WriteResult(BOARD_ERROR_RANGE, 0x1FFFFE)},
        AnswerCase{"WriteSecondaryBelowItsBaseIsRefused", 8, WritePayload(0x1FFFF, {1}),
                   WriteResult(BOARD_ERROR_RANGE, 0x1FFFF)},
        AnswerCase{"WriteBootRamBelow0x400IsRefused", 12, WritePayload(0x3FF, {1}), {BOARD_ERROR_RANGE}},
        AnswerCase{"WriteWithCountNotMatchingThePayload",
                   2,
                   {0, 0, 0, 0, 0, 5, 1, 2},
                   WriteResult(BOARD_ERROR_FORMAT, 0)},
        AnswerCase{"WriteTooShort", 2, {0, 1}, WriteResult(BOARD_ERROR_FORMAT, 0x100)},
        AnswerCase{"ReadPrimary", 1, ReadPayload(0x100, 192), ReadResult(0x100, 192)},
        AnswerCase{"ReadSecondary", 7, ReadPayload(0x30000, 4), ReadResult(0x30000, 4)},
        AnswerCase{"ReadBootRam", 11, ReadPayload(0x400, 192), ReadResult(0x400, 192)},
        AnswerCase{"ReadBootRamAt0x580GivesAllAskedUpTo0x63F", 11, ReadPayload(0x580, 192),
                   ReadResult(0x580, 192)},
        AnswerCase{"ReadNearTheEndOfPrimaryIsShort", 1, ReadPayload(0x1FFFF0, 192), ReadResult(0x1FFFF0, 16)},
        AnswerCase{"ReadAtTheEndOfPrimaryHasNoData", 1, ReadPayload(0x200000, 192), ReadResult(0x200000, 0)},
        AnswerCase{"ReadNearTheEndOfBootRamIsShort", 11, ReadPayload(0x780, 192), ReadResult(0x780, 128)},
        AnswerCase{"ReadAtTheEndOfBootRamHasNoData", 11, ReadPayload(0x800, 192), ReadResult(0x800, 0)},
        AnswerCase{"ReadSecondaryBelowItsBaseHasNoData", 7, ReadPayload(0x1FF00, 16), ReadResult(0x1FF00, 0)},
        AnswerCase{"ReadOfZeroBytes", 1, ReadPayload(0, 0), ReadResult(0, 0)},
        AnswerCase{"ReadAskingMoreThanAFrameHoldsGets245", 1, ReadPayload(0, 255), ReadResult(0, 245)},
        AnswerCase{"ReadTooShortHasNoData", 1, {0x10, 0x20}, ReadResult(0x2010, 0)},
        AnswerCase{"UnknownCodeIsAnsweredWithAnError", 5, {}, {BOARD_ERROR_UNKNOWN}},
        AnswerCase{"CodeFourNeedsEscapesAndIsUnknown", 4, {4, 4}, {BOARD_ERROR_UNKNOWN}}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// Adds nothing to the fixture; googletest takes the suite's name from the class, and this keeps
// these tests apart from the parameterised ones.
class BoardMemories : public BoardFixture {};

// A write to flash ANDs the new byte into the old one: 0xF0 with 0x3C leaves 0x30, and 0x0F with
// 0x3C leaves 0x0C.
TEST_F(BoardMemories, ProgrammingOnlyClearsBitsUntilAnErase) {
    Start();
    Board().Preset(BoardMemory::Primary, 0x100, {0xF0, 0x0F});
    EXPECT_EQ(Result(2, WritePayload(0x100, {0x3C, 0x3C})).data[0], 0);
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x100, 2), (std::vector<std::uint8_t>{0x30, 0x0C}));
    // Writing 0xFF over programmed bytes changes nothing: a Write without Erase shows in a Verify.
    EXPECT_EQ(Result(2, WritePayload(0x100, {0xFF, 0xFF})).data[0], 0);
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x100, 2), (std::vector<std::uint8_t>{0x30, 0x0C}));
    // What the read gives back is what the memory holds.
    const Frame read = Result(1, ReadPayload(0xFF, 4));
    // The first 0xFF is the low byte of address 0xFF, and 4 is the count. The memory's bytes
    // follow, with an untouched 0xFF on either side of the two programmed ones.
    EXPECT_EQ(read.data, (std::vector<std::uint8_t>{0xFF, 0, 0, 0, 4, 0xFF, 0x30, 0x0C, 0xFF}));

    // A zero in the secondary makes a wrong erase visible: it must outlast code 3 and go back to
    // 0xFF with code 9.
    Board().Preset(BoardMemory::Secondary, 0x20010, {0x00});
    EXPECT_EQ(Result(3).data[0], 0);
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x100, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(Board().Peek(BoardMemory::Secondary, 0x20010), 0x00)
        << "erasing the primary left the secondary";
    EXPECT_EQ(Result(9).data[0], 0);
    EXPECT_EQ(Board().Peek(BoardMemory::Secondary, 0x20010), 0xFF);
}

// 0x20000 and 0x400 are valid primary addresses too, so a board that kept its memories in one
// array would fail the last two checks.
TEST_F(BoardMemories, SecondaryAndBootRamAreSeparateFromPrimary) {
    Start();
    EXPECT_EQ(Result(8, WritePayload(0x20000, {0x12})).data[0], 0);
    EXPECT_EQ(Result(12, WritePayload(0x400, {0x34})).data[0], 0);
    EXPECT_EQ(Board().Peek(BoardMemory::Secondary, 0x20000), 0x12);
    EXPECT_EQ(Board().Peek(BoardMemory::BootRam, 0x400), 0x34);
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x20000), 0xFF);
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x400), 0xFF);
}

// The second write sets bits that the first one cleared. Under the flash rule both bytes would end
// as 0x00, since 0x5A and 0xA5 share no bits.
TEST_F(BoardMemories, BootRamTakesBytesAsTheyCome) {
    Start();
    EXPECT_EQ(Result(12, WritePayload(0x400, {0x00, 0x5A})).data[0], 0);
    EXPECT_EQ(Result(12, WritePayload(0x400, {0xFF, 0xA5})).data[0], 0);
    EXPECT_EQ(Board().Peek(BoardMemory::BootRam, 0x400, 2), (std::vector<std::uint8_t>{0xFF, 0xA5}));
}

// The first byte would fit at the last primary address and the second would not. The zero data
// would show if the board wrote the part that fits before refusing.
TEST_F(BoardMemories, RefusedWriteChangesNothing) {
    Start();
    EXPECT_EQ(Result(2, WritePayload(0x1FFFFF, {0x00, 0x00})).data[0], BOARD_ERROR_RANGE);
    EXPECT_EQ(Board().Peek(BoardMemory::Primary, 0x1FFFFF), 0xFF);
}

TEST_F(BoardMemories, FramesWithEscapesInEveryFieldRoundTrip) {
    Start();
    // Address 0x404, a 4-byte payload of 0x04s: length, data and checksum all need escapes.
    const std::vector<std::uint8_t> fours{4, 4, 4, 4};
    EXPECT_EQ(Result(12, WritePayload(0x404, fours)).data[0], 0);
    const Frame read = Result(11, ReadPayload(0x404, 4));
    // Address 0x404 low byte first, the count, then the four data bytes. Escapes exist on the wire
    // alone, so the decoded data has nine bytes.
    EXPECT_EQ(read.data, (std::vector<std::uint8_t>{4, 4, 0, 0, 4, 4, 4, 4, 4}));
}

} // namespace
