// tarnwik-cli erase against tarnwik-board, as two separate programs on a pseudo-terminal: the
// exit code and the texts a user or a script sees, for success, each fault of the board, an
// absent port, usage errors, and Ctrl+C in the middle of an erase.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BoardProcess.h"
#include "Process.h"

namespace {

using namespace tarnwik_test;

// Compared whole, so a change to the program's wording has to be made here too. Four of the fault
// cases below end in this same text: silence, a wrong acknowledgement, an empty one and corrupt
// frames.
constexpr const char* NO_ACK_TEXT =
    "Did not receive ack from board.\nMake sure that board is connected properly "
    "and/or boot-loader program is running.";
// The text above with one more line, for a device that goes away during the wait.
constexpr const char* NO_ACK_GONE_TEXT =
    "Did not receive ack from board.\nMake sure that board is connected properly "
    "and/or boot-loader program is running.\nThe device was disconnected.";
constexpr const char* NO_RESULT_TEXT =
    "Did not receive command result.\nYou may have problem with memory routines or memory itself.";

// The program is given the port name COM1, and TARNWIK_COM1 in its environment points that name at
// the simulated board's device. Extra options go ahead of the command word: {"--secondary"} runs
// "--port COM1 --secondary erase".
CommandResult EraseOn(const BoardProcess& board, std::vector<std::string> extra = {}) {
    std::vector<std::string> command{TARNWIK_CLI_EXE, "--port", "COM1"};
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back("erase");
    return RunCommand(command, {{"TARNWIK_COM1", board.DevicePath()}});
}

// Both streams are compared whole, so one more line of progress or a warning on a plain erase
// fails here.
TEST(EraseCli, ErasesAndExitsZero) {
    BoardProcess board;
    ASSERT_TRUE(board.Ok()) << board.Error();
    const CommandResult r = EraseOn(board);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Erasing entire memory...\nMemory erased.\n");
    EXPECT_EQ(r.err, "");
}

struct GoodRun {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> boardOptions;
    std::vector<std::string> cliOptions;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case is shown as raw bytes.
void PrintTo(const GoodRun& c, std::ostream* os) {
    *os << c.name;
}

class EraseCliSucceeds : public testing::TestWithParam<GoodRun> {};

TEST_P(EraseCliSucceeds, Despite) {
    BoardProcess board(GetParam().boardOptions);
    ASSERT_TRUE(board.Ok()) << board.Error();
    const CommandResult r = EraseOn(board, GetParam().cliOptions);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Memory erased."), std::string::npos) << r.out;
}

// The paced case gives both programs the same rate. The late result, 3000 ms, falls well inside
// the 45 s that the erase waits for one.
INSTANTIATE_TEST_SUITE_P(
    Erase, EraseCliSucceeds,
    testing::Values(GoodRun{"GarbageBeforeFrames", {"--garbage", "25"}, {}},
                    GoodRun{"PacedLineAt115200", {"--baud", "115200"}, {"--baud", "115200"}},
                    GoodRun{"SecondaryMemory", {}, {"--secondary"}},
                    GoodRun{"TwoWrongAcknowledgementsFirst", {"--wrong-ack-first", "2"}, {}},
                    GoodRun{"ResultAfterThreeSeconds", {"--late-result", "3000"}, {}}),
    [](const testing::TestParamInfo<GoodRun>& info) { return info.param.name; });

struct FaultRun {
    const char* name;
    std::vector<std::string> boardOptions;
    const char* text; // the box's text, after "Command Error: " on stderr
};

void PrintTo(const FaultRun& c, std::ostream* os) {
    *os << c.name;
}

class EraseCliFails : public testing::TestWithParam<FaultRun> {};

TEST_P(EraseCliFails, WithItsTextOnStderrAndExitOne) {
    BoardProcess board(GetParam().boardOptions);
    ASSERT_TRUE(board.Ok()) << board.Error();
    const CommandResult r = EraseOn(board);
    EXPECT_EQ(r.exitCode, 1);
    // The whole of stderr, so nothing may come before or after the one message: for BoardErrorCode
    // it is "Command Error: Erase failed. Error code: 255" and a line end.
    EXPECT_EQ(r.err, std::string("Command Error: ") + GetParam().text + "\n");
    EXPECT_EQ(r.out.find("Memory erased."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Erase, EraseCliFails,
    testing::Values(FaultRun{"BoardErrorCode", {"--erase-error", "255"}, "Erase failed. Error code: 255"},
                    FaultRun{"SilentBoard", {"--silent"}, NO_ACK_TEXT},
                    FaultRun{"WrongAcknowledgement", {"--wrong-ack"}, NO_ACK_TEXT},
                    FaultRun{"EveryFrameCorrupt", {"--corrupt-every", "1"}, NO_ACK_TEXT},
                    FaultRun{"HangUpOnTheRequest", {"--hang-up-after", "1"}, NO_ACK_GONE_TEXT},
                    FaultRun{"EmptyAcknowledgement", {"--empty-ack"}, NO_ACK_TEXT},
                    FaultRun{
                        "EmptyResult", {"--short-result", "0"}, "Incomplete response (0 bytes) received."},
                    // The one long run: the erase waits its full 45 s for a result.
                    FaultRun{"NoResultWithin45Seconds", {"--no-result"}, NO_RESULT_TEXT}),
    [](const testing::TestParamInfo<FaultRun>& info) { return info.param.name; });

// No board is started: COM1 is pointed at a path that does not exist, and the message must name
// that path, not COM1.
TEST(EraseCli, AbsentPortIsTheSerialError) {
    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", "COM1", "erase"},
                                       {{"TARNWIK_COM1", "/dev/no-such-tarnwik-port"}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Serial Communication error - Command aborted.\n");
    EXPECT_EQ(r.err,
              "Command Error: Selected serial port is not available.Make sure that selected port is present "
              "and board is connected to it.\nNo such device: /dev/no-such-tarnwik-port.\n");
}

TEST(EraseCli, UsageErrorsExitTwoWithTheUsage) {
    // The empty list runs the program with no arguments at all; {"--port"} stops short of the
    // option's value.
    const std::vector<std::vector<std::string>> wrong = {
        {}, {"--baud", "fast", "erase"}, {"--port"}, {"erase", "extra"}, {"--frobnicate", "erase"}, {"scrub"},
    };
    for (const auto& args : wrong) {
        std::vector<std::string> command{TARNWIK_CLI_EXE};
        command.insert(command.end(), args.begin(), args.end());
        const CommandResult r = RunCommand(command);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(args);
        EXPECT_NE(r.err.find("usage: tarnwik-cli"), std::string::npos) << testing::PrintToString(args);
        // The usage goes to stderr alone, so a script that reads stdout gets nothing.
        EXPECT_EQ(r.out, "");
    }
}

TEST(EraseCli, CtrlCMidEraseAbortsAndExits130) {
    // A result held back for 60 s comes after the erase's own 45 s wait, so the erase cannot
    // succeed before the signal lands.
    BoardProcess board({"--late-result", "60000"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    // Declared after the board, so it is destroyed first and the board outlives it.
    RunningProgram cli({TARNWIK_CLI_EXE, "--port", "COM1", "erase"}, {{"TARNWIK_COM1", board.DevicePath()}});
    // The signal must wait for this text; sent earlier, it could reach the program before the
    // erase has begun.
    ASSERT_TRUE(cli.WaitForOutput("Erasing entire memory...\n")) << cli.out;
    cli.Signal(SIGINT);
    // 128 plus SIGINT's number, 2: the exit code a shell reports for a program ended by Ctrl+C.
    EXPECT_EQ(cli.Wait(), 130);
    EXPECT_NE(cli.out.find("Operation aborted"), std::string::npos) << cli.out;
    EXPECT_EQ(cli.out.find("Memory erased."), std::string::npos);
}

} // namespace
