// "tarnwik-cli read --range START:LENGTH OUT.hex" end to end against tarnwik-board: the saved
// file holds exactly that part of the selected memory, byte for byte, and a board whose data
// ends inside the range gives what it has and a warning of the shortfall.
#include "ProgrammerTestSupport.h"

#include <ostream>

#include "BoardProcess.h"

namespace {

using namespace tarnwik_test;
using tarnwik_test::BoardProcess;
using tarnwik_test::CommandResult;
using tarnwik_test::RunCommand;

// One read to try. rangeArgs is the text given to the program, while start and length state the
// same range as numbers for the expected result, so the two must be changed together.
struct RangeCliCase {
    const char* name;
    std::vector<std::string> boardOptions;
    // Passes --secondary to the write and the read alike and moves the image to 0x20000, so start
    // has to be given as an address from there on.
    bool secondary;
    std::vector<std::string> rangeArgs; // given before OUT.hex, or after it with rangeLast
    bool rangeLast;
    std::uint32_t start;
    std::uint32_t length;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of a dump
// of the struct's bytes.
void PrintTo(const RangeCliCase& c, std::ostream* os) {
    *os << c.name;
}

struct ReadRangeCli : ::testing::TestWithParam<RangeCliCase> {
    // The port and the memory choice go before the command word, which comes first in args. The
    // program runs with the test's folder as its current folder.
    CommandResult Cli(const BoardProcess& board, bool secondary, const std::vector<std::string>& args) {
        std::vector<std::string> command{TARNWIK_CLI_EXE, "--port", board.DevicePath()};
        if (secondary) {
            command.emplace_back("--secondary");
        }
        command.insert(command.end(), args.begin(), args.end());
        return RunCommand(command, {}, dir.File(""));
    }
    TempFolder dir;
};

TEST_P(ReadRangeCli, SavesExactlyTheRangeByteForByte) {
    const RangeCliCase& c = GetParam();
    BoardProcess board(c.boardOptions);
    ASSERT_TRUE(board.Ok()) << board.Error();
    // The image covers 0x1000 addresses from here: 0 to 0xFFF, or 0x20000 to 0x20FFF for the
    // secondary memory.
    const std::uint32_t base = c.secondary ? 0x20000 : 0;
    const Image image = Bytes(base, 0x1000, 41);
    const std::string in = dir.File("in.hex");
    WriteWholeFile(in, HexText(image));
    // The board is filled through the program itself; if this write fails, the read has nothing to
    // be compared with, so the test stops.
    ASSERT_EQ(Cli(board, c.secondary, {"write", in}).exitCode, 0);

    const std::string out = dir.File("out.hex");
    std::vector<std::string> args{"read"};
    if (!c.rangeLast) {
        args.insert(args.end(), c.rangeArgs.begin(), c.rangeArgs.end());
    }
    args.push_back(out);
    if (c.rangeLast) {
        args.insert(args.end(), c.rangeArgs.begin(), c.rangeArgs.end());
    }
    const CommandResult r = Cli(board, c.secondary, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Saved " + std::to_string(c.length) + " bytes to " + out + "."), std::string::npos)
        << r.out;
    // The progress counts up to the range's length, not to the whole memory's.
    EXPECT_NE(r.out.find(" of " + std::to_string(c.length) + " bytes, "), std::string::npos) << r.out;

    // Built from the image by address. For 0xF80:0x100, the addresses 0xF80 to 0xFFF come from the
    // image and 0x1000 to 0x107F are expected as 0xFF.
    Image expected;
    for (std::uint32_t a = c.start; a < c.start + c.length; ++a) {
        const auto found = image.find(a);
        expected[a] = found != image.end() ? found->second : 0xFF; // the board's erased memory
    }
    HexFile saved;
    ASSERT_TRUE(saved.Open(out.c_str(), FILE_READ));
    // Both sides map addresses to bytes, so a missing byte, an extra one or a shifted address
    // fails as surely as a wrong value.
    EXPECT_EQ(ImageOf(saved), expected);
}

// The name function's result becomes part of the test's name, so case names must be unique and
// hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRangeCli,
    ::testing::Values(
        RangeCliCase{"HexInsideOneBlock", {}, false, {"--range", "0x10:0x20"}, false, 0x10, 0x20},
        RangeCliCase{"DecimalAcrossBlocks", {}, false, {"--range=1000:700"}, false, 1000, 700},
        RangeCliCase{"AfterTheFileName", {}, false, {"--range", "0x7F0:0x40"}, true, 0x7F0, 0x40},
        RangeCliCase{
            "PastTheImageIntoErasedMemory", {}, false, {"--range", "0xF80:0x100"}, false, 0xF80, 0x100},
        RangeCliCase{"ToTheEndOfTheMemory", {}, false, {"--range", "0x1FFFC0:64"}, false, 0x1FFFC0, 64},
        RangeCliCase{"SecondaryMemory", {}, true, {"--range", "0x20100:0x300"}, false, 0x20100, 0x300},
        RangeCliCase{"BoardSendsMoreThanAsked",
                     {"--read-extra", "30"},
                     false,
                     {"--range", "0x100:100"},
                     false,
                     0x100,
                     100},
        RangeCliCase{
            "ShortAnswers", {"--read-limit", "50"}, false, {"--range", "0x33:0x155"}, false, 0x33, 0x155}),
    [](const auto& info) { return std::string(info.param.name); });

// The board's data ends inside the range: what it sent is saved, and the shortfall is said.
TEST(ReadRangeCliShort, SavesWhatCameAndSaysHowMuchWasMissing) {
    // The range runs from 0x700 to 0x8FF and the data stops before 0x800, which leaves 0x100 of
    // the 0x200 bytes: 256 of 512.
    BoardProcess board({"--read-end", "0x800"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    TempFolder dir;
    const std::string out = dir.File("out.hex");
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), "read", "--range", "0x700:0x200", out});
    // A shortfall is a warning on the error stream, not a failure.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err,
              "tarnwik-cli: the board had no data from 0x800 on: 256 of the 512 bytes asked for were read\n");
    EXPECT_NE(r.out.find("Saved 256 bytes to " + out + "."), std::string::npos) << r.out;
    HexFile saved;
    ASSERT_TRUE(saved.Open(out.c_str(), FILE_READ));
    const Image read = ImageOf(saved);
    // Must stop the test on a mismatch, since begin() and rbegin() may not be dereferenced on an
    // empty map. With 256 distinct addresses, a first of 0x700 and a last of 0x7FF also prove
    // there is no gap.
    ASSERT_EQ(read.size(), 256u);
    EXPECT_EQ(read.begin()->first, 0x700u);
    EXPECT_EQ(read.rbegin()->first, 0x7FFu);
}

} // namespace
