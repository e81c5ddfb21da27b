// tarnwik-cli's own command line, end to end: the usage errors of the port option, COMn in any
// case, "--" before a file whose name begins with '-', and what Program says about verifying.
#include "ProgrammerTestSupport.h"

#include <ostream>

#include "BoardProcess.h"

namespace {

using namespace tarnwik_test;
using tarnwik_test::BoardProcess;
using tarnwik_test::CommandResult;
using tarnwik_test::RunCommand;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* problem; // the line before the usage text
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, IsRefusedWithItsProblemAndExitTwo) {
    const UsageCase& c = GetParam();
    std::vector<std::string> command{TARNWIK_CLI_EXE};
    command.insert(command.end(), c.args.begin(), c.args.end());
    // A COM port that the refusal must not reach: any attempt would show as another text.
    const CommandResult r = RunCommand(command, {{"TARNWIK_COM1", "/dev/no-such-tarnwik-port"}});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), std::string("tarnwik-cli: ") + c.problem + "\n");
    EXPECT_TRUE(Has(r.err, "usage: tarnwik-cli")) << r.err;
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsage,
    ::testing::Values(
        UsageCase{"EmptyPort", {"--port", "", "erase"}, "--port needs a port name"},
        UsageCase{"Com0", {"--port", "COM0", "erase"}, "unknown port COM0 (COM1 to COM6, or a device path)"},
        UsageCase{"Com7", {"--port", "com7", "erase"}, "unknown port com7 (COM1 to COM6, or a device path)"},
        UsageCase{
            "Com01", {"--port", "COM01", "erase"}, "unknown port COM01 (COM1 to COM6, or a device path)"},
        UsageCase{"DashFileWithoutTheEndOfOptions", {"write", "-x.hex"}, "unknown option -x.hex"},
        UsageCase{"VerifyForAnotherCommand", {"--verify", "erase"}, "--verify is for program only"},
        UsageCase{"EmptyFileName", {"write", ""}, "write needs a FILE"}),
    [](const auto& info) { return std::string(info.param.name); });

// COMn in any case names the same port as COMn; the device behind it comes from TARNWIK_COMn.
TEST(CliPort, ComNamesTakeAnyCase) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    for (const char* name : {"com1", "Com1", "COM1"}) {
        const CommandResult r =
            RunCommand({TARNWIK_CLI_EXE, "--port", name, "erase"}, {{"TARNWIK_COM1", board.DevicePath()}});
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, "Erasing entire memory...\nMemory erased.\n") << name;
    }
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", "cOm4", "erase"}, {{"TARNWIK_COM4", board.DevicePath()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

struct CliRun : ::testing::Test {
    CommandResult Cli(const BoardProcess& board, const std::vector<std::string>& args) {
        std::vector<std::string> command{TARNWIK_CLI_EXE, "--port", board.DevicePath()};
        command.insert(command.end(), args.begin(), args.end());
        return RunCommand(command, {}, dir.File(""));
    }
    TempFolder dir;
};

TEST_F(CliRun, DoubleDashEndsTheOptions) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image image = Bytes(0, 300, 31);
    WriteWholeFile(dir.File("-x.hex"), HexText(image));
    CommandResult r = Cli(board, {"--", "write", "-x.hex"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Wrote 300 bytes.")) << r.out;
    // Options before "--" still count; after it, an option's name is a file name.
    r = Cli(board, {"--line-stats", "--", "verify", "-x.hex"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Device verified.")) << r.out;
    EXPECT_TRUE(Has(r.err, "line: ")) << r.err;
    r = Cli(board, {"--", "verify", "--secondary"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "Could not open file.")) << r.err;
}

// Program checks what the board holds only below 10240 bytes. When it does not, it says so and
// how to verify; asked with --verify, it verifies at any size.
struct ProgramCase {
    const char* name;
    std::uint32_t bytes;
    bool verifyOption;
    bool verifies;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class CliProgram : public CliRun, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(CliProgram, SaysWhetherTheImageWasVerified) {
    const ProgramCase& c = GetParam();
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string file = dir.File("image.hex");
    WriteWholeFile(file, HexText(Bytes(0, c.bytes, 32)));
    std::vector<std::string> args{"program", file};
    if (c.verifyOption) {
        args.insert(args.begin(), "--verify");
    }
    const CommandResult r = Cli(board, args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Has(r.out, "Device verified."), c.verifies) << r.out;
    EXPECT_EQ(Has(r.out, "Wrote " + std::to_string(c.bytes) + " bytes."), !c.verifies) << r.out;
    if (c.verifies) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadWholeFile(dir.File("Verify.dat")), "");
    } else {
        EXPECT_EQ(r.err, "tarnwik-cli: the image was not verified: Program verifies images under 10240 bytes "
                         "only.\nTo verify it, run: tarnwik-cli --port " +
                             board.DevicePath() + " verify " + file + " (or program with --verify)\n");
        // The command it names verifies the image.
        const CommandResult check = Cli(board, {"verify", file});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_TRUE(Has(check.out, "Device verified.")) << check.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CliProgram,
                         ::testing::Values(ProgramCase{"Below10240", 10239, false, true},
                                           ProgramCase{"At10240", 10240, false, false},
                                           ProgramCase{"At10240WithVerify", 10240, true, true},
                                           ProgramCase{"LargeWithVerify", 40000, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
