// tarnwik-cli's own command line, end to end: the usage errors of the port option, COMn in any
// case, "--" before a file whose name begins with '-', and what Program says about verifying.
#include "ProgrammerTestSupport.h"

#include <ostream>

#include "BoardProcess.h"
#include "Texts.h"

namespace {

using namespace tarnwik_test;
using tarnwik_test::BoardProcess;
using tarnwik_test::CommandResult;
using tarnwik_test::RunCommand;

// Runs the built tarnwik-cli as a child process and compares its exit code, stdout and stderr with
// what a user should see. Tests that need a board start a BoardProcess, check Ok() before using
// it, and pass its DevicePath to the program through --port or a TARNWIK_COMn variable. CliRun
// adds a temporary folder where the program runs and the images are written; CliLoad and
// CliProgram build on it with their own tables. Many comparisons are of the exact text, so a
// changed message has to be changed here too.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    // Given without the "tarnwik-cli: " prefix and without its line end; the test adds both.
    const char* problem; // the line before the usage text
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, IsRefusedWithItsProblemAndExitTwo) {
    const UsageCase& c = GetParam();
    // The program's path comes first and the case's arguments follow in the order given, because
    // some cases turn on whether an option stands before or after the command.
    std::vector<std::string> command{TARNWIK_CLI_EXE};
    command.insert(command.end(), c.args.begin(), c.args.end());
    // A COM port that the refusal must not reach: any attempt would show as another text.
    const CommandResult r = RunCommand(command, {{"TARNWIK_COM1", "/dev/no-such-tarnwik-port"}});
    EXPECT_EQ(r.exitCode, 2);
    // Takes the first line with its line end. If stderr held no line end, npos + 1 would wrap to 0
    // and the empty result would fail the comparison.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), std::string("tarnwik-cli: ") + c.problem + "\n");
    EXPECT_TRUE(Has(r.err, "usage: tarnwik-cli")) << r.err;
    // The usage text belongs on stderr here, so a refused command leaves nothing in redirected
    // output.
    EXPECT_EQ(r.out, "");
}

// The port in a message keeps the user's spelling, as "com7" shows, and COM01 is not taken for
// COM1. The range cases sit at the edges: 0x1FFF00 + 0x101 = 0x200001, one past the end at
// 0x200000. With --secondary the lower limit is 0x20000, so START 0x100 is refused although it is
// valid without that option.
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
        UsageCase{"EmptyFileName", {"write", ""}, "write needs a FILE"},
        UsageCase{"EmptyPortAfterEquals", {"--port=", "erase"}, "--port needs a port name"},
        UsageCase{"UnknownComAfterEquals",
                  {"--port=COM9", "erase"},
                  "unknown port COM9 (COM1 to COM6, or a device path)"},
        UsageCase{"EmptyBaudAfterEquals", {"--baud=", "erase"}, "--baud needs a value"},
        UsageCase{"BaudNotANumber",
                  {"--baud=fast", "erase"},
                  "invalid baud rate fast (a whole number of bits a second, such as 115200)"},
        UsageCase{"BaudZero",
                  {"--baud", "0", "erase"},
                  "invalid baud rate 0 (a whole number of bits a second, such as 115200)"},
        UsageCase{"BaudWithoutValue", {"erase", "--baud"}, "--baud needs a value"},
        UsageCase{"FlagGivenAValue", {"--secondary=yes", "erase"}, "--secondary takes no value"},
        UsageCase{"UnknownOptionWithAValue", {"--colour=red", "erase"}, "unknown option --colour"},
        UsageCase{
            "RangeWithoutColon", {"read", "--range", "16", "o.hex"}, "invalid --range 16: not START:LENGTH"},
        UsageCase{"RangeStartNotANumber",
                  {"read", "--range=0x:4", "o.hex"},
                  "invalid --range 0x:4: START is not a number (hex with 0x, or decimal)"},
        UsageCase{"RangeLengthNotANumber",
                  {"read", "--range=16:ten", "o.hex"},
                  "invalid --range 16:ten: LENGTH is not a number (hex with 0x, or decimal)"},
        UsageCase{"RangeOfZeroBytes",
                  {"read", "--range", "0x100:0", "o.hex"},
                  "invalid --range 0x100:0: LENGTH is 0: the range holds no byte"},
        UsageCase{"RangeBeyondTheMemory",
                  {"read", "--range", "0x1FFF00:0x101", "o.hex"},
                  "invalid --range 0x1FFF00:0x101: the range ends at 0x200001, beyond the memory's end at "
                  "0x200000"},
        UsageCase{"RangeBelowTheSecondaryMemory",
                  {"read", "--range", "0x100:16", "--secondary", "o.hex"},
                  "invalid --range 0x100:16: START 0x100 lies below the secondary memory's start at 0x20000"},
        UsageCase{"RangeWithoutValue", {"read", "o.hex", "--range"}, "--range needs a value"},
        UsageCase{"RangeForReadRoutines",
                  {"read-routines", "--range", "0:16", "o.hex"},
                  "--range is for read only: read-routines reads the boot RAM from 0x400 to 0x600"},
        UsageCase{"RangeForWrite", {"--range", "0:16", "write", "a.hex"}, "--range is for read only"},
        // A Windows program's /? is a command's name like any other here.
        UsageCase{"SlashQuestionMarkOutsideWindows", {"/?"}, "unknown command /?"}),
    [](const auto& info) { return std::string(info.param.name); });

