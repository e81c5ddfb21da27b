// The ports a user can choose and why one cannot be opened: COM1..COM6 first with their devices,
// then the devices of the folder the listing is pointed at (a fake adapter: a pseudo-terminal
// behind a link), with their labels; the reasons for no permission (with the owning group), a
// port held by another program, and a missing device.
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DeniedAccess.h"
#include "PortError.h"
#include "PortFolder.h"
#include "PortList.h"
#include "PtyHarness.h"
#include "Serial.h"

namespace {

namespace fs = std::filesystem;
using tarnwik_test::RawPty;

using tarnwik_test::PortFolder;

// The choice carries two names: portName stays the COM name while device holds the path behind it.
// With the variable set, entry 1 is still called PORT_TABLE[1] but points at /tmp/somewhere-else,
// a path this test never creates. The label is the bare COM name.
TEST(PortList, TheSixComPortsComeFirstWithTheirDevices) {
    PortFolder folder;
    ::setenv("TARNWIK_COM2", "/tmp/somewhere-else", 1);
    // The list is taken while the override is set, and the variable is cleared before the first
    // ASSERT: a failing ASSERT leaves the test at once, and the setting would then reach later
    // tests in the same process.
    const std::vector<PortChoice> choices = ListPortChoices();
    ::unsetenv("TARNWIK_COM2");
    // This must be an ASSERT, since the loop below indexes entries 0 to 5 without a bounds check.
    ASSERT_EQ(choices.size(), 6u); // an empty folder: no device besides them
    const char* devices[6] = {"/dev/ttyS0", "/tmp/somewhere-else", "/dev/ttyS2",
                              "/dev/ttyS3", "/dev/ttyS4",          "/dev/ttyS5"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(choices[static_cast<std::size_t>(i)].portName, PORT_TABLE[i]);
        EXPECT_EQ(choices[static_cast<std::size_t>(i)].device, devices[i]);
        EXPECT_EQ(choices[static_cast<std::size_t>(i)].Label(), PORT_TABLE[i]);
    }
}

TEST(PortList, AFakeAdapterBehindALinkIsListedWithItsLabel) {
    PortFolder folder;
    RawPty pty;
    ASSERT_TRUE(pty.Ok());
    const std::string adapter = folder.Plug("usb-Veltrane_Demo_Board-if00", pty.SlavePath());
    folder.Plug("usb-Gone_Adapter-if00", "/dev/no-such-tarnwik-device"); // pulled out: not listed
    const std::vector<PortChoice> devices = ListSerialDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].portName, adapter);
    EXPECT_EQ(devices[0].device, adapter);
    // The label joins the link's own file name to the path it finally resolves to, while portName
    // and device both keep the link's path.
    EXPECT_EQ(devices[0].Label(),
              "usb-Veltrane_Demo_Board-if00 \u2013 " + fs::canonical(pty.SlavePath()).string());
    const std::vector<PortChoice> choices = ListPortChoices();
    // Six COM ports plus the one adapter, so the adapter is at index 6.
    ASSERT_EQ(choices.size(), 7u);
    EXPECT_EQ(choices[6].portName, adapter);
    // The listed name opens the device.
    CSerial port;
    EXPECT_TRUE(port.Open(choices[6].portName.c_str(), 19200, 8, 'N', 1.0));
}

// Whatever this machine has: each listed device is there, under the name that is opened.
TEST(PortList, TheMachinesOwnDevicesEachExist) {
    ::unsetenv("TARNWIK_PORT_DIR");
    // On a machine without serial devices this loop runs zero times, and only the folder check
    // after it tests something.
    for (const PortChoice& device : ListSerialDevices()) {
        EXPECT_TRUE(fs::exists(device.portName)) << device.portName;
        // The two names may differ as text, one being a link to the other, so both are resolved
        // before they are compared.
        EXPECT_EQ(fs::canonical(device.portName), fs::canonical(device.device)) << device.portName;
        EXPECT_FALSE(device.kernelName.empty()) << device.portName;
        // rfind with start position 0 can match only at the very beginning, so this checks that
        // the label starts with the kernel name.
        EXPECT_EQ(device.Label().rfind(device.kernelName, 0), 0u) << device.Label();
    }
    EXPECT_EQ(SerialDeviceFolders(), (std::vector<std::string>{"/dev", "/dev/serial/by-id"}));
}

