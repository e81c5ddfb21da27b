// A transfer started right after an aborted one, against tarnwik-board as a real board behaves:
// paced at 19200 baud, its answers to the aborted request still going out after the aborted run
// stopped. Read, write and program after an aborted read, write and program each succeed at
// once with the right data: never wrong data and exit 0, nor a failure for answers that were
// the aborted run's. Also against a board whose results name no address (nothing tells its
// answers apart but their order) and whose answers come later than the quiet-line wait after
// opening: the aborted run keeps the port until they have come, and says so. And boards that
// put anything in the address fields of their results are taken at their word.
#include "ProgrammerTestSupport.h"

#include <csignal>
#include <filesystem>
#include <ostream>
#include <tuple>

#include "BoardProcess.h"
#include "Process.h"

namespace {

using namespace tarnwik_test;

struct StrayCase {
    const char* name;
    const char* aborted; // the command stopped with Ctrl+C in its third block
    const char* next;    // the command started at once after it
};

void PrintTo(const StrayCase& c, std::ostream* os) {
    *os << c.name;
}

struct BoardKind {
    const char* name;
    std::vector<std::string> options;
    std::uint32_t blocks; // of the image
};

void PrintTo(const BoardKind& c, std::ostream* os) {
    *os << c.name;
}

const BoardKind BOARDS[] = {
    {"EchoingBoard", {}, 15}, // fifteen blocks: about 1.6 s at 19200 baud
    // Answers 300 ms after the request and 300 ms after that: later than the quiet-line wait
    // (0.23 s at 19200 baud).
    {"SlowBoardNamingNoAddress", {"--echo-zeros", "--late-ack", "300", "--late-result", "300"}, 4},
};

class StrayAnswers : public ::testing::TestWithParam<std::tuple<StrayCase, BoardKind>> {
protected:
    std::vector<std::string> Command(const BoardProcess& board, const std::string& command) {
        const std::string file =
            command == "read" ? dir.File("read-" + std::to_string(++reads) + ".hex") : image;
        return {TARNWIK_CLI_EXE, "--port", board.DevicePath(), command, file};
    }
    CommandResult Run(const BoardProcess& board, const std::string& command) {
        return RunCommand(Command(board, command), {}, dir.File(""));
    }
    std::string LastRead() const { return dir.File("read-" + std::to_string(reads) + ".hex"); }

