// The network port on a loopback listener that the test holds: the names it takes, the stream
// both ways through the port interface, the end of the stream, and the factory that picks a
// port's kind from its name.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "BusyListener.h"
#include "PtyHarness.h"
#include "Serial.h"
#include "TcpPort.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The host and port columns are compared only when valid is true; rows for refused names leave
// them empty.
struct NameCase {
    const char* name;
    const char* text;
    bool valid;
    const char* host;
    const char* port;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class NetworkPortName : public testing::TestWithParam<NameCase> {};

// What a refused name leaves in host and port is not checked, so callers should use them only
// after a true answer.
TEST_P(NetworkPortName, SplitsIntoHostAndPortOrIsRefused) {
    const NameCase& c = GetParam();
    std::string host;
    std::string port;
    ASSERT_EQ(ParseNetworkPortName(c.text, host, port), c.valid);
    if (c.valid) {
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// The rows stand on both sides of each limit: port 65535 is taken, 0 and 65536 are not. The port
// must be digits to its end, so "4k" fails, and the brackets of an IPv6 host are stripped from the
// result.
INSTANTIATE_TEST_SUITE_P(
    Names, NetworkPortName,
    testing::Values(NameCase{"Loopback", "socket://127.0.0.1:4000", true, "127.0.0.1", "4000"},
                    NameCase{"HostName", "socket://board.local:23", true, "board.local", "23"},
                    NameCase{"BracketedIpv6", "socket://[::1]:65535", true, "::1", "65535"},
                    NameCase{"NoPort", "socket://127.0.0.1", false, "", ""},
                    NameCase{"NoHost", "socket://:4000", false, "", ""},
                    NameCase{"PortZero", "socket://127.0.0.1:0", false, "", ""},
                    NameCase{"PortTooLarge", "socket://127.0.0.1:65536", false, "", ""},
                    NameCase{"PortNotANumber", "socket://127.0.0.1:4k", false, "", ""},
                    NameCase{"Ipv6WithoutColon", "socket://[::1]4000", false, "", ""},
                    NameCase{"OtherScheme", "tcp://127.0.0.1:4000", false, "", ""},
                    NameCase{"DevicePath", "/dev/ttyUSB0", false, "", ""}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// The kind follows from the text alone, so no device has to exist. MakePort hands back a closed
// port of that same kind.
TEST(PortFactory, PicksTheKindFromTheName) {
    EXPECT_EQ(KindOfPortName("socket://127.0.0.1:4000"), PortKind::Network);
    EXPECT_EQ(KindOfPortName("/dev/ttyUSB0"), PortKind::Serial);
    EXPECT_EQ(KindOfPortName("COM1"), PortKind::Serial);
    EXPECT_EQ(MakePort("socket://127.0.0.1:4000")->Kind(), PortKind::Network);
    EXPECT_EQ(MakePort("/dev/ttyS0")->Kind(), PortKind::Serial);
    EXPECT_FALSE(MakePort("/dev/ttyS0")->IsOpen());
}

TEST(PortFactory, KeepsAPortOfTheRightKindWithItsStatistics) {
    std::unique_ptr<Port> port;
    ChoosePortFor(port, "/dev/ttyS0");
    ASSERT_NE(port, nullptr);
    // Kept only to compare addresses. The unique_ptr owns the object, so this pointer must not be
    // followed once a port of another kind has replaced it.
    const Port* serial = port.get();
    ChoosePortFor(port, "/dev/ttyS1");
    // Going from one serial name to another keeps the same object, and with it the byte counts it
    // holds.
    EXPECT_EQ(port.get(), serial);
    ChoosePortFor(port, "socket://127.0.0.1:4000");
    EXPECT_EQ(port->Kind(), PortKind::Network);
    ChoosePortFor(port, "COM2");
    EXPECT_EQ(port->Kind(), PortKind::Serial);
}

// A loopback listener on a port the system picks; Accept gives the test the server's end.
class Listener {
public:
    // A constructor has no result to return, so a failure at any step leaves m_Name empty, and the
    // fixture checks for that before using the listener.
    Listener() {
        m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The zeroed address asks for port 0, which lets the system pick a free one. getsockname
        // has to come after bind, as only then is the number known.
        if (m_Fd < 0 || ::bind(m_Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_Fd, 2) != 0 ||
            ::getsockname(m_Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        // The port is stored in network byte order. Without ntohs, 4000 (0x0FA0) would read as
        // 40975 (0xA00F) on a little-endian machine.
        m_Name = "socket://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    }
    ~Listener() {
        CloseClient();
        if (m_Fd >= 0) {
            ::close(m_Fd);
        }
    }
    // A copy would hold the same descriptors, and both destructors would close them.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const std::string& Name() const { return m_Name; }
    // Waiting in poll first puts a limit on the wait; accept alone would block for good if no
    // client came.
    bool Accept() {
        pollfd p{m_Fd, POLLIN, 0};
        if (::poll(&p, 1, tarnwik_test::HARNESS_WAIT_MS) <= 0) {
            return false;
        }
        m_Client = ::accept(m_Fd, nullptr, nullptr);
        return m_Client >= 0;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE could end
    // the whole test run. A partial send also counts as failure.
    bool Send(const Bytes& bytes) const {
        return ::send(m_Client, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }
    // TCP keeps no message borders, so pieces are gathered until count is reached, under one
    // deadline for the whole call. On a time-out or the end of the stream it returns what came,
    // and it may return more than count if more was waiting.
    Bytes Receive(std::size_t count) const {
        Bytes got;
        const auto deadline = tarnwik_test::HarnessDeadline(tarnwik_test::HARNESS_WAIT_MS);
        while (got.size() < count && tarnwik_test::HarnessMsLeft(deadline) > 0) {
            pollfd p{m_Client, POLLIN, 0};
            if (::poll(&p, 1, tarnwik_test::HarnessMsLeft(deadline)) <= 0) {
                break;
            }
            std::uint8_t buffer[512];
            const ssize_t n = ::recv(m_Client, buffer, sizeof buffer, 0);
            // 0 means that the other end closed the stream, a negative value that the call failed;
            // neither will bring more bytes.
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    void CloseClient() {
        if (m_Client >= 0) {
            ::close(m_Client);
            // Resetting to -1 makes a second call harmless, as when a test closes the client and
            // the destructor then does the same.
            m_Client = -1;
        }
    }
    // Stops listening: a connection to the name is refused from then on.
    void Stop() {
        ::close(m_Fd);
        // Without this the destructor would close the same number again, which by then might
        // belong to another descriptor.
        m_Fd = -1;
    }

private:
    // -1 stands for no descriptor, since 0 is a valid one.
    int m_Fd = -1;
    int m_Client = -1;
    std::string m_Name;
};

class TcpPortTest : public testing::Test {
protected:
    // Open can finish before Accept is called, because the system completes the connection in the
    // listen queue. That is why one thread can play both ends.
    void SetUp() override {
        ASSERT_FALSE(listener.Name().empty());
        ASSERT_TRUE(port.Open(listener.Name(), 19200));
        ASSERT_TRUE(listener.Accept());
    }

    // Declared before the port so that it is destroyed after it: the port closes its end while the
    // listener still exists.
    Listener listener;
    TcpPort port;
};

TEST_F(TcpPortTest, CarriesBytesBothWaysAndCountsThem) {
    const Bytes request = {0x02, 0x04, 0x02, 0x00, 0x03, 0x03, 0x04, 0x03};
    ASSERT_TRUE(port.Write(request.data(), static_cast<int>(request.size())));
    EXPECT_EQ(listener.Receive(request.size()), request);
    EXPECT_EQ(port.BytesWritten(), request.size());

    const Bytes answer = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(listener.Send(answer));
    // The bytes may arrive in pieces and BytesWaiting does not wait for them, so the helper waits
    // for all ten before the exact counts below.
    ASSERT_EQ(tarnwik_test::WaitForWaiting(port, 10), 10);
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(port.Read(buffer, 4), 4); // never more than asked for
    EXPECT_EQ(port.BytesWaiting(), 6);
    // Four of the ten bytes are gone, so this read gets the remaining 6 and puts them behind the
    // first four, which lets the whole answer be compared in order.
    EXPECT_EQ(port.Read(buffer + 4, 16), 6);
    EXPECT_EQ(Bytes(buffer, buffer + 10), answer);
    EXPECT_EQ(port.Read(buffer, 16), 0); // nothing waiting: no wait either
    EXPECT_EQ(port.BytesRead(), 10u);
}

TEST_F(TcpPortTest, OffersItsSocketToWaitOnWhileOpen) {
    const PortWaitHandle handle = port.WaitHandle();
    ASSERT_NE(handle, NO_PORT_WAIT);
    pollfd p{static_cast<int>(handle), POLLIN, 0};
    // A time-out of 0 only asks for the present state. A handle that was ready with nothing to
    // read would make a waiting caller spin.
    EXPECT_EQ(::poll(&p, 1, 0), 0); // nothing has come
    ASSERT_TRUE(listener.Send({0x55}));
    EXPECT_EQ(::poll(&p, 1, tarnwik_test::HARNESS_WAIT_MS), 1);
    port.Close();
    EXPECT_EQ(port.WaitHandle(), NO_PORT_WAIT);
}

// Each frame goes out at once, not held back by Nagle's algorithm for the last one's
// acknowledgement: a stop-and-wait exchange would lose a round trip's wait on every request.
TEST_F(TcpPortTest, SendsEachWriteAtOnceWithNaglesDelayOff) {
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(::getsockopt(static_cast<int>(port.WaitHandle()), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size),
              0);
    // Compared with 0 and not with 1, because a set option is only sure to read back as nonzero.
    EXPECT_NE(noDelay, 0);
}

// The second name leads elsewhere, so an unchanged handle shows that the port kept its first
// connection.
TEST_F(TcpPortTest, OpenOnAnOpenPortAnswersTrueAndKeepsTheStream) {
    const PortWaitHandle handle = port.WaitHandle();
    EXPECT_TRUE(port.Open("socket://127.0.0.1:1", 115200));
    EXPECT_EQ(port.WaitHandle(), handle);
}

TEST_F(TcpPortTest, TheEndOfTheStreamLeavesNothingToWaitFor) {
    ASSERT_TRUE(listener.Send({7, 8}));
    ASSERT_EQ(tarnwik_test::WaitForWaiting(port, 2), 2);
    listener.CloseClient();
    std::uint8_t buffer[4] = {};
    EXPECT_EQ(port.Read(buffer, 4), 2); // what came before the end is still read
    const auto deadline = tarnwik_test::HarnessDeadline(tarnwik_test::HARNESS_WAIT_MS);
    // The end of the stream can arrive a little after the close, and the port notices it in
    // BytesWaiting. The loop therefore keeps counting, 1 ms apart, until the handle is withdrawn
    // or the deadline passes.
    while (port.WaitHandle() != NO_PORT_WAIT && tarnwik_test::HarnessMsLeft(deadline) > 0) {
        EXPECT_EQ(port.BytesWaiting(), 0);
        ::poll(nullptr, 0, 1);
    }
    EXPECT_EQ(port.WaitHandle(), NO_PORT_WAIT);
    // The listener closed in an orderly way with nothing unread, yet the port reports this end
    // under the same code as a reset.
    EXPECT_EQ(port.LastError(), ECONNRESET);
    EXPECT_TRUE(port.Gone());
    port.Close();
    EXPECT_FALSE(port.Gone());
    const std::uint8_t byte = 0;
    EXPECT_FALSE(port.Write(&byte, 1));
}

TEST(TcpPort, ARefusedConnectionLeavesThePortClosed) {
    Listener listener;
    // The name is taken while the listener is still up, so it holds a real port number that
    // nothing listens on after Stop.
    const std::string name = listener.Name();
    listener.Stop();
    TcpPort port;
    EXPECT_FALSE(port.Open(name, 19200));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), ECONNREFUSED);
    EXPECT_EQ(port.BytesWaiting(), 0);
    // This name fails for its form, before any connection. The same object is used, so the new
    // code must replace the ECONNREFUSED of the attempt before.
    EXPECT_FALSE(port.Open("socket://no-port-given", 19200));
    EXPECT_EQ(port.LastError(), PORT_ERROR_NAME);
}

// A host under the reserved .invalid name never resolves: its failure is the host's, not a
// route's (whether the name service says "no such name" or cannot be reached here).
TEST(TcpPort, AnUnknownHostIsToldAsSuch) {
    TcpPort port;
    EXPECT_FALSE(port.Open("socket://no-such-host.invalid:4000", 19200));
    // Both codes are accepted because the answer depends on the name service of the machine that
    // runs the test.
    EXPECT_TRUE(port.LastError() == PORT_ERROR_HOST_UNKNOWN || port.LastError() == PORT_ERROR_HOST_LOOKUP)
        << port.LastError();
    EXPECT_FALSE(port.IsOpen());
}

TEST(TcpPort, AStopAskedForWhileConnectingEndsTheOpeningAtOnce) {
    tarnwik_test::BusyListener busy;
    if (!busy.Ok()) {
        GTEST_SKIP() << "connections to a full queue do not wait on this system";
    }
    TcpPort port;
    int asked = 0;
    // The check answers no twice and yes the third time, so the port has to ask repeatedly during
    // the wait and not just once before it.
    port.SetStopCheck([&asked] { return ++asked >= 3; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Open(busy.Name(), 19200));
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    EXPECT_EQ(port.LastError(), PORT_ERROR_STOPPED);
    EXPECT_EQ(asked, 3); // asked while the connection was waited for, and no more once it said yes
    // Ending before the time-out shows that the stop cut the wait short, and that the connection
    // did not simply run out of time.
    EXPECT_LT(tookMs, PORT_WRITE_TIMEOUT_MS); // not the connection's whole time-out
    EXPECT_FALSE(port.IsOpen());
}

} // namespace
