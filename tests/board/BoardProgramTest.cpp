// tarnwik-board as a program: its port on the first line (a pty's device, or socket://... in
// its TCP mode), the symlink, an option for each fault on either kind of line, and the port
// closed and reopened between operations as the programmer does it. These run on the real
// clock; every wait is bounded and ends as soon as the bytes are there.
#include "BoardProcess.h"
#include "BoardTestSupport.h"
#include "TcpPort.h"
#include <ostream>

#include <sys/stat.h>

using namespace tarnwik_test;

namespace {

std::size_t EncodedSize(const Frame& f) {
    std::uint8_t out[FRAME_BUFFER_SIZE];
    return EncodeFrame(f.code, f.data.data(), static_cast<int>(f.data.size()), out);
}

// One request through the real port of the name's kind: open, send, take the bytes expected
// (3 s at most), close.
std::vector<Frame> Exchange(const std::string& device, std::uint8_t code,
                            const std::vector<std::uint8_t>& payload, std::size_t expectBytes,
                            std::size_t* rawBytes = nullptr) {
    const std::unique_ptr<Port> owned = MakePort(device);
    Port& port = *owned;
    EXPECT_TRUE(port.Open(device, 19200)) << "errno " << port.LastError();
    EXPECT_TRUE(SendFrame(port, code, payload.data(), static_cast<int>(payload.size())));
    WaitForWaiting(port, static_cast<int>(expectBytes), 3000);
    FrameDecoder decoder;
    ReceivedFrame frame;
    std::vector<Frame> frames;
    std::uint8_t byte = 0;
    std::size_t raw = 0;
    while (port.Read(&byte, 1) == 1) {
        ++raw;
        if (FeedFrameByte(decoder, frame, byte, 0)) {
            frames.push_back(
                {frame.command, std::vector<std::uint8_t>(frame.data, frame.data + frame.length)});
        }
    }
    if (rawBytes != nullptr) {
        *rawBytes = raw;
    }
    port.Close();
    return frames;
}

struct OptionCase {
    const char* name;
    std::vector<std::string> options;
    std::uint8_t code;
    std::vector<std::uint8_t> payload;
    std::vector<Frame> frames;
    std::size_t extraBytes; // garbage on the wire besides the frames
};

// Test output names the row, not its bytes.
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

// The line the board program serves: its pseudo-terminal, or a TCP port it picks itself.
enum class Line { Pty, Tcp };

std::vector<std::string> WithLine(std::vector<std::string> options, Line line) {
    if (line == Line::Tcp) {
        options.insert(options.begin(), {"--tcp", "0"});
    }
    return options;
}

class BoardProgramOptions : public ::testing::TestWithParam<std::tuple<OptionCase, Line>> {};

TEST_P(BoardProgramOptions, EachOptionReachesTheBoard) {
    const OptionCase& c = std::get<0>(GetParam());
    BoardProcess board(WithLine(c.options, std::get<1>(GetParam())));
    ASSERT_TRUE(board.Ok()) << board.Error();
    std::size_t expect = c.extraBytes;
    for (const Frame& f : c.frames) {
        expect += EncodedSize(f);
    }
    std::size_t raw = 0;
    EXPECT_EQ(Exchange(board.DevicePath(), c.code, c.payload, expect, &raw), c.frames);
    EXPECT_EQ(raw, expect);
    EXPECT_TRUE(board.Running());
}

std::vector<std::uint8_t> ReadAnswer(std::uint32_t address, std::uint8_t n) {
    std::vector<std::uint8_t> r = Le32(address);
    r.push_back(n);
    r.insert(r.end(), n, 0xFF);
    return r;
}

const OptionCase OPTION_CASES[] = {
    OptionCase{"NoOption", {}, 3, {}, {{6, {3}}, {3, {0}}}, 0},
    OptionCase{"Baud", {"--baud", "9600"}, 3, {}, {{6, {3}}, {3, {0}}}, 0},
    OptionCase{"WrongAck", {"--wrong-ack"}, 3, {}, {{6, {4}}}, 0},
    OptionCase{"WrongAckFirst", {"--wrong-ack-first", "1"}, 9, {}, {{6, {10}}}, 0},
    OptionCase{"NoResult", {"--no-result"}, 3, {}, {{6, {3}}}, 0},
    OptionCase{"LateResult", {"--late-result", "200"}, 3, {}, {{6, {3}}, {3, {0}}}, 0},
    OptionCase{"LateAck", {"--late-ack", "200"}, 3, {}, {{6, {3}}, {3, {0}}}, 0},
    OptionCase{"EraseError", {"--erase-error", "5"}, 9, {}, {{6, {9}}, {9, {5}}}, 0},
    OptionCase{"WriteError",
               {"--write-error", "0x11"},
               2,
               WritePayload(0x10, {0}),
               {{6, {2}}, {2, {0x11, 0x10, 0, 0, 0}}},
               0},
    OptionCase{
        "ReadLimit", {"--read-limit", "10"}, 1, ReadPayload(0, 192), {{6, {1}}, {1, ReadAnswer(0, 10)}}, 0},
    OptionCase{"ReadEnd",
               {"--read-end", "0x100"},
               1,
               ReadPayload(0xF0, 192),
               {{6, {1}}, {1, ReadAnswer(0xF0, 16)}},
               0},
    OptionCase{"EmptyAck", {"--empty-ack"}, 3, {}, {{6, {}}, {3, {0}}}, 0},
    OptionCase{"ShortResult", {"--short-result", "0"}, 3, {}, {{6, {3}}, {3, {}}}, 0},
    OptionCase{
        "ReadExtra", {"--read-extra", "3"}, 1, ReadPayload(0, 2), {{6, {1}}, {1, ReadAnswer(0, 5)}}, 0},
    OptionCase{"DropEvery", {"--drop-every", "19"}, 3, {}, {{6, {3}}}, 9},
    OptionCase{"Garbage", {"--garbage", "40"}, 3, {}, {{6, {3}}, {3, {0}}}, 80},
    OptionCase{"CorruptEvery", {"--corrupt-every", "2"}, 3, {}, {{6, {3}}}, 9},
    OptionCase{"EchoOffset",
               {"--echo-offset", "0x100"},
               1,
               ReadPayload(0, 4),
               {{6, {1}}, {1, ReadAnswer(0x100, 4)}},
               0},
    OptionCase{"EchoZeros", {"--echo-zeros"}, 1, ReadPayload(0x20, 4), {{6, {1}}, {1, ReadAnswer(0, 4)}}, 0},
    OptionCase{"DropWhileClosed", {"--drop-while-closed"}, 3, {}, {{6, {3}}, {3, {0}}}, 0},
};

INSTANTIATE_TEST_SUITE_P(EachOption, BoardProgramOptions,
                         ::testing::Combine(::testing::ValuesIn(OPTION_CASES),
                                            ::testing::Values(Line::Pty, Line::Tcp)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Line::Tcp ? "_Tcp" : "_Pty");
                         });

