// The board program's arguments, read through its option table: every option with a value
// refuses a missing one and one outside its range, the values reach the settings they name, and
// the usage errors and the ends (--help, --version) come as the program reports them.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "BoardArguments.h"

namespace {

using End = BoardArguments::End;

// Feeds argument lists to ReadBoardArguments and checks how reading ends, the problem text and the
// settings. This first test takes its options from BoardOptionTable, so a new option with a value
// is covered without a new row. The parameterised cases check particular settings, combinations
// and the order of arguments, and the last test holds the usage text against the same table. Each
// option with a value is also given here alone and must end in Run, so one that depended on
// another option would fail.
TEST(BoardArguments, EveryOptionWithAValueRefusesAMissingOrOutOfRangeOne) {
    for (const BoardOption& option : BoardOptionTable()) {
        if (option.value == BoardOption::Value::None) {
            continue;
        }
        const std::string name = option.name;
        EXPECT_EQ(ReadBoardArguments({name}).problem, "bad or missing value for " + name);
        // An empty word is a value that was given but is still refused, for text options as well
        // as numbers.
        EXPECT_EQ(ReadBoardArguments({name, ""}).end, End::Usage) << name;
        if (option.value == BoardOption::Value::Number) {
            // Both ends of the range are allowed values, so the first refused ones lie one step
            // outside. The limits need room for that step: a range reaching the end of its integer
            // type could not be tested this way.
            EXPECT_EQ(ReadBoardArguments({name, std::to_string(option.low - 1)}).end, End::Usage) << name;
            EXPECT_EQ(ReadBoardArguments({name, std::to_string(option.high + 1)}).end, End::Usage) << name;
            // The whole word must be a number; reading 12 and ignoring the rest would be wrong.
            EXPECT_EQ(ReadBoardArguments({name, "12x"}).end, End::Usage) << name;
            EXPECT_EQ(ReadBoardArguments({name, std::to_string(option.low)}).end, End::Run) << name;
            EXPECT_EQ(ReadBoardArguments({name, std::to_string(option.high)}).end, End::Run) << name;
        } else {
            EXPECT_EQ(ReadBoardArguments({name, "/tmp/x"}).end, End::Run) << name;
        }
    }
}

// One argument list and its expected outcome. The problem is empty unless the end is Usage, and
// holds is null where there are no settings to look at.
struct ArgumentsCase {
    const char* title;
    std::vector<std::string> arguments;
    End end;
    const char* problem;
    std::function<bool(const BoardSettings&)> holds; // what the settings show, for End::Run
};

// Googletest finds this by the argument's type, so it has to stay in the same namespace as
// ArgumentsCase.
void PrintTo(const ArgumentsCase& c, std::ostream* os) {
    *os << c.title;
}

class BoardArgumentCases : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(BoardArgumentCases, ReachTheSettingsOrEndAsTheProgramReports) {
    const ArgumentsCase& c = GetParam();
    const BoardArguments read = ReadBoardArguments(c.arguments);
    // Stops here on a wrong end, since the problem and the settings would then say little.
    ASSERT_EQ(read.end, c.end);
    EXPECT_EQ(read.problem, c.problem);
    // A row's nullptr makes an empty function, and calling one throws.
    if (c.holds) {
        EXPECT_TRUE(c.holds(read.settings));
    }
}

// Arguments are read from left to right and the first thing that ends the reading wins: --bogus
// after --help goes unnoticed, but before it is reported. A word starting with a dash can still be
// a value, as -16 is for --echo-offset.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardArgumentCases,
    testing::Values(
        ArgumentsCase{"NoneServesAPtyWithoutFaults",
                      {},
                      End::Run,
                      "",
                      [](const BoardSettings& s) {
                          // A negative port means no TCP; zero can't stand for that, because --tcp
                          // 0 is a valid request in a later row.
                          return s.tcpPort < 0 && s.linkPath.empty() && s.options.baud == 0 &&
                                 !s.options.keepLog && !s.options.faults.silent;
                      }},
        ArgumentsCase{"NumbersInHexAndNegative",
                      {"--read-end", "0x100", "--echo-offset", "-16", "--late-ack", "200"},
                      End::Run,
                      "",
                      [](const BoardSettings& s) {
                          return s.options.faults.readEnd == 0x100 && s.options.faults.echoOffset == -16 &&
                                 s.options.faults.lateAckMs == 200;
                      }},
        ArgumentsCase{"VerboseKeepsTheLogOfRequests",
                      {"--verbose"},
                      End::Run,
                      "",
                      [](const BoardSettings& s) { return s.verbose && s.options.keepLog; }},
        ArgumentsCase{
            "TcpWithNagle",
            {"--tcp", "0", "--tcp-nagle", "--baud", "115200"},
            End::Run,
            "",
            [](const BoardSettings& s) { return s.tcpPort == 0 && s.nagle && s.options.baud == 115200; }},
        ArgumentsCase{"PathsAndFlags",
                      {"--link", "/tmp/board", "--dump", "/tmp/mem", "--drop-while-closed", "--empty-ack"},
                      End::Run,
                      "",
                      [](const BoardSettings& s) {
                          return s.linkPath == "/tmp/board" && s.dumpPath == "/tmp/mem" &&
                                 s.options.dropWhileClosed && s.options.faults.emptyAck;
                      }},
        ArgumentsCase{"ShortResultTakesZero",
                      {"--short-result", "0"},
                      End::Run,
                      "",
                      [](const BoardSettings& s) { return s.options.faults.shortResult == 0; }},
        ArgumentsCase{"LinkAndTcpExcludeEachOther",
                      {"--link", "/tmp/board", "--tcp", "0"},
                      End::Usage,
                      "--link and --tcp exclude each other",
                      nullptr},
        ArgumentsCase{"NagleNeedsTcp", {"--tcp-nagle"}, End::Usage, "--tcp-nagle needs --tcp", nullptr},
        ArgumentsCase{
            "UnknownOption", {"--silent", "--bogus"}, End::Usage, "unknown option --bogus", nullptr},
        ArgumentsCase{"AValueIsNoOption", {"5000"}, End::Usage, "unknown option 5000", nullptr},
        ArgumentsCase{"HelpEndsAtOnce", {"--baud", "9600", "--help", "--bogus"}, End::Help, "", nullptr},
        ArgumentsCase{"HelpHasAShortForm", {"-h"}, End::Help, "", nullptr},
        ArgumentsCase{"AnErrorBeforeHelpIsReported",
                      {"--bogus", "--help"},
                      End::Usage,
                      "unknown option --bogus",
                      nullptr},
        ArgumentsCase{"Version", {"--version"}, End::Version, "", nullptr}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.title; });

TEST(BoardArguments, TheUsageListsEveryOptionOnceFaultsLast) {
    const std::string usage = BoardUsage();
    const std::size_t faults = usage.find("\nfaults:\n");
    // Without the heading the position would be the largest possible number, and the comparisons
    // below would mean nothing.
    ASSERT_NE(faults, std::string::npos);
    for (const BoardOption& option : BoardOptionTable()) {
        // An entry starts its line with two spaces and the name, then one space before a shown
        // value or two when there is none. That trailing space keeps --tcp from matching the line
        // of --tcp-nagle.
        const std::string entry = std::string("\n  ") + option.name + (option.shown[0] != '\0' ? " " : "  ");
        const std::size_t at = usage.find(entry);
        // Must stop when the entry isn't found: at + 1 would wrap to 0 and the next search would
        // start over.
        ASSERT_NE(at, std::string::npos) << option.name;
        EXPECT_EQ(usage.find(entry, at + 1), std::string::npos) << option.name;
        // Works in both directions: a fault option must stand below the heading and any other
        // option above it.
        EXPECT_EQ(at > faults, option.fault) << option.name;
    }
}

} // namespace
