// What tarnwik-cli tells of the ports, on each platform whatever the machine: the usage's lines
// on port names (a Windows user reads of COM ports and \\.\COMn, never of /dev), the arguments
// that ask for the usage (/? on Windows only), and the lines of --list-ports.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PortListing.h"
#include "Texts.h"
#include "UsagePorts.h"

namespace {

using tarnwik_test::Has;

// Checks the texts about ports without running the program or opening a port. PortsUsage and
// AsksForUsage take the platform as an argument, so both platforms' answers are compared in one
// build. PortListText gets PortChoice values filled in by hand, so the expected lines do not
// depend on the ports of the machine that runs the tests. The usage text is checked by the phrases
// it must and must not hold, the other two by exact results.
struct UsageTextCase {
    const char* name;
    PortPlatform platform;
    std::vector<const char*> says;
    std::vector<const char*> never;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const UsageTextCase& c, std::ostream* os) {
    *os << c.name;
}

class PortsUsageText : public ::testing::TestWithParam<UsageTextCase> {};

TEST_P(PortsUsageText, DescribesThePlatformsOwnPorts) {
    const UsageTextCase& c = GetParam();
    const std::string text = PortsUsage(c.platform);
    for (const char* part : c.says) {
        EXPECT_TRUE(Has(text, part)) << "missing " << part << " in\n" << text;
    }
    // These are plain substring searches, so a forbidden phrase must not be part of a wanted one.
    // "COM1..COM6" is no part of "COM1..COM255", so Windows can forbid the first and ask for the
    // second.
    for (const char* part : c.never) {
        EXPECT_FALSE(Has(text, part)) << "unexpected " << part << " in\n" << text;
    }
    // Each line fits a terminal of 100 columns, and the text ends its last line.
    std::size_t start = 0;
    // Each turn takes one line: for "ab\n" end is 2, the length is 2 and start becomes 3, the
    // text's size, which ends the loop.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // This has to be an ASSERT: going on with npos would wrap start round to 0 and the loop
        // would never end.
        ASSERT_NE(end, std::string::npos) << "the last line has no line end";
        EXPECT_LE(end - start, 100u) << text.substr(start, end - start);
        start = end + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, PortsUsageText,
    ::testing::Values(
        UsageTextCase{"Posix",
                      PortPlatform::Posix,
                      {"COM1..COM6", "$TARNWIK_COMn", "/dev/ttyS0..5", "socket://HOST:PORT",
                       "rfc2217://HOST:PORT is such a server's serial port", "--baud sets its line"},
                      {"\\\\.\\", "/?", "COM255", "%TARNWIK"}},
        UsageTextCase{"Windows",
                      PortPlatform::Windows,
                      {"any COM port the system has", "COM1..COM255", "\\\\.\\COMn", "%TARNWIK_COMn%",
                       "--list-ports", "socket://HOST:PORT",
                       "rfc2217://HOST:PORT (RFC 2217) cannot be opened", "/? prints this text"},
                      {"/dev", "ttyS", "$TARNWIK", "COM1..COM6"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsageSwitches, SlashQuestionMarkAsksForTheUsageOnWindowsOnly) {
    struct Case {
        const char* argument;
        bool posix;
        bool windows;
    };
    const Case cases[] = {
        {"--help", true, true}, {"-h", true, true},     {"/?", false, true},
        {"/h", false, false},   {"-?", false, false},   {"--help=yes", false, false},
        {"/??", false, false},  {"help", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AsksForUsage(c.argument, PortPlatform::Posix), c.posix) << c.argument;
        EXPECT_EQ(AsksForUsage(c.argument, PortPlatform::Windows), c.windows) << c.argument;
    }
}

TEST(PortListLines, NameWhatEachPortReaches) {
    // What the list holds of a port: its name, its device, the system's name and description.
    struct Listed {
        const char* portName;
        const char* device;
        const char* kernelName;
        const char* description;
    };
    // The title is shown when a row fails, since all rows run inside one test.
    struct Case {
        const char* title;
        Listed listed;
        const char* text;
    };
    // The description is added only where it tells of what really opens: COM3 mapped to a socket
    // shows the socket alone. COM ports are listed by device with " - " before the description,
    // adapters by kernel name with an en dash, even when portName is a long stable path. Without a
    // description there is no separator either.
    const Case cases[] = {
        {"a COMn of the table, by its device", {"COM1", "/dev/ttyS0", "", ""}, "/dev/ttyS0"},
        {"a COMn of the table that the environment maps", {"COM2", "/tmp/board", "", ""}, "/tmp/board"},
        {"a machine's COM port with its friendly name",
         {"COM5", "\\\\.\\COM5", "COM5", "USB Serial Port (COM5)"},
         "\\\\.\\COM5 - USB Serial Port (COM5)"},
        {"a machine's COM port the system has no name for",
         {"COM12", "\\\\.\\COM12", "COM12", ""},
         "\\\\.\\COM12"},
        {"a machine's COM port that TARNWIK_COMn sends elsewhere: the friendly name is not what opens",
         {"COM3", "socket://127.0.0.1:4001", "COM3", "Communications Port (COM3)"},
         "socket://127.0.0.1:4001"},
        {"an adapter with its product",
         {"/dev/ttyUSB0", "/dev/ttyUSB0", "ttyUSB0", "FT232R USB UART"},
         "ttyUSB0 \u2013 FT232R USB UART"},
        {"an adapter under its stable name",
         {"/dev/serial/by-id/usb-FTDI_FT232R-if00-port0", "/dev/ttyUSB1", "ttyUSB1", "FT232R USB UART"},
         "ttyUSB1 \u2013 FT232R USB UART"},
        {"a device the system knows nothing of", {"/dev/ttyACM0", "/dev/ttyACM0", "ttyACM0", ""}, "ttyACM0"},
    };
    for (const Case& c : cases) {
        // The fields are set by name, so the table does not depend on the order of PortChoice's
        // members.
        PortChoice choice;
        choice.portName = c.listed.portName;
        choice.device = c.listed.device;
        choice.kernelName = c.listed.kernelName;
        choice.description = c.listed.description;
        EXPECT_EQ(PortListText(choice), c.text) << c.title;
    }
}

} // namespace