TEST(PortList, LabelsNameTheDeviceAndWhatTheSystemKnows) {
    struct Case {
        const char* kernelName;
        const char* description;
        const char* label;
    };
    // The label is the name, a dash and the description, but the description is dropped when it is
    // empty or merely repeats the name: ttyS0 described as ttyS0 stays "ttyS0".
    const Case cases[] = {
        {"ttyUSB0", "FT232R USB UART", "ttyUSB0 \u2013 FT232R USB UART"},
        {"ttyACM0", "", "ttyACM0"},
        {"ttyS0", "ttyS0", "ttyS0"},
        // A Windows port's friendly name says which port it is: it is the label as it stands.
        {"COM5", "USB Serial Port (COM5)", "USB Serial Port (COM5)"},
        {"COM12", "Communications Port", "COM12 \u2013 Communications Port"},
    };
    for (const Case& c : cases) {
        PortChoice choice;
        choice.portName = std::string("/dev/") + c.kernelName;
        choice.kernelName = c.kernelName;
        choice.description = c.description;
        EXPECT_EQ(choice.Label(), c.label) << c.kernelName;
    }
}

TEST(PortList, ComPortsComeInTheOrderOfTheirNumbersBeforeOtherDevices) {
    struct Case {
        const char* title;
        const char* first;
        const char* second;
        bool firstComesBefore;
    };
    // Several rows would come out the other way in a plain text comparison: "COM10" sorts before
    // "COM2", "/dev/ttyS0" before "COM200", and "COM01" before "COM1". COM01 does not count as a
    // COM port, so it comes after COM1.
    const Case cases[] = {
        {"by number, not by text", "COM2", "COM10", true},
        {"the higher number after", "COM10", "COM9", false},
        {"in any letter case", "com3", "COM4", true},
        {"a COM port before a device path", "COM200", "/dev/ttyS0", true},
        {"a device path after a COM port", "/dev/ttyACM0", "COM1", false},
        {"device paths by their names", "/dev/ttyACM0", "/dev/ttyUSB0", true},
        {"a leading zero is no COM port", "COM01", "COM1", false},
    };
    for (const Case& c : cases) {
        PortChoice first;
        // Both fields get the same text, so the result does not depend on which of them the
        // comparison reads.
        first.portName = first.device = c.first;
        PortChoice second;
        second.portName = second.device = c.second;
        EXPECT_EQ(PortComesBefore(first, second), c.firstComesBefore) << c.title;
    }
}

TEST(PortList, TheWatchedFoldersAreThePortFolderWhenOneIsGiven) {
    PortFolder folder;
    // The given folder replaces both default folders; it is not added to them.
    EXPECT_EQ(SerialDeviceFolders(), std::vector<std::string>{folder.Path()});
}