// COMn in any case names the same port as COMn; the device behind it comes from TARNWIK_COMn.
TEST(CliPort, ComNamesTakeAnyCase) {
    // One board serves all four runs, each a new process, so a run also has to leave the device
    // usable for the next.
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    for (const char* name : {"com1", "Com1", "COM1"}) {
        const CommandResult r =
            RunCommand({TARNWIK_CLI_EXE, "--port", name, "erase"}, {{"TARNWIK_COM1", board.DevicePath()}});
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_EQ(r.out, "Erasing entire memory...\nMemory erased.\n") << name;
    }
    // A second number shows that the digit picks the variable: cOm4 reads TARNWIK_COM4, whose name
    // stays in capitals however the option is spelled.
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", "cOm4", "erase"}, {{"TARNWIK_COM4", board.DevicePath()}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// The GNU forms --port=X and --baud=N name the same port and rate as --port X and --baud N.
TEST(CliPort, ValuesAfterAnEqualsSign) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    // The first form names the device itself and has no need of TARNWIK_COM2, though it is set for
    // all three. The last puts the options after the command, one in each style.
    const std::vector<std::vector<std::string>> forms{
        {"--port=" + board.DevicePath(), "--baud=57600", "erase"},
        {"--port=COM2", "--baud", "57600", "erase"},
        {"erase", "--baud=57600", "--port", "COM2"},
    };
    for (const auto& form : forms) {
        std::vector<std::string> command{TARNWIK_CLI_EXE};
        command.insert(command.end(), form.begin(), form.end());
        const CommandResult r = RunCommand(command, {{"TARNWIK_COM2", board.DevicePath()}});
        EXPECT_EQ(r.exitCode, 0) << form[0] << ": " << r.err;
        EXPECT_EQ(r.out, "Erasing entire memory...\nMemory erased.\n") << form[0];
        // An empty stderr also shows that 57600 brings no warning about the rate.
        EXPECT_EQ(r.err, "") << form[0];
    }
}

// A rate below 300 baud is more likely a slip than meant: it is used, with a warning. A stream
// has no rate, and no warning.
struct BaudCase {
    const char* name;
    const char* baud;
    bool network;
    bool warns;
};

void PrintTo(const BaudCase& c, std::ostream* os) {
    *os << c.name;
}

class CliBaud : public ::testing::TestWithParam<BaudCase> {};

// Serial and network boards get the same command line, --baud included, so only the kind of port
// can decide whether the warning appears. The erase must succeed either way: the warning never
// turns into a refusal.
TEST_P(CliBaud, WarnsOfAnUnusualRateAndUsesIt) {
    const BaudCase& c = GetParam();
    BoardProcess board(c.network ? std::vector<std::string>{"--tcp", "0"} : std::vector<std::string>{});
    ASSERT_TRUE(board.Ok()) << board.Error();
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), "--baud", c.baud, "erase"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Erasing entire memory...\nMemory erased.\n");
    // The whole of stderr is compared, so a second warning or any other message fails the case
    // too. The rate appears as it was typed.
    EXPECT_EQ(r.err, c.warns ? std::string("tarnwik-cli: warning: ") + c.baud +
                                   " baud is an unusual rate (below 300); it is used all the same\n"
                             : std::string());
}

