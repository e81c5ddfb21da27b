// One version for the three programs: --version of tarnwik-cli, tarnwik-board and the window
// (which says it on the terminal without a display), and the window's texts that name it, which
// must stay the ones the window has always shown while the project's version is 1.20.10.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "CommandLine.h"
#include "Process.h"
#include "TarnwikVersion.h"

namespace {

using tarnwik_test::CommandResult;
using tarnwik_test::RunCommand;

struct VersionCase {
    const char* name;
    const char* exe;
    const char* program;
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.name;
}

class ProgramVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(ProgramVersion, IsPrintedOnStdoutWithExitZero) {
    const VersionCase& c = GetParam();
    // No display to reach: a program that made a window, or a Qt application, would fail here.
    const CommandResult r = RunCommand(
        {c.exe, "--version"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", "xcb"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.program) + " " + TARNWIK_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramVersion,
                         ::testing::Values(VersionCase{"Cli", TARNWIK_CLI_EXE, "tarnwik-cli"},
                                           VersionCase{"Board", TARNWIK_BOARD_EXE, "tarnwik-board"}
#if defined(TARNWIK_GUI_EXE)
                                           ,
                                           VersionCase{"Window", TARNWIK_GUI_EXE, "tarnwik"}
#endif
                                           ),
                         [](const auto& info) { return std::string(info.param.name); });

// The usage box and the About box are made from the project's version; their texts are the
// window's own and must not change with it unnoticed.
TEST(VersionTexts, AreTheWindowsOwn) {
    EXPECT_STREQ(TARNWIK_VERSION, "1.20.10");
    EXPECT_EQ(
        std::string(TEXT_USAGE).rfind("Veltrane On-board Programmer \nVersion 1.20.10, Nov 15 2001\n\n", 0),
        0u);
}

} // namespace