// The expected text is built from the group that really owns the slave on this machine, so the
// test holds whatever that group is.
TEST(PortError, NoPermissionNamesTheDevicesGroupAndTheFix) {
    RawPty pty;
    ASSERT_TRUE(pty.Ok());
    struct stat status {};
    ASSERT_EQ(::stat(pty.SlavePath().c_str(), &status), 0);
    const group* owner = ::getgrgid(status.st_gid);
    // getgrgid answers null for a group id that has no entry, and the next line dereferences the
    // result.
    ASSERT_NE(owner, nullptr);
    // The name is copied because getgrgid may return static storage, which a later group lookup
    // can overwrite.
    const std::string group = owner->gr_name;
    CSerial port;
    {
        // The denial is scoped to the open attempt alone; the error is read from the port after
        // the guard has gone.
        tarnwik_test::DeniedAccess denied(pty.SlavePath());
        ASSERT_TRUE(denied.Ok());
        EXPECT_FALSE(port.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    }
    EXPECT_EQ(port.LastError(), EACCES);
    EXPECT_TRUE(PortFailureIsAccessOrBusy(port.LastError()));
    const std::string reason = PortOpenFailureReason(port.LastError(), pty.SlavePath());
    // Which branch runs depends on the machine. For a device of the group root, the message gives
    // no advice to join the group.
    if (group == "root") {
        EXPECT_EQ(reason, "Permission denied: your user may not open " + pty.SlavePath() + ".");
    } else {
        EXPECT_EQ(reason, "Permission denied: " + pty.SlavePath() + " belongs to the group \"" + group +
                              "\"; add your user to it (sudo usermod -aG " + group +
                              " $USER) and log in again.");
    }
}

TEST(PortError, APortHeldByAnotherProgramIsBusy) {
    RawPty pty;
    ASSERT_TRUE(pty.Ok());
    // The holder has to stay open until the second attempt has failed. Both ports live in this one
    // process, so the refusal works between two CSerial objects too.
    CSerial holder;
    ASSERT_TRUE(holder.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    CSerial second;
    EXPECT_FALSE(second.Open(pty.SlavePath().c_str(), 19200, 8, 'N', 1.0));
    EXPECT_EQ(second.LastError(), EBUSY);
    EXPECT_TRUE(PortFailureIsAccessOrBusy(second.LastError()));
    EXPECT_EQ(PortOpenFailureReason(second.LastError(), pty.SlavePath()),
              "Busy: another program holds " + pty.SlavePath() + ".");
}

TEST(PortError, OtherFailuresSayWhatTheSystemSaid) {
    CSerial port;
    EXPECT_FALSE(port.Open("/dev/no-such-tarnwik-port", 19200, 8, 'N', 1.0));
    EXPECT_FALSE(PortFailureIsAccessOrBusy(port.LastError()));
    EXPECT_EQ(PortOpenFailureReason(port.LastError(), "/dev/no-such-tarnwik-port"),
              "No such device: /dev/no-such-tarnwik-port.");
    // From here the error codes are passed in directly, with no port involved; code 0 means no
    // failure and gives an empty reason.
    EXPECT_EQ(PortOpenFailureReason(ENOTTY, "/tmp/file"), "/tmp/file is not a serial port.");
    EXPECT_EQ(PortOpenFailureReason(0, "/dev/ttyS0"), "");
    EXPECT_FALSE(PortReasonGoesInTheBox(port.LastError())); // the box says "not available" already
}

// The link's own failures, each with its text and told in the port box after its own text.
struct ReasonCase {
    const char* name;
    int error;
    const char* device;
    // Only the refused rate puts this number in its text; the other cases pass 0.
    int baud;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReasonCase; without it a failure would print the struct's raw bytes.
void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class PortReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(PortReason, SaysWhatHappenedAndGoesInTheBox) {
    const ReasonCase& c = GetParam();
    EXPECT_EQ(PortOpenFailureReason(c.error, c.device, c.baud), c.text);
    EXPECT_TRUE(PortReasonGoesInTheBox(c.error));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, PortReason,
    testing::Values(ReasonCase{"RateRefused", PORT_ERROR_RATE_REFUSED, "/dev/ttyUSB0", 250000,
                               "The baud rate 250000 is not supported by /dev/ttyUSB0."},
                    ReasonCase{"UnknownHost", PORT_ERROR_HOST_UNKNOWN, "socket://board.invalid:4001", 0,
                               "Unknown host: board.invalid has no address (socket://board.invalid:4001)."},
                    ReasonCase{"NoNameService", PORT_ERROR_HOST_LOOKUP, "socket://board.lan:4001", 0,
                               "The host board.lan could not be looked up: the name service did not answer "
                               "(socket://board.lan:4001)."},
                    ReasonCase{"NoPortNumber", PORT_ERROR_NAME, "socket://board.lan", 0,
                               "socket://board.lan is not a network port's name: it needs a host and a port "
                               "number, as in socket://HOST:PORT (a port from 1 to 65535)."},
                    ReasonCase{"Stopped", PORT_ERROR_STOPPED, "socket://127.0.0.1:4001", 0,
                               "Stopped while connecting to socket://127.0.0.1:4001."}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return info.param.name; });

// The pseudo-terminal itself is usable, so the failure can only come from the rate, and it is
// reported with the link's own code.
TEST(PortError, ARateOfZeroIsRefusedAsARate) {
    RawPty pty;
    ASSERT_TRUE(pty.Ok());
    CSerial port;
    EXPECT_FALSE(port.Open(pty.SlavePath().c_str(), 0, 8, 'N', 1.0));
    EXPECT_EQ(port.LastError(), PORT_ERROR_RATE_REFUSED);
}

} // namespace
