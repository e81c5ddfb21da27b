// Verify against a board that answers every read with fewer bytes than asked, end to end:
// tarnwik-cli and tarnwik-board as separate programs. A difference that came in a later answer
// of a block is named at its own address, as the user reads it in "Verify.dat", on the terminal
// and in the error text, never at the address it has within that answer.
#include "ProgrammerTestSupport.h"

#include <ostream>

#include "BoardProcess.h"

namespace {

using namespace tarnwik_test;

struct ShortAnswerCase {
    const char* name;
    bool routines;         // download-routines and verify-routines, else write and verify
    int readLimit;         // the most bytes the board sends in one answer
    std::uint32_t base;    // the image's first address
    std::uint32_t count;   // its bytes
    std::uint32_t changed; // the one address where the verified file differs from the board
};

void PrintTo(const ShortAnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class VerifyShortAnswersCli : public ::testing::TestWithParam<ShortAnswerCase> {
protected:
    CommandResult Cli(const BoardProcess& board, const std::vector<std::string>& args) {
        std::vector<std::string> command{TARNWIK_CLI_EXE, "--port", board.DevicePath()};
        command.insert(command.end(), args.begin(), args.end());
        return RunCommand(command, {}, dir.Path()); // "Verify.dat" lands in the test's folder
    }
    std::string HexFileOf(const std::string& name, const Image& image) {
        WriteWholeFile(dir.File(name), HexText(image));
        return dir.File(name);
    }

    TempFolder dir;
};

TEST_P(VerifyShortAnswersCli, NamesTheDifferenceAtItsAddress) {
    const ShortAnswerCase& c = GetParam();
    BoardProcess board({"--read-limit", std::to_string(c.readLimit)});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image image = Bytes(c.base, c.count, 11);
    CommandResult r = Cli(board, {c.routines ? "download-routines" : "write", HexFileOf("a.hex", image)});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    Image other = image;
    other[c.changed] = static_cast<std::uint8_t>(image.at(c.changed) ^ 0x21);

    r = Cli(board, {c.routines ? "verify-routines" : "verify", HexFileOf("b.hex", other)});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    char line[32];
    std::snprintf(line, sizeof line, "%07X %02X %02X", c.changed, other.at(c.changed), image.at(c.changed));
    char failed[96];
    std::snprintf(failed, sizeof failed,
                  "Verify failed at %07X. Buffer data is %02X while device data is %02X.", c.changed,
                  other.at(c.changed), image.at(c.changed));
    if (c.routines) {
        // The routines stop at the first difference and say where it is.
        EXPECT_NE(r.err.find(failed), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(ReadWholeFile(dir.File("Verify.dat")), std::string(line) + "\r\n");
        EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.err.find("Verification failed."), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyShortAnswersCli,
                         ::testing::Values(
                             // Blocks of 192 bytes, each asked for in answers of at most readLimit bytes.
                             ShortAnswerCase{"FirstByteOfASecondAnswerInTheSecondBlock", false, 64, 0x1000,
                                             600, 0x1000 + 192 + 64},
                             ShortAnswerCase{"LastByteOfABlockInItsThirdAnswer", false, 80, 0, 384, 191},
                             ShortAnswerCase{"RoutinesNameTheBufferAddress", true, 40, 0x3000, 300,
                                             0x3000 + 130}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
