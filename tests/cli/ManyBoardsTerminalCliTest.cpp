// tarnwik-cli over several boards with its output on a terminal (a pseudo-terminal of the
// test's): each board keeps one line that is redrawn in place, so the screen ends with one line
// a board and the table, the progress texts all drawn over; and a board's line is never wider
// than the terminal (a wider one would take two rows and throw the redrawing off), its port
// shortened to its last part first.
#include "ProgrammerTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <regex>

#include "BoardProcess.h"
#include "Process.h"
#include "PtyHarness.h"

namespace {

using namespace tarnwik_test;

// The screen that output leaves, for the few controls the lines use: carriage return, line
// feed, cursor up (ESC [ n A), erase to the end of the line (ESC [ K) and of the screen (ESC [ J).
std::vector<std::string> Screen(const std::string& output) {
    std::vector<std::string> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    const std::regex control("^\\x1b\\[([0-9]*)([AKJ])");
    for (std::size_t i = 0; i < output.size();) {
        const char c = output[i];
        std::smatch match;
        const std::string rest = output.substr(i, 16);
        if (c == '\x1b' && std::regex_search(rest, match, control)) {
            const std::size_t n = match[1].str().empty() ? 1 : std::stoul(match[1].str());
            const char kind = match[2].str()[0];
            if (kind == 'A') {
                row = n > row ? 0 : row - n;
            } else {
                rows[row].resize(std::min(rows[row].size(), column));
                if (kind == 'J') {
                    rows.resize(row + 1);
                }
            }
            i += match[0].length();
            continue;
        }
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
            column = 0;
            if (row >= rows.size()) {
                rows.resize(row + 1);
            }
        } else {
            if (rows[row].size() <= column) {
                rows[row].resize(column + 1, ' ');
            }
            rows[row][column++] = c;
        }
        ++i;
    }
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

TEST(ManyBoardsTerminalCli, EachBoardHasOneLineRedrawnInPlace) {
    TempFolder dir;
    const std::string image = dir.File("app.hex");
    WriteWholeFile(image, HexText(Bytes(0, 2000, 7)));
    BoardProcess first({"--link", dir.File("ttyFIRST")});
    BoardProcess second({"--link", dir.File("ttySECOND")});
    ASSERT_TRUE(first.Ok() && second.Ok());
    std::string slavePath;
    const int master = OpenPtyMaster(slavePath, false);
    ASSERT_GE(master, 0);
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    constexpr std::size_t WIDTH = 60;
    winsize size{};
    size.ws_col = WIDTH;
    size.ws_row = 40;
    ASSERT_EQ(::ioctl(slave, TIOCSWINSZ, &size), 0);
    const pid_t pid = detail::Spawn(
        {TARNWIK_CLI_EXE, "--port", dir.File("ttyFIRST"), "--port", dir.File("ttySECOND"), "program", image},
        {}, dir.Path(), slave, slave);
    ASSERT_GT(pid, 0);
    ::close(slave);
    // Everything the program writes, until it has ended and the terminal has nothing more.
    std::string output;
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                output.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
        }
        if (status == -1) {
            status = detail::WaitChild(pid, 0);
        } else {
            break; // ended, and nothing more came since
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            status = detail::WaitChild(pid, 5000);
            break;
        }
    }
    ::close(master);
    ASSERT_EQ(detail::ExitCodeOf(status), 0) << output;
    EXPECT_NE(output.find("\x1b[2A"), std::string::npos) << "the two lines are redrawn in place";

    const std::vector<std::string> screen = Screen(output);
    std::string shown;
    for (const std::string& row : screen) {
        shown += row + "\n";
    }
    // The load's line, a line a board, a blank line, the table's heading and its two rows.
    ASSERT_EQ(screen.size(), 7U) << shown;
    EXPECT_EQ(screen[0], "Loaded " + image + ": 2000 bytes, for 2 boards.") << shown;
    // The boards' ports are too long for the terminal here: their last parts name them.
    EXPECT_EQ(screen[1], "ttyFIRST  Device verified.") << shown;
    EXPECT_EQ(screen[2], "ttySECOND  Device verified.") << shown;
    EXPECT_EQ(screen[3], "") << shown;
    EXPECT_EQ(screen[4].rfind("Port ", 0), 0U) << shown;
    EXPECT_EQ(shown.find("Writing"), std::string::npos) << "every progress text was drawn over:\n" << shown;
}

} // namespace
