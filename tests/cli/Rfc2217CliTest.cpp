// tarnwik-cli over rfc2217:// ports: through Debian's ser2net to the simulated board, paced at
// the rate its line is set to, program, verify and read byte for byte at the rate asked for;
// and against servers that will not set the line (FakeComPortServer.h), the clear reason, and
// Ctrl+C that ends a wait for a silent server at once.
#include "ProgrammerTestSupport.h"

#include <csignal>

#include "BoardProcess.h"
#include "FakeComPortServer.h"
#include "Ser2netProcess.h"
#include "Texts.h"

namespace {

using namespace tarnwik_test;

const char* const PORT_ERROR =
    "Command Error: Selected serial port is not available.Make sure that selected port is present and "
    "board is connected to it.";

// Every byte value, runs of 0xFF (the telnet command byte) and CR NUL (a telnet line end), then
// pseudo-random bytes: 6000 in all, so that Program verifies.
Image TelnetHardImage() {
    Image image = Bytes(0, 6000, 17);
    for (std::uint32_t i = 0; i < 256; ++i) {
        image[i] = static_cast<std::uint8_t>(i);
    }
    for (std::uint32_t i = 256; i < 320; ++i) {
        image[i] = 0xFF;
    }
    for (std::uint32_t i = 320; i < 384; i += 2) {
        image[i] = 0x0D;
        image[i + 1] = 0x00;
    }
    return image;
}

TEST(Rfc2217Cli, ProgramVerifyAndReadThroughSer2netAtTheRateAskedFor) {
    BoardProcess board({"--line-rate"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    Ser2netProcess server(board.DevicePath());
    ASSERT_TRUE(server.Ok()) << server.Error();
    TempFolder dir;
    const Image image = TelnetHardImage();
    const std::string file = dir.File("image.hex");
    WriteWholeFile(file, HexText(image));
    const std::vector<std::string> cli = {TARNWIK_CLI_EXE, "--port", server.Name(), "--baud", "115200"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), cli.begin(), cli.end());
        return RunCommand(args, {}, dir.Path());
    };

    CommandResult r = run({"program", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Device verified.")) << r.out;
    // ser2net set the line to its own 1200 baud first; the board's pace is the rate asked for.
    EXPECT_TRUE(board.WaitForOutput("baud 115200\n")) << board.Output();
    EXPECT_EQ(board.Output().substr(board.Output().rfind("baud ")), "baud 115200\n") << board.Output();

    r = run({"verify", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Device verified.")) << r.out;

    const std::string out = dir.File("out.hex");
    r = run({"read", "--range", "0:6000", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    HexFile saved;
    ASSERT_TRUE(saved.Open(out.c_str(), FILE_READ));
    EXPECT_EQ(ImageOf(saved), image);
}

TEST(Rfc2217Cli, AServerWithoutTheComPortOptionSaysWhy) {
    ComPortPlan plan;
    plan.option = ComPortPlan::Option::Refuse;
    FakeComPortServer server(plan);
    ASSERT_TRUE(server.Ok());
    const CommandResult r = RunCommand({TARNWIK_CLI_EXE, "--port", server.Name(), "erase"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "Serial Communication error - Command aborted.\n");
    EXPECT_EQ(r.err.rfind(PORT_ERROR, 0), 0u) << r.err;
    EXPECT_TRUE(
        Has(r.err, "The server at " + server.Name() + " does not take the COM-PORT option (RFC 2217)"))
        << r.err;
    EXPECT_TRUE(server.Data().empty()); // no request went out
}

TEST(Rfc2217Cli, ARateTheServerDoesNotTakeSaysWhy) {
    ComPortPlan plan;
    plan.baudAnswer = 9600;
    FakeComPortServer server(plan);
    ASSERT_TRUE(server.Ok());
    const CommandResult r =
        RunCommand({TARNWIK_CLI_EXE, "--port", server.Name(), "--baud", "230400", "erase"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, "The baud rate 230400 is not supported by " + server.Name() + ".")) << r.err;
    EXPECT_TRUE(server.Data().empty());
}

TEST(Rfc2217Cli, CtrlCWhileTheServerIsSilentEndsAtOnce) {
    ComPortPlan plan;
    plan.option = ComPortPlan::Option::Ignore;
    FakeComPortServer server(plan);
    ASSERT_TRUE(server.Ok());
    RunningProgram cli({TARNWIK_CLI_EXE, "--port", server.Name(), "erase"});
    ASSERT_TRUE(cli.Started());
    ASSERT_TRUE(server.WaitForRaw(3)); // connected, and asking for the option
    cli.Signal(SIGINT);
    EXPECT_EQ(cli.Wait(), 130) << cli.out; // not 1 after the answer's 5 s wait
    EXPECT_NE(cli.out.find("Operation aborted"), std::string::npos) << cli.out;
}

} // namespace