    TempFolder dir;
    std::string image;
    int reads = 0;
};

TEST_P(StrayAnswers, TheNextTransferEndsWithTheRightDataOrAClearError) {
    const StrayCase& c = std::get<0>(GetParam());
    const BoardKind& kind = std::get<1>(GetParam());
    const std::uint32_t imageSize = kind.blocks * 192;
    std::vector<std::string> options = {"--baud", "19200", "--read-end", std::to_string(imageSize)};
    options.insert(options.end(), kind.options.begin(), kind.options.end());
    BoardProcess board(options);
    ASSERT_TRUE(board.Ok()) << board.Error();
    const Image bytes = Bytes(0, imageSize, 7);
    image = dir.File("image.hex");
    WriteWholeFile(image, HexText(bytes));
    ASSERT_EQ(Run(board, "program").exitCode, 0);

    // The first transfer stopped in its third block, with a request in flight.
    {
        RunningProgram first(Command(board, c.aborted), {}, dir.File(""));
        ASSERT_TRUE(first.WaitForOutput("at 0000180...")) << first.out;
        first.Signal(SIGINT);
        ASSERT_EQ(first.Wait(), 130) << first.out;
    }
    const CommandResult next = Run(board, c.next);
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    const std::string nextRead = LastRead();
    // What the board holds now, read with nothing left on the line: the data must agree.
    if (std::string(c.next) == "read") {
        ASSERT_EQ(Run(board, "read").exitCode, 0);
        HexFile got;
        HexFile clean;
        ASSERT_TRUE(got.Open(nextRead.c_str(), FILE_READ));
        ASSERT_TRUE(clean.Open(LastRead().c_str(), FILE_READ));
        EXPECT_EQ(ImageOf(got), ImageOf(clean)) << next.out;
        if (std::string(c.aborted) != "program") { // an aborted program erased what it did not rewrite
            EXPECT_EQ(ImageOf(got), bytes) << next.out;
        }
        return;
    }
    const CommandResult check = Run(board, "verify");
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

INSTANTIATE_TEST_SUITE_P(
    AfterAnAbort, StrayAnswers,
    ::testing::Combine(::testing::Values(StrayCase{"ReadAfterRead", "read", "read"},
                                         StrayCase{"ReadAfterWrite", "write", "read"},
                                         StrayCase{"ReadAfterProgram", "program", "read"},
                                         StrayCase{"WriteAfterRead", "read", "write"},
                                         StrayCase{"WriteAfterWrite", "write", "write"},
                                         StrayCase{"WriteAfterProgram", "program", "write"},
                                         StrayCase{"ProgramAfterRead", "read", "program"},
                                         StrayCase{"ProgramAfterWrite", "write", "program"},
                                         StrayCase{"ProgramAfterProgram", "program", "program"}),
                       ::testing::ValuesIn(BOARDS)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// After Ctrl+C the run waits for the board's answers to the abandoned request and says so; a
// second Ctrl+C ends the wait at once.
TEST(StrayAnswersWait, TheAbortedRunWaitsForTheLastAnswerAndASecondInterruptEndsIt) {
    // Answers 4 s late: the wait would outlast the test's patience, which the second Ctrl+C spares.
    BoardProcess board({"--baud", "19200", "--late-result", "4000", "--read-end", "4096"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    TempFolder dir;
    RunningProgram cli({TARNWIK_CLI_EXE, "--port", board.DevicePath(), "read", dir.File("out.hex")}, {},
                       dir.File(""));
    ASSERT_TRUE(cli.WaitForOutput("Reading at 0000000...")) << cli.out;
    cli.Signal(SIGINT);
    ASSERT_TRUE(cli.WaitForOutput("Waiting for the board's last answer")) << cli.out;
    EXPECT_NE(cli.out.find("Operation aborted"), std::string::npos) << cli.out;
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130) << cli.out;
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.hex")));
}

// Boards that put another address, or zeros, where their read and write results name one: the
// programmer does not examine those bytes, so every operation succeeds with the right data, and
// a write error shows the address the board sent.
struct EchoBoard {
    const char* name;
    std::vector<std::string> options;
    const char* writeErrorAddress; // shown for a write error on the block at 0x100
};

void PrintTo(const EchoBoard& c, std::ostream* os) {
    *os << c.name;
}

class AddressNotEchoed : public ::testing::TestWithParam<EchoBoard> {};

TEST_P(AddressNotEchoed, EveryOperationSucceedsWithTheRightData) {
    const EchoBoard& c = GetParam();
    std::vector<std::string> options = {"--read-end", "1024"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    BoardProcess board(options);
    ASSERT_TRUE(board.Ok()) << board.Error();
    TempFolder dir;
    const Image bytes = Bytes(0, 1024, 3);
    const std::string file = dir.File("data.hex");
    WriteWholeFile(file, HexText(bytes));
    auto run = [&](const std::string& command, const std::string& path) {
        return RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), command, path}, {}, dir.File(""));
    };
    for (const char* command : {"program", "write", "verify"}) {
        const CommandResult r = run(command, file);
        EXPECT_EQ(r.exitCode, 0) << command << ": " << r.out << r.err;
    }
    const std::string readBack = dir.File("read.hex");
    const CommandResult r = run("read", readBack);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    HexFile got;
    ASSERT_TRUE(got.Open(readBack.c_str(), FILE_READ));
    EXPECT_EQ(ImageOf(got), bytes);
}

TEST_P(AddressNotEchoed, AWriteErrorShowsTheAddressTheBoardSent) {
    const EchoBoard& c = GetParam();
    std::vector<std::string> options = {"--write-error", "5"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    BoardProcess board(options);
    ASSERT_TRUE(board.Ok()) << board.Error();
    TempFolder dir;
    const std::string file = dir.File("data.hex");
    WriteWholeFile(file, HexText(Bytes(0x100, 64, 3)));
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", board.DevicePath(), "write", file}, {}, dir.File(""));
    EXPECT_EQ(r.exitCode, 1) << r.out;
    EXPECT_NE(r.err.find(std::string("Write failed (Error Code: 5) at address ") + c.writeErrorAddress + "."),
              std::string::npos)
        << r.err;
}

INSTANTIATE_TEST_SUITE_P(Boards, AddressNotEchoed,
                         ::testing::Values(EchoBoard{"TheAddressAsked", {}, "0000100"},
                                           EchoBoard{"AnotherAddress", {"--echo-offset", "192"}, "00001c0"},
                                           EchoBoard{"Zeros", {"--echo-zeros"}, "0000000"}),
                         [](const ::testing::TestParamInfo<EchoBoard>& info) { return info.param.name; });

} // namespace