// 299 and 300 stand on either side of the limit, which itself brings no warning. 110 is used
// twice, on a serial port where it warns and on a network port where it does not.
INSTANTIATE_TEST_SUITE_P(Cases, CliBaud,
                         ::testing::Values(BaudCase{"JustBelow300", "299", false, true},
                                           BaudCase{"At300", "300", false, false},
                                           BaudCase{"Rate110", "110", false, true},
                                           BaudCase{"NetworkPortHasNoRate", "110", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture for each test, so each starts with its own folder and sees no
// image or results file of another.
struct CliRun : ::testing::Test {
    // File("") names the folder itself, which becomes the program's working folder. Relative names
    // such as "-x.hex" and the Verify.dat that a run writes are therefore found there and not
    // where the tests were started.
    CommandResult Cli(const BoardProcess& board, const std::vector<std::string>& args) {
        std::vector<std::string> command{TARNWIK_CLI_EXE, "--port", board.DevicePath()};
        command.insert(command.end(), args.begin(), args.end());
        return RunCommand(command, {}, dir.File(""));
    }
    TempFolder dir;
};

// The steps build on one another: the first run puts the image on the board, and the second can
// verify it only because the same board is still running.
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
    // "--secondary" is now a file that does not exist in the folder. Exit code 1 instead of 2
    // tells the two outcomes apart: the command line was accepted, and opening the file failed.
    r = Cli(board, {"--", "verify", "--secondary"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "Could not open file.")) << r.err;
}

// A command that loads FILE first says what it loaded, then the operation: no "Done." of the
// load stands before the board has been reached.
struct LoadCase {
    // address is where the image's data begins: the routines' commands use 0x3000, the others 0.
    const char* name;
    const char* command;
    std::uint32_t address;
    const char* last; // the operation's last line
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// CliRun is already a test class, so only the parameter interface is added; TestWithParam would
// bring in a second ::testing::Test base.
class CliLoad : public CliRun, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(CliLoad, SaysWhatWasLoadedThenTheOperation) {
    const LoadCase& c = GetParam();
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const std::string file = dir.File("image.hex");
    WriteWholeFile(file, HexText(Bytes(c.address, 300, 33)));
    // The two verify commands need a board that already holds the image, so the matching command
    // loads the same file first. These are ASSERTs because a failed preparation would make the
    // verify fail for the wrong reason. The other commands bring the data themselves.
    if (std::string(c.command) == "verify-routines") {
        ASSERT_EQ(Cli(board, {"download-routines", file}).exitCode, 0);
    } else if (std::string(c.command) == "verify") {
        ASSERT_EQ(Cli(board, {"write", file}).exitCode, 0);
    }
    const CommandResult r = Cli(board, {c.command, file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // rfind with position 0 returns 0 only if the output begins with this line, so nothing may be
    // printed before it.
    EXPECT_EQ(r.out.rfind("Loaded " + file + ": 300 bytes.\n", 0), 0u) << r.out;
    EXPECT_FALSE(Has(r.out, "Done.")) << r.out;
    // The line break in front makes sure that the text begins a line of its own, after the
    // "Loaded" line.
    EXPECT_TRUE(Has(r.out, std::string("\n") + c.last)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliLoad,
    ::testing::Values(LoadCase{"Write", "write", 0, "Wrote 300 bytes."},
                      LoadCase{"Verify", "verify", 0, "Device verified."},
                      LoadCase{"Program", "program", 0, "Device verified."},
                      LoadCase{"DownloadRoutines", "download-routines", 0x3000, "Boot RAM verified."},
                      LoadCase{"VerifyRoutines", "verify-routines", 0x3000, "Boot RAM verified."}),
    [](const auto& info) { return std::string(info.param.name); });

// Program checks what the board holds only below 10240 bytes. When it does not, it says so and
// how to verify; asked with --verify, it verifies at any size.
struct ProgramCase {
    // bytes is the image's size, verifyOption tells whether --verify is given, and verifies is the
    // expected outcome. The last two differ for a small image, which is verified without being
    // asked.
    const char* name;
    std::uint32_t bytes;
    bool verifyOption;
    bool verifies;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class CliProgram : public CliRun, public ::testing::WithParamInterface<ProgramCase> {};

// Each run must end in one of two ways: verified, with a silent stderr, or written only, with
// advice on stderr. Both exit with 0, so the exit code alone does not tell whether the image was
// checked.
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
    // The two closing lines exclude each other: a verified run must not print the "Wrote" line,
    // and an unverified one must.
    EXPECT_EQ(Has(r.out, "Wrote " + std::to_string(c.bytes) + " bytes."), !c.verifies) << r.out;
    if (c.verifies) {
        EXPECT_EQ(r.err, "");
        // Verify.dat is looked for in the program's working folder and must hold nothing after a
        // verify that found no difference.
        EXPECT_EQ(ReadWholeFile(dir.File("Verify.dat")), "");
    } else {
        // The advice is compared in full, with this board's port and this image's path, so that
        // the command can be copied as it stands. The check below runs the same command and file
        // through Cli, which passes the same port.
        EXPECT_EQ(r.err, "tarnwik-cli: the image was not verified: Program verifies images under 10240 bytes "
                         "only.\nTo verify it, run: tarnwik-cli --port " +
                             board.DevicePath() + " verify " + file + " (or program with --verify)\n");
        // The command it names verifies the image.
        const CommandResult check = Cli(board, {"verify", file});
        EXPECT_EQ(check.exitCode, 0) << check.err;
        EXPECT_TRUE(Has(check.out, "Device verified.")) << check.out;
    }
}

// 10239 and 10240 stand on either side of the limit. The same 10240 bytes are then verified once
// --verify is given, and 40000 shows that the option holds well beyond the limit too.
INSTANTIATE_TEST_SUITE_P(Cases, CliProgram,
                         ::testing::Values(ProgramCase{"Below10240", 10239, false, true},
                                           ProgramCase{"At10240", 10240, false, false},
                                           ProgramCase{"At10240WithVerify", 10240, true, true},
                                           ProgramCase{"LargeWithVerify", 40000, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
