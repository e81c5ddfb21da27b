// The Win32 serial port where no board is needed: the names COMn open as, a closed port that
// does nothing, and devices that cannot be a port. Its transfers against the simulated board
// are the Windows end-to-end run's (scripts/test-windows).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Serial.h"

#include <windows.h>

namespace {

struct NameCase {
    const char* title;
    const char* port;
    const char* device;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
    return out << c.title;
}

class PortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNameTest, MapsToTheDeviceNamespace) {
    EXPECT_EQ(PortDeviceName(GetParam().port), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(
    Names, PortNameTest,
    ::testing::Values(NameCase{"Com1", "COM1", "\\\\.\\COM1"}, NameCase{"Com6", "COM6", "\\\\.\\COM6"},
                      NameCase{"TwoDigits", "COM10", "\\\\.\\COM10"},
                      NameCase{"Highest", "COM255", "\\\\.\\COM255"},
                      NameCase{"LowerCase", "com3", "\\\\.\\COM3"},
                      NameCase{"PastTheHighest", "COM256", "COM256"}, NameCase{"Zero", "COM0", "COM0"},
                      NameCase{"LeadingZero", "COM01", "COM01"}, NameCase{"NoNumber", "COM", "COM"},
                      NameCase{"NotADigit", "COM1A", "COM1A"},
                      NameCase{"AlreadyADevice", "\\\\.\\COM7", "\\\\.\\COM7"},
                      NameCase{"OtherName", "\\\\.\\CNCA0", "\\\\.\\CNCA0"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.title); });

TEST(PortName, TheEnvironmentNamesTheDevice) {
    ASSERT_EQ(::_putenv_s("TARNWIK_COM12", "\\\\.\\CNCB3"), 0);
    EXPECT_EQ(PortDeviceName("COM12"), "\\\\.\\CNCB3");
    EXPECT_EQ(PortDeviceName("com12"), "\\\\.\\CNCB3");
    ASSERT_EQ(::_putenv_s("TARNWIK_COM12", ""), 0); // empty: as if not set
    EXPECT_EQ(PortDeviceName("COM12"), "\\\\.\\COM12");
}

TEST(SerialWin32, ARateTookWhenTheDriverReportsItOrTheCustomRatesMark) {
    struct Case {
        const char* title;
        unsigned long asked;
        unsigned long reported;
        bool took;
    };
    const Case cases[] = {
        {"a standard rate as asked", 19200, 19200, true},
        {"a rate outside the standard ones as asked", 250000, 250000, true},
        {"a rate outside the standard ones through a custom divisor", 250000, 38400, true},
        {"a standard rate that came out as another", 115200, 38400, false},
        {"another rate than the one asked for", 250000, 230400, false},
        {"38400 asked and reported", 38400, 38400, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BaudRateTook(c.asked, c.reported), c.took) << c.title;
    }
}

// A call that fails on an open port ends the exchange at once when the device has gone, as a
// hang-up does on POSIX; a slow or unhappy line does not, and waits out its time as before. The
// hang-up itself, a board's pseudo-terminal closed under wine (ERROR_NOT_READY), is the Windows
// end-to-end run's (tests/cli/wine-end-to-end).
TEST(SerialWin32, AFailureMeansTheDeviceHasGoneOnlyForTheErrorsOfARemovedDevice) {
    struct Case {
        const char* title;
        unsigned long error;
        bool gone;
    };
    const Case cases[] = {
        {"a USB adapter pulled (usbser)", ERROR_ACCESS_DENIED, true},
        {"a USB adapter pulled (other drivers)", ERROR_BAD_COMMAND, true},
        {"a line hung up", ERROR_NOT_READY, true},
        {"a device no longer functioning", ERROR_GEN_FAILURE, true},
        {"a device no longer there", ERROR_DEV_NOT_EXIST, true},
        {"a device that no longer exists", 433 /* ERROR_NO_SUCH_DEVICE */, true},
        {"a device not connected", ERROR_DEVICE_NOT_CONNECTED, true},
        {"a device removed", ERROR_DEVICE_REMOVED, true},
        {"a call the driver ended as its device went", ERROR_OPERATION_ABORTED, true},
        {"an I/O device error", ERROR_IO_DEVICE, true},
        {"a write that timed out", ERROR_TIMEOUT, false},
        {"a semaphore time-out", ERROR_SEM_TIMEOUT, false},
        {"a setting the driver refused", ERROR_INVALID_PARAMETER, false},
        {"a call still under way", ERROR_IO_PENDING, false},
        {"another program holding the port", ERROR_SHARING_VIOLATION, false},
        {"no error", ERROR_SUCCESS, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Win32ErrorMeansGone(c.error), c.gone) << c.title;
    }
}

TEST(SerialWin32, AClosedPortDoesNothing) {
    CSerial port;
    std::uint8_t byte = 0x55;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.Write(&byte, 1));
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.Read(&byte, 1), 0);
    EXPECT_EQ(byte, 0x55);
    EXPECT_FALSE(port.Purge());
    EXPECT_TRUE(port.Close());
    EXPECT_EQ(port.BytesWritten(), 0u);
    EXPECT_EQ(port.WaitHandle(), NO_PORT_WAIT);
    EXPECT_FALSE(port.Gone());
}

TEST(SerialWin32, AnAbsentPortDoesNotOpen) {
    CSerial port;
    EXPECT_FALSE(port.Open(PortDeviceName("COM251").c_str(), 19200, 8, 'N', 1.0));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_NE(port.LastError(), 0);
    EXPECT_FALSE(port.Open("", 19200, 8, 'N', 1.0));
    EXPECT_FALSE(port.Open(nullptr, 19200, 8, 'N', 1.0));
}

// A file opens with CreateFileA as a port does, but takes no queue sizes or line settings: the
// port is closed again, and the file is not left held.
TEST(SerialWin32, AFileIsNoPort) {
    char folder[1024] = {};
    char name[1024] = {};
    ASSERT_NE(::GetTempPathA(sizeof folder, folder), 0u);
    ASSERT_NE(::GetTempFileNameA(folder, "tst", 0, name), 0u);
    CSerial port;
    EXPECT_FALSE(port.Open(name, 19200, 8, 'N', 1.0));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_TRUE(::DeleteFileA(name)) << "the failed open kept the file open";
}

} // namespace