TEST(BoardProgram, SurvivesThePortClosedAndReopenedThroughItsLink) {
    const std::string link = ::testing::TempDir() + "tarnwik-board-link-" + std::to_string(::getpid());
    {
        BoardProcess board({"--link", link});
        ASSERT_TRUE(board.Ok()) << board.Error();
        char target[256] = {};
        ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(board.DevicePath(), target);
        for (int round = 0; round < 4; ++round) {
            EXPECT_EQ(Exchange(link, 3, {}, 19), (std::vector<Frame>{{6, {3}}, {3, {0}}}))
                << "round " << round;
        }
        EXPECT_TRUE(board.Running());
        EXPECT_EQ(board.Stop(), 0);
    }
    struct stat st {};
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is removed at exit";
}

TEST(BoardProgram, TcpModePrintsThePortItGotAndServesOneClientAfterAnother) {
    BoardProcess board({"--tcp", "0"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    std::string host;
    std::string port;
    ASSERT_TRUE(ParseNetworkPortName(board.DevicePath(), host, port)) << board.DevicePath();
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_NE(port, "0"); // the port the system picked, so that boards can run side by side
    for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(Exchange(board.DevicePath(), 3, {}, 19), (std::vector<Frame>{{6, {3}}, {3, {0}}}))
            << "round " << round;
    }
    EXPECT_TRUE(board.Running());
    EXPECT_EQ(board.Stop(), 0);
}

// A server that keeps Nagle's algorithm on holds small replies back; every answer still comes.
TEST(BoardProgram, TcpModeWithNagleOnAnswersEveryRequest) {
    BoardProcess board({"--tcp", "0", "--tcp-nagle"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(Exchange(board.DevicePath(), 3, {}, 19), (std::vector<Frame>{{6, {3}}, {3, {0}}}))
            << "round " << round;
    }
    EXPECT_EQ(board.Stop(), 0);
}

TEST(BoardProgram, TcpModeHandsTheLineToANewConnection) {
    BoardProcess board({"--tcp", "0"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    TcpPort first;
    TcpPort second;
    ASSERT_TRUE(first.Open(board.DevicePath(), 19200));
    ASSERT_TRUE(second.Open(board.DevicePath(), 19200));
    ASSERT_TRUE(SendFrame(second, 3, nullptr, 0));
    EXPECT_EQ(WaitForWaiting(second, 19, 3000), 19);
    // The first connection's stream is ended: nothing more to wait for on it.
    const auto deadline = HarnessDeadline(3000);
    while (first.WaitHandle() != NO_PORT_WAIT && HarnessMsLeft(deadline) > 0) {
        first.BytesWaiting();
        ::poll(nullptr, 0, 5);
    }
    EXPECT_EQ(first.WaitHandle(), NO_PORT_WAIT);
    EXPECT_TRUE(first.IsOpen()); // until the programmer closes it
    EXPECT_EQ(first.BytesWaiting(), 0);
}

TEST(BoardProgram, HangUpClosesTheLineForGood) {
    BoardProcess board({"--hang-up-after", "2"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    EXPECT_EQ(Exchange(board.DevicePath(), 3, {}, 19).size(), 2u);
    CSerial port;
    ASSERT_TRUE(port.Open(board.DevicePath().c_str(), 19200, 8, 'N', 1.0));
    ASSERT_TRUE(SendFrame(port, 3, nullptr, 0));
    // The board closes its end on the second frame: writes fail from then on, nothing comes.
    const auto deadline = HarnessDeadline(3000);
    const std::uint8_t byte = 0;
    while (port.Write(&byte, 1) && HarnessMsLeft(deadline) > 0) {
        ::poll(nullptr, 0, 5);
    }
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.BytesWaiting(), 0);
    port.Close();
    // The device is gone and stays gone while the program runs on, until it is stopped.
    EXPECT_FALSE(port.Open(board.DevicePath().c_str(), 19200, 8, 'N', 1.0));
    EXPECT_TRUE(board.Running());
    EXPECT_EQ(board.Stop(), 0);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    const char* text; // expected in stdout (exit 0) or stderr
};

// Test output names the row, not its bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardProgramUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(BoardProgramUsage, AnswersWithTheUsage) {
    std::vector<std::string> command{TARNWIK_BOARD_EXE};
    command.insert(command.end(), GetParam().args.begin(), GetParam().args.end());
    const CommandResult r = RunCommand(command, {}, {}, 10000);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    const std::string& where = GetParam().exitCode == 0 ? r.out : r.err;
    EXPECT_NE(where.find(GetParam().text), std::string::npos) << where;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, BoardProgramUsage,
    ::testing::Values(UsageCase{"Help", {"--help"}, 0, "--hang-up-after N"},
                      UsageCase{"UnknownOption", {"--frobnicate"}, 2, "unknown option --frobnicate"},
                      UsageCase{"MissingValue", {"--baud"}, 2, "bad or missing value for --baud"},
                      UsageCase{"ValueOutOfRange", {"--erase-error", "256"}, 2, "bad or missing value"},
                      UsageCase{"NotANumber", {"--garbage", "many"}, 2, "bad or missing value"},
                      UsageCase{"NagleWithoutTcp", {"--tcp-nagle"}, 2, "--tcp-nagle needs --tcp"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

} // namespace
