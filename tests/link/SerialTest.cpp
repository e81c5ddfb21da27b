// CSerial on a real pseudo-terminal: exclusive open, the line settings it applies, reads that
// never wait, the purge on open, a hang-up of the other end, and the port-name mapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <termios.h>

#include "Files.h"
#include "PtyHarness.h"
#include "Serial.h"
#include "TempFolder.h"

namespace {

using namespace tarnwik_test;

using Bytes = std::vector<std::uint8_t>;

#if defined(__linux__)
// The kernel's termios2 record, to read a line speed outside the standard list.
struct Termios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};
// The ioctl number is built from the size of Termios2, so the record must keep the kernel's exact
// layout. A failed call gives 0, which equals none of the rates tested, so it shows up as a
// mismatch.
speed_t LineSpeedOf(int fd) {
    Termios2 t{};
    if (::ioctl(fd, _IOR('T', 0x2A, Termios2), &t) != 0) {
        return 0;
    }
    return t.c_ospeed;
}
#endif

// One object goes through all three attempts. Open on an open port answers true, so a refusal that
// left the port open would also show up at the next attempt.
TEST(Serial, RefusesADeviceThatIsAbsentOrNoTerminal) {
    CSerial port;
    EXPECT_FALSE(port.Open("/dev/no-such-tarnwik-port", 19200, 8, 'N', 1.0));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Open("", 19200, 8, 'N', 1.0));
    const tarnwik_test::TempFolder dir;
    const std::string name = dir.File("not-a-tty");
    // The file has to exist, or the refusal below would only repeat the case of the absent device.
    ASSERT_TRUE(tarnwik_test::WriteWholeFile(name, ""));
    EXPECT_FALSE(port.Open(name.c_str(), 19200, 8, 'N', 1.0));
    EXPECT_FALSE(port.IsOpen());
}

TEST(Serial, ClosedPortDoesNothing) {
    CSerial port;
    std::uint8_t byte = 0x55;
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.Read(&byte, 1), 0);
    EXPECT_FALSE(port.Purge());
    // Closing a port that was never opened counts as success, and so does closing it twice, so
    // callers need not check first.
    EXPECT_TRUE(port.Close());
    EXPECT_TRUE(port.Close());
}

TEST(Serial, OpensRawEightBitsWithNoFlowControl) {
    RawPty pty(/*raw=*/false); // the terminal's cooked defaults: echo, line editing, CR/LF
    ASSERT_TRUE(pty.Ok());
    CSerial port;
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    termios t{};
    ASSERT_EQ(::tcgetattr(port.NativeHandle(), &t), 0);
    // Because the terminal started out cooked, a cleared flag here is the work of Open and not
    // left over from the harness.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // CSIZE masks a field of several bits, so the field is compared with CS8 as a whole instead of
    // being tested for nonzero.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // With VMIN and VTIME both 0, a read returns at once with whatever is there, even nothing. Any
    // other pair could make Read wait.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));

    // Every byte value crosses unchanged, none eaten by the line discipline.
    Bytes all(256);
    // The run includes the bytes a cooked terminal would act on: 0x0D would arrive as 0x0A under
    // ICRNL, and IXON would swallow 0x11 and 0x13.
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    ASSERT_TRUE(port.Write(all.data(), 256));
    EXPECT_EQ(pty.Drain(256), all);
    ASSERT_TRUE(pty.Send(all));
    Bytes got(256);
    // Read does not wait, so this exact count needs all 256 bytes to have reached the port's side
    // already.
    ASSERT_EQ(port.Read(got.data(), 256), 256);
    EXPECT_EQ(got, all);
}

struct BaudCase {
    const char* name;
    int baud;
};
// GoogleTest finds this overload by the argument's type and prints the case's name in failures,
// where it would otherwise dump the struct's raw bytes.
void PrintTo(const BaudCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialBaudTest : public testing::TestWithParam<BaudCase> {};

TEST_P(SerialBaudTest, SetsTheRateGiven) {
    RawPty pty;
    ASSERT_TRUE(pty.Ok());
    CSerial port;
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), GetParam().baud, 8, 'N', 1.0));
#if defined(__linux__)
    // The speed is read as a plain number because 250000 and 31250 have no B constant that
    // cfgetospeed could answer with. On other systems the test only shows that the port opens.
    EXPECT_EQ(LineSpeedOf(port.NativeHandle()), static_cast<speed_t>(GetParam().baud));
#endif
}

INSTANTIATE_TEST_SUITE_P(Serial, SerialBaudTest,
                         testing::Values(BaudCase{"Default19200", 19200}, BaudCase{"Standard115200", 115200},
                                         BaudCase{"Slow1200", 1200}, BaudCase{"NonStandard250000", 250000},
                                         BaudCase{"NonStandard31250", 31250}),
                         [](const testing::TestParamInfo<BaudCase>& info) { return info.param.name; });

