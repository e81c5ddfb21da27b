// The RFC 2217 port: against a scripted telnet server (FakeComPortServer.h) the settings it sends
// and the answers it refuses, 0xFF doubled both ways, what it passes over (bytes from before
// the purge, the server's notices), its close and the connection's end; and against Debian's
// ser2net in front of the simulated board, that the rate asked for is the rate the line gets.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <ostream>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "BoardProcess.h"
#include "FakeComPortServer.h"
#include "PortError.h"
#include "PtyHarness.h"
#include "Rfc2217Port.h"
#include "Ser2netProcess.h"

namespace {

using namespace tarnwik_test;
using Bytes = std::vector<std::uint8_t>;

TEST(Rfc2217PortName, SplitsIntoHostAndPortOnlyWithItsOwnScheme) {
    std::string host;
    std::string port;
    ASSERT_TRUE(ParseRfc2217PortName("rfc2217://bench-pi.lan:3001", host, port));
    EXPECT_EQ(host, "bench-pi.lan");
    EXPECT_EQ(port, "3001");
    ASSERT_TRUE(ParseRfc2217PortName("rfc2217://[::1]:4000", host, port));
    EXPECT_EQ(host, "::1");
    EXPECT_FALSE(ParseRfc2217PortName("socket://127.0.0.1:4000", host, port));
    EXPECT_FALSE(ParseRfc2217PortName("rfc2217://127.0.0.1", host, port));
    EXPECT_FALSE(ParseRfc2217PortName("rfc2217://127.0.0.1:0", host, port));
}

TEST(Rfc2217PortFactory, GivesANetworkPortThatCarriesTheLineRate) {
    EXPECT_EQ(KindOfPortName("rfc2217://127.0.0.1:4000"), PortKind::Network);
    const std::unique_ptr<Port> port = MakePort("rfc2217://127.0.0.1:4000");
    EXPECT_EQ(port->Kind(), PortKind::Network);
    EXPECT_TRUE(port->SetsLineRate());
    EXPECT_FALSE(MakePort("socket://127.0.0.1:4000")->SetsLineRate());
}

TEST(Rfc2217PortFactory, SwitchesBetweenTheTwoNetworkKinds) {
    std::unique_ptr<Port> port;
    ChoosePortFor(port, "socket://127.0.0.1:4000");
    EXPECT_FALSE(port->SetsLineRate());
    ChoosePortFor(port, "rfc2217://127.0.0.1:4000");
    EXPECT_TRUE(port->SetsLineRate()); // not the raw stream kept because both are network ports
    const Port* remote = port.get();
    ChoosePortFor(port, "rfc2217://127.0.0.1:4001");
    EXPECT_EQ(port.get(), remote);
    ChoosePortFor(port, "socket://127.0.0.1:4000");
    EXPECT_FALSE(port->SetsLineRate());
}

ComPortCommand Cmd(std::uint8_t command, Bytes value) {
    return {command, std::move(value)};
}

struct OpenCase {
    const char* name;
    int baud;
    Bytes rateOnTheWire; // the rate as the server reads it, most significant byte first
    void (*plan)(ComPortPlan&);
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class Rfc2217Opening : public testing::TestWithParam<OpenCase> {};

// The settings go out in one piece with the purge, and a server that answers neither flow
// control nor the purge is taken all the same; no modem line is touched.
TEST_P(Rfc2217Opening, SendsTheLineSettingsAndThePurge) {
    const OpenCase& c = GetParam();
    ComPortPlan plan;
    c.plan(plan);
    FakeComPortServer server(plan);
    ASSERT_TRUE(server.Ok());
    Rfc2217Port port;
    ASSERT_TRUE(port.Open(server.Name(), c.baud))
        << PortOpenFailureReason(port.LastError(), server.Name(), c.baud);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.Gone());
    EXPECT_NE(port.WaitHandle(), NO_PORT_WAIT);
    // Its stream sends each frame at once, as the raw stream does (Nagle's delay off).
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(::getsockopt(static_cast<int>(port.WaitHandle()), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size),
              0);
    EXPECT_NE(noDelay, 0);
    const std::vector<ComPortCommand> expected = {Cmd(COM_PORT_SET_BAUDRATE, c.rateOnTheWire),
                                                  Cmd(COM_PORT_SET_DATASIZE, {8}),
                                                  Cmd(COM_PORT_SET_PARITY, {COM_PORT_PARITY_NONE}),
                                                  Cmd(COM_PORT_SET_STOPSIZE, {COM_PORT_STOPSIZE_ONE}),
                                                  Cmd(COM_PORT_SET_CONTROL, {COM_PORT_CONTROL_NO_FLOW}),
                                                  Cmd(COM_PORT_PURGE_DATA, {COM_PORT_PURGE_BOTH})};
    EXPECT_EQ(server.Commands(), expected);
    EXPECT_TRUE(server.Data().empty()); // nothing of the negotiation reached the board
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc2217Opening,
    testing::Values(OpenCase{"EveryAnswer", 115200, {0x00, 0x01, 0xC2, 0x00}, [](ComPortPlan&) {}},
                    // 0x3FF: the rate's last byte is 0xFF, doubled inside the subnegotiation
                    OpenCase{"RateWithAnFFByte", 1023, {0x00, 0x00, 0x03, 0xFF}, [](ComPortPlan&) {}},
                    OpenCase{"NoAnswerToFlowControlOrPurge",
                             19200,
                             {0x00, 0x00, 0x4B, 0x00},
                             [](ComPortPlan& p) {
                                 p.controlAnswer = ComPortPlan::NO_ANSWER;
                                 p.purgeAnswer = ComPortPlan::NO_ANSWER;
                             }}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

struct RefusalCase {
    const char* name;
    void (*plan)(ComPortPlan&);
    int error;
    const char* reasonPart; // what the user reads
    bool waitsOutTheAnswer; // the server says nothing: the opening gives up after its wait
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class Rfc2217Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Rfc2217Refusal, LeavesThePortClosedWithAClearReason) {
    const RefusalCase& c = GetParam();
    ComPortPlan plan;
    c.plan(plan);
    FakeComPortServer server(plan);
    ASSERT_TRUE(server.Ok());
    Rfc2217Port port;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Open(server.Name(), 115200));
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(port.LastError(), c.error);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.WaitHandle(), NO_PORT_WAIT);
    EXPECT_EQ(port.BytesWaiting(), 0);
    const std::string reason = PortOpenFailureReason(port.LastError(), server.Name(), 115200);
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    EXPECT_NE(reason.find(server.Name()), std::string::npos) << reason;
    EXPECT_TRUE(PortReasonGoesInTheBox(port.LastError()));
    if (c.waitsOutTheAnswer) {
        EXPECT_GE(tookMs, RFC2217_ANSWER_WAIT_MS - 100);
    } else {
        EXPECT_LT(tookMs, RFC2217_ANSWER_WAIT_MS); // a refusal is taken at once
    }
    EXPECT_TRUE(server.WaitForEnd()); // the connection is not left open
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc2217Refusal,
    testing::Values(
        RefusalCase{"PlainTelnetServer", [](ComPortPlan& p) { p.option = ComPortPlan::Option::Refuse; },
                    PORT_ERROR_COM_PORT_REFUSED, "does not take the COM-PORT option", false},
        RefusalCase{"ServerSilentAboutTheOption",
                    [](ComPortPlan& p) { p.option = ComPortPlan::Option::Ignore; },
                    PORT_ERROR_COM_PORT_REFUSED, "does not take the COM-PORT option", true},
        RefusalCase{"AnotherRateKept", [](ComPortPlan& p) { p.baudAnswer = 9600; }, PORT_ERROR_RATE_REFUSED,
                    "The baud rate 115200 is not supported by", false},
        RefusalCase{"SevenDataBitsKept", [](ComPortPlan& p) { p.dataSizeAnswer = 7; },
                    PORT_ERROR_LINE_REFUSED,
                    "did not take the line settings 115200 baud, 8 data bits, no parity, 1 stop bit", false},
        RefusalCase{"EvenParityKept", [](ComPortPlan& p) { p.parityAnswer = 3; }, PORT_ERROR_LINE_REFUSED,
                    "did not take the line settings", false},
        RefusalCase{"TwoStopBitsKept", [](ComPortPlan& p) { p.stopSizeAnswer = 2; }, PORT_ERROR_LINE_REFUSED,
                    "did not take the line settings", false},
        RefusalCase{"HardwareFlowControlKept", [](ComPortPlan& p) { p.controlAnswer = 3; },
                    PORT_ERROR_LINE_REFUSED, "no flow control", false},
        RefusalCase{"DataSizeNeverAnswered",
                    [](ComPortPlan& p) { p.dataSizeAnswer = ComPortPlan::NO_ANSWER; },
                    PORT_ERROR_LINE_REFUSED, "did not take the line settings", true}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(Rfc2217Port, AStopAskedForWhileTheServerIsSilentEndsTheOpeningAtOnce) {
    ComPortPlan plan;
    plan.option = ComPortPlan::Option::Ignore;
    FakeComPortServer server(plan);
    ASSERT_TRUE(server.Ok());
    Rfc2217Port port;
    int asked = 0;
    port.SetStopCheck([&asked] { return ++asked >= 3; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Open(server.Name(), 115200));
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(port.LastError(), PORT_ERROR_STOPPED);
    EXPECT_LT(tookMs, RFC2217_ANSWER_WAIT_MS);
    EXPECT_FALSE(port.IsOpen());
}

TEST(Rfc2217Port, ARefusedConnectionIsTheStreamsError) {
    // A port bound but not listening refuses every connection.
    const int bound = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    Rfc2217Port port;
    EXPECT_FALSE(port.Open("rfc2217://127.0.0.1:" + std::to_string(ntohs(address.sin_port)), 115200));
    ::close(bound);
    EXPECT_EQ(port.LastError(), ECONNREFUSED);
    EXPECT_FALSE(port.Open("rfc2217://127.0.0.1", 115200));
    EXPECT_EQ(port.LastError(), PORT_ERROR_NAME);
    EXPECT_NE(PortOpenFailureReason(PORT_ERROR_NAME, "rfc2217://127.0.0.1").find("as in rfc2217://HOST:PORT"),
              std::string::npos);
}

// An open port on a server that agrees to everything.
class Rfc2217Stream : public testing::Test {
protected:
    void Open(const ComPortPlan& plan = {}) {
        server = std::make_unique<FakeComPortServer>(plan);
        ASSERT_TRUE(server->Ok());
        ASSERT_TRUE(port.Open(server->Name(), 115200));
        ASSERT_TRUE(server->WaitForCommands(6));
    }
    Bytes ReadAll(std::size_t count) {
        EXPECT_EQ(WaitForWaiting(port, static_cast<int>(count)), static_cast<int>(count));
        Bytes got(count + 16);
        got.resize(static_cast<std::size_t>(port.Read(got.data(), static_cast<int>(got.size()))));
        return got;
    }

    std::unique_ptr<FakeComPortServer> server;
    Rfc2217Port port;
};

TEST_F(Rfc2217Stream, DoublesFFBothWaysAndCountsTheBoardsBytes) {
    Open();
    const Bytes request = {0x02, 0xFF, 0xFF, 0x0D, 0x00, 0x03};
    ASSERT_TRUE(port.Write(request.data(), static_cast<int>(request.size())));
    ASSERT_TRUE(server->WaitForData(request.size()));
    EXPECT_EQ(server->Data(), request);
    const Bytes raw = server->Raw();
    const Bytes doubled = {0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x00, 0x03};
    ASSERT_GE(raw.size(), doubled.size());
    EXPECT_EQ(Bytes(raw.end() - static_cast<std::ptrdiff_t>(doubled.size()), raw.end()), doubled);
    EXPECT_EQ(port.BytesWritten(), request.size()); // the board's bytes, not the telnet ones

    const Bytes answer = {0xFF, 0x10, 0x0D, 0x0A, 0xFF};
    server->SendData(answer);
    EXPECT_EQ(ReadAll(answer.size()), answer);
    EXPECT_EQ(port.BytesRead(), answer.size());
}

TEST_F(Rfc2217Stream, PassesOverTheBytesFromBeforeThePurgeAndTheServersNotices) {
    ComPortPlan plan;
    plan.beforePurgeAnswer = {0x02, 0x04, 0x02, 0x00, 0x06, 0x03, 0x09, 0x03}; // an answer owed to no one
    Open(plan);
    // A notice of the modem lines and one of the line's state between two of the board's bytes.
    server->SendRaw({0x41, TN_IAC, TN_SB, TN_COM_PORT, 107, 0x30, TN_IAC, TN_SE, TN_IAC, TN_SB, TN_COM_PORT,
                     106, 0x60, TN_IAC, TN_SE, 0x42});
    EXPECT_EQ(ReadAll(2), (Bytes{0x41, 0x42}));
    EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST_F(Rfc2217Stream, CloseDropsWhatTheServerHasNotSentToTheBoardAndEndsTheConnection) {
    Open();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    ASSERT_TRUE(server->WaitForEnd());
    const std::vector<ComPortCommand> commands = server->Commands();
    ASSERT_EQ(commands.size(), 7u);
    EXPECT_EQ(commands.back(), Cmd(COM_PORT_PURGE_DATA, {COM_PORT_PURGE_TO_BOARD}));
    const std::uint8_t byte = 0;
    EXPECT_FALSE(port.Write(&byte, 1));
}

TEST_F(Rfc2217Stream, TheEndOfTheConnectionIsALineGone) {
    Open();
    server->SendData({7, 8});
    EXPECT_EQ(ReadAll(2), (Bytes{7, 8}));
    server->CloseClient();
    const auto deadline = HarnessDeadline(HARNESS_WAIT_MS);
    while (!port.Gone() && HarnessMsLeft(deadline) > 0) {
        EXPECT_EQ(port.BytesWaiting(), 0);
        ::poll(nullptr, 0, 1);
    }
    EXPECT_TRUE(port.Gone());
    EXPECT_EQ(port.WaitHandle(), NO_PORT_WAIT);
    port.Close();
    EXPECT_FALSE(port.Gone());
}

struct RateCase {
    const char* name;
    int baud;
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class Rfc2217ThroughSer2net : public testing::TestWithParam<RateCase> {};

// The board paces at whatever its pty's line is set to and says each rate it takes; the line
// starts at ser2net's own low rate, so the rate it reports is the one this port asked for.
TEST_P(Rfc2217ThroughSer2net, TheLineRunsAtTheRateAskedFor) {
    const RateCase& c = GetParam();
    BoardProcess board({"--line-rate"});
    ASSERT_TRUE(board.Ok()) << board.Error();
    Ser2netProcess server(board.DevicePath());
    ASSERT_TRUE(server.Ok()) << server.Error();
    Rfc2217Port port;
    ASSERT_TRUE(port.Open(server.Name(), c.baud))
        << PortOpenFailureReason(port.LastError(), server.Name(), c.baud);
    EXPECT_TRUE(board.WaitForOutput("baud " + std::to_string(c.baud) + "\n")) << board.Output();
    // An erase through it, acknowledged and answered.
    ASSERT_TRUE(SendFrame(port, BOARD_ERASE_PRIMARY, nullptr, 0));
    EXPECT_GE(WaitForWaiting(port, 2 * 9, 5000), 2 * 9) << board.Output();
}

INSTANTIATE_TEST_SUITE_P(Rates, Rfc2217ThroughSer2net,
                         testing::Values(RateCase{"Slow9600", 9600}, RateCase{"Usual115200", 115200},
                                         RateCase{"Fast460800", 460800},
                                         RateCase{"NonStandard250000", 250000}),
                         [](const testing::TestParamInfo<RateCase>& info) { return info.param.name; });

} // namespace
