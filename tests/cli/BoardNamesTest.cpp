// The names of a run over several boards: each board's results file is named from its port
// without any way for the port's name to put it elsewhere, two boards never share one, and a
// --port pattern picks a listed port by any of the names the list gives it.
#include <gtest/gtest.h>

#include "BoardNames.h"

namespace {

// Checks the text rules that turn port names into file names and match them to patterns. The same
// port text goes through PortFilePart for its file-name piece and through BoardResultsFile for a
// whole results name, which also depends on a list of names the caller keeps between calls.
// PortMatches is tried against one port known by several names, and IsPortPattern decides whether
// a text is a pattern at all. Most checks are rows of a table, so a new rule is usually a new row.
struct FilePartCase {
    const char* name;
    const char* port;
    const char* part;
};

class PortFilePartTest : public ::testing::TestWithParam<FilePartCase> {};

// The three checks after the exact comparison look at the result alone, so a row whose own
// expected part held a separator or began with a dot would still fail.
TEST_P(PortFilePartTest, IsASafeFileNamePart) {
    const FilePartCase& c = GetParam();
    const std::string part = PortFilePart(c.port);
    EXPECT_EQ(part, c.part);
    EXPECT_EQ(part.find('/'), std::string::npos);
    EXPECT_EQ(part.find('\\'), std::string::npos);
    // rfind with position 0 can match only at the start, so "bench.lab-4001" gives npos and
    // passes, while ".board" would give 0 and fail.
    EXPECT_NE(part.rfind('.', 0), 0U) << "no hidden file, no ..";
}

// Paths keep what follows the last separator; URLs lose their scheme and join host and port with
// '-'. In "[::1]" the brackets go and each colon becomes '_', giving "__1". A leading dot becomes
// '_', so ".." ends as "_.", and when nothing is left the part is "port".
INSTANTIATE_TEST_SUITE_P(
    , PortFilePartTest,
    ::testing::Values(FilePartCase{"ADevicePath", "/dev/ttyUSB0", "ttyUSB0"},
                      FilePartCase{"AStableName", "/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0",
                                   "usb-FTDI_FT232R_A1-if00-port0"},
                      FilePartCase{"AComPort", "COM3", "COM3"},
                      FilePartCase{"AWindowsDevice", "\\\\.\\COM12", "COM12"},
                      FilePartCase{"ASocketPort", "socket://127.0.0.1:3001", "127.0.0.1-3001"},
                      FilePartCase{"AnRfc2217Port", "rfc2217://bench.lab:4001", "bench.lab-4001"},
                      FilePartCase{"AnIpv6Host", "rfc2217://[::1]:4001", "__1-4001"},
                      FilePartCase{"AHostThatClimbs", "socket://..:4001", "_.-4001"},
                      FilePartCase{"ANameThatClimbs", "/dev/..", "_."},
                      FilePartCase{"AHiddenName", "/tmp/.board", "_board"},
                      FilePartCase{"ANameWithSpacesAndColons", "/tmp/my board:1", "my_board_1"},
                      FilePartCase{"ANameThatEndsInASeparator", "/dev/", "port"}),
    [](const ::testing::TestParamInfo<FilePartCase>& info) { return info.param.name; });

// The calls depend on their order, since each adds its name to taken. The last two ports differ
// only in scheme, so both reduce to "h-1" and the second gets "-2".
TEST(BoardResultsFile, TwoBoardsNeverShareOne) {
    std::vector<std::string> taken;
    EXPECT_EQ(BoardResultsFile("/dev/ttyUSB0", taken), "Verify-ttyUSB0.dat");
    EXPECT_EQ(BoardResultsFile("/dev/other/ttyUSB0", taken), "Verify-ttyUSB0-2.dat");
    EXPECT_EQ(BoardResultsFile("/dev/third/ttyUSB0", taken), "Verify-ttyUSB0-3.dat");
    EXPECT_EQ(BoardResultsFile("socket://h:1", taken), "Verify-h-1.dat");
    EXPECT_EQ(BoardResultsFile("rfc2217://h:1", taken), "Verify-h-1-2.dat");
    EXPECT_EQ(taken.size(), 5U);
}

struct PatternCase {
    const char* name;
    const char* pattern;
    bool matches;
};

class PortPatternTest : public ::testing::TestWithParam<PatternCase> {};

// A pattern has to cover a whole name or the last part of a path: "usb-FTDI*" fits the end of
// portName, but "FTDI*" fails because that text begins in the middle.
TEST_P(PortPatternTest, MatchesAnyOfTheListedNames) {
    PortChoice port;
    port.portName = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0";
    port.device = "/dev/ttyUSB3";
    port.kernelName = "ttyUSB3";
    EXPECT_EQ(PortMatches(GetParam().pattern, port), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(, PortPatternTest,
                         ::testing::Values(PatternCase{"TheStableNamesLastPart", "usb-FTDI*", true},
                                           PatternCase{"TheWholeStableName", "/dev/serial/by-id/*", true},
                                           PatternCase{"TheKernelName", "ttyUSB[0-9]", true},
                                           PatternCase{"TheDevice", "/dev/ttyUSB?", true},
                                           PatternCase{"AnotherMaker", "usb-Prolific*", false},
                                           PatternCase{"AnotherKind", "ttyACM*", false},
                                           PatternCase{"APartOnly", "FTDI*", false}),
                         [](const ::testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

#if defined(_WIN32)
// Windows names its ports whatever their letters' case: so does a pattern there.
TEST(PortPatternOnWindows, MatchesWhateverTheCase) {
    PortChoice port;
    port.portName = "COM12";
    port.kernelName = "COM12";
    EXPECT_TRUE(PortMatches("com1?", port));
    EXPECT_TRUE(PortMatches("COM[1-2]2", port));
    // [!1] accepts any character but 1, and COM12 has a 1 in that place.
    EXPECT_FALSE(PortMatches("COM[!1]2", port));
    EXPECT_FALSE(PortMatches("COM1", port));
}
#endif

struct KindCase {
    const char* text;
    bool pattern;
};

TEST(IsPortPattern, TellsPatternsFromNames) {
    const KindCase cases[] = {{"usb-FTDI*", true},         {"ttyUSB?", true}, {"ttyUSB[01]", true},
                              {"/dev/ttyUSB0", false},     {"COM3", false},   {"socket://h*:1", false},
                              {"rfc2217://[::1]:1", false}};
    for (const KindCase& c : cases) {
        EXPECT_EQ(IsPortPattern(c.text), c.pattern) << c.text;
    }
}

} // namespace