struct LineCase {
    const char* name;
    int dataBits;
    char parity;
    double stopBits;
    bool opens;       // a pseudo-terminal carries only 8 bits without parity
    bool twoStopBits; // when it opens
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialLineTest : public testing::TestWithParam<LineCase> {};

// Each row is opened on a fresh pseudo-terminal, and the result must equal the row's opens flag,
// so a refusal is checked as strictly as a success.
TEST_P(SerialLineTest, AppliesTheArgumentsOrRefusesTheDevice) {
    const LineCase& c = GetParam();
    RawPty pty;
    ASSERT_TRUE(pty.Ok());
    CSerial port;
    ASSERT_EQ(port.Open(pty.SlavePath().c_str(), 19200, c.dataBits, c.parity, c.stopBits), c.opens);
    EXPECT_EQ(port.IsOpen(), c.opens);
    if (c.opens) {
        termios t{};
        ASSERT_EQ(::tcgetattr(port.NativeHandle(), &t), 0);
        // CS8 is right for each row that opens: 8 is applied as given, while 4 and 9 fall back to
        // 8.
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
        EXPECT_EQ(t.c_cflag & PARENB, 0u);
    }
    // Refused or not, the port opens again at once with the programmer's own settings.
    port.Close();
    // A refused open that kept its descriptor or left the device marked exclusive could make this
    // one fail.
    EXPECT_TRUE(port.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
}

// Values the port does not know (4 or 9 data bits, parity 'X', 1.2 stop bits) fall back and still
// open. Known values that the pseudo-terminal cannot carry (7 bits, even parity) are refused.
INSTANTIATE_TEST_SUITE_P(Serial, SerialLineTest,
                         testing::Values(LineCase{"EightNoneOne", 8, 'N', 1.0, true, false},
                                         LineCase{"NineDataBitsGiveEight", 9, 'N', 1.0, true, false},
                                         LineCase{"FourDataBitsGiveEight", 4, 'N', 1.0, true, false},
                                         LineCase{"UnknownParityKeepsTheDevices", 8, 'X', 1.0, true, false},
                                         LineCase{"StopBits1Point2GiveOne", 8, 'N', 1.2, true, false},
                                         LineCase{"TwoStopBits", 8, 'N', 2.0, true, true},
                                         LineCase{"SevenDataBitsRefused", 7, 'N', 1.0, false, false},
                                         LineCase{"EvenParityRefused", 8, 'E', 1.0, false, false}),
                         [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// Members are destroyed in reverse order, so the port closes before its pseudo-terminal goes. A
// failed ASSERT in SetUp skips the test body, so the tests can rely on an open port.
class SerialPtyTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.Ok());
        ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    }
    RawPty pty;
    CSerial port;
};

TEST_F(SerialPtyTest, IsExclusiveWhileOpenAndFreeAfterClose) {
    CSerial second;
    EXPECT_FALSE(second.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    EXPECT_FALSE(second.IsOpen());
    port.Close();
#ifdef TIOCGEXCL
    // The exclusive mark of a pseudo-terminal outlives the close unless it is taken off, and
    // then refuses the next open of anyone who is not root.
    int exclusive = -1;
    // The mark belongs to the terminal and not to one descriptor, so the harness's own slave
    // descriptor can read it after the port has closed. Starting from -1 keeps an unwritten result
    // from passing as 0.
    ASSERT_EQ(::ioctl(pty.SlaveFd(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
#endif
    EXPECT_TRUE(second.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    // The roles are now swapped: this port is closed, so the refusal comes from the other object's
    // hold on the device.
    EXPECT_FALSE(port.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
}

// Each argument of the second Open differs from the first. A pseudo-terminal refuses 7 bits with
// even parity, so the answer true also shows that no real open was tried.
TEST_F(SerialPtyTest, OpenOnAnOpenPortAnswersTrueAndChangesNothing) {
    RawPty other;
    ASSERT_TRUE(other.Ok());
    const int handle = port.NativeHandle();
    EXPECT_TRUE(port.Open(other.SlavePath().c_str(), 115200, 7, 'E', 2.0));
    EXPECT_EQ(port.NativeHandle(), handle);
    termios t{};
    ASSERT_EQ(::tcgetattr(handle, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
}

TEST_F(SerialPtyTest, PurgesWhatWaitedBeforeTheOpen) {
    port.Close();
    // These bytes arrive while the port is closed and wait in the terminal's input queue. Without
    // the purge in Open the count below would be 5.
    ASSERT_TRUE(pty.Send({1, 2, 3, 4, 5}));
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    EXPECT_EQ(port.BytesWaiting(), 0);
    std::uint8_t byte = 0;
    EXPECT_EQ(port.Read(&byte, 1), 0);
}

TEST_F(SerialPtyTest, ReadTakesAtMostWhatWasAskedAndNeverWaits) {
    std::uint8_t buffer[16] = {};
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.Read(buffer, 16), 0); // nothing there: answers at once

    ASSERT_TRUE(pty.Send({10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    ASSERT_EQ(port.BytesWaiting(), 10);
    EXPECT_EQ(port.Read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], 10);
    EXPECT_EQ(port.BytesWaiting(), 9);
    // One of the ten bytes is already taken, so 16 asked for gives 9, the values 11 to 19, with 19
    // at index 8. The total is then 1 + 9 = 10, as empty reads add nothing.
    EXPECT_EQ(port.Read(buffer, 16), 9); // only what is there
    EXPECT_EQ(buffer[8], 19);
    EXPECT_EQ(port.Read(buffer, 16), 0);
    EXPECT_EQ(port.BytesRead(), 10u);
}

// The three bytes sent before the hang-up are not delivered afterwards: both the count and the
// read answer 0. Close still succeeds, and it also clears the Gone state.
TEST_F(SerialPtyTest, HangUpOfTheOtherEndMakesEveryCallAnswerFailure) {
    ASSERT_TRUE(pty.Send({1, 2, 3}));
    pty.CloseMaster();
    std::uint8_t bytes[4] = {0x02, 0x04, 0x02, 0x00};
    EXPECT_FALSE(port.Write(bytes, 4));
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.Read(bytes, 4), 0);
    EXPECT_FALSE(port.Write(bytes, 1));
    EXPECT_TRUE(port.Gone()); // and says so, with nothing more to wait for
    EXPECT_EQ(port.WaitHandle(), NO_PORT_WAIT);
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Gone());
}

TEST_F(SerialPtyTest, ALineThatHangsUpIsGoneAtTheNextCount) {
    EXPECT_FALSE(port.Gone());
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_FALSE(port.Gone()); // nothing waiting is no hang-up
    pty.CloseMaster();
    // The count is 0 both before and after the hang-up, so only Gone tells a quiet line from a
    // lost one.
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_TRUE(port.Gone());
}

TEST_F(SerialPtyTest, ReopenedAfterAHangUpItIsNotGone) {
    RawPty other;
    ASSERT_TRUE(other.Ok());
    pty.CloseMaster();
    // Called for its effect, not its answer: the count is where the port notices the hang-up.
    port.BytesWaiting();
    ASSERT_TRUE(port.Gone());
    port.Close();
    ASSERT_TRUE(port.Open(other.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    EXPECT_FALSE(port.Gone());
    EXPECT_NE(port.WaitHandle(), NO_PORT_WAIT);
}

TEST_F(SerialPtyTest, WriteGivesUpAfter5000msWhenTheLineTakesNothing) {
    // The board's end reads nothing: the line fills and the write must give up, not hang.
    const std::vector<std::uint8_t> flood(1 << 20, 0x55);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Write(flood.data(), static_cast<int>(flood.size())));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // The lower bound shows that the write kept trying for its full time-out. The upper one is
    // wide, so that a slow machine does not fail the test.
    EXPECT_GE(elapsed, 5000);
    EXPECT_LT(elapsed, 30000);
    EXPECT_LT(port.BytesWritten(), flood.size());
}

// The variables belong to the whole process, so those set here are removed again before the test
// ends.
TEST(PortDeviceName, MapsComPortsThroughTheEnvironment) {
    ::setenv("TARNWIK_COM2", "/tmp/board-link", 1);
    ::unsetenv("TARNWIK_COM3");
    ::setenv("TARNWIK_COM4", "", 1);
    EXPECT_EQ(PortDeviceName("COM2"), "/tmp/board-link");
    // With no variable set, COM numbers count from 1 and ttyS numbers from 0, so COM3 becomes
    // ttyS2.
    EXPECT_EQ(PortDeviceName("COM3"), "/dev/ttyS2");
    EXPECT_EQ(PortDeviceName("COM4"), "/dev/ttyS3"); // an empty value maps nothing
    EXPECT_EQ(PortDeviceName("/dev/ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(PortDeviceName("COM7"), "COM7");
    ::unsetenv("TARNWIK_COM2");
    ::unsetenv("TARNWIK_COM4");
    // With its variable gone, COM2 falls back to the built-in name, so a mapping found earlier is
    // not remembered.
    EXPECT_EQ(PortDeviceName("COM2"), "/dev/ttyS1");
}

} // namespace
