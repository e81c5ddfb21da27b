// The lines of a run over several boards.
#include "BoardLines.h"

#include <cstdio>

namespace {

// How often the in-place lines are drawn: often enough to look live, rarely enough that 16
// boards' lines cost the terminal nothing noticeable.
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}

std::string LastPart(const std::string& port) {
    const std::size_t slash = port.find_last_of("/\\");
    return slash == std::string::npos || slash + 1 == port.size() ? port : port.substr(slash + 1);
}

} // namespace

// A board's line as wide as the terminal lets it be: the figures go first, then the port's
// folders (its last part still tells the boards apart), then the end of the text.
std::string BoardLines::Fitted(const Line& line, std::size_t width) {
    std::string shown = line.port + "  " + line.text + line.figures;
    if (width <= 1 || shown.size() < width) {
        return shown;
    }
    shown = line.port + "  " + line.text;
    if (shown.size() >= width) {
        shown = LastPart(line.port) + "  " + line.text;
    }
    if (shown.size() >= width) {
        shown.resize(width - 1);
    }
    return shown;
}

BoardLines::BoardLines(ProgressStyle style, bool quiet)
    : m_InPlace(style == ProgressStyle::Escape), m_Quiet(quiet) {}

std::size_t BoardLines::Add(const std::string& port) {
    Line line;
    line.port = port;
    m_Lines.push_back(line);
    m_Changed = true;
    return m_Lines.size() - 1;
}

void BoardLines::SetLine(std::size_t board, const std::string& text, const std::string& figures) {
    Line& line = m_Lines[board];
    line.text = OneLine(text);
    line.figures = figures;
    m_Changed = true;
    if (!m_InPlace && !m_Quiet && !line.text.empty() && line.text != line.printed) {
        // One line per change of the text itself; the byte counts alone do not make a new one.
        line.printed = line.text;
        std::printf("%s: %s%s\n", line.port.c_str(), line.text.c_str(), line.figures.c_str());
        std::fflush(stdout);
    }
}

void BoardLines::Message(std::size_t board, const std::string& text) {
    Erase();
    std::string shown = m_Lines[board].port + ": ";
    for (const char c : text) {
        shown += c;
        if (c == '\n') {
            shown += m_Lines[board].port + ": ";
        }
    }
    std::fprintf(stderr, "%s\n", shown.c_str());
    std::fflush(stderr);
    Refresh(true);
}

void BoardLines::Say(const std::string& text) {
    Erase();
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    Refresh(true);
}

void BoardLines::Drop(std::size_t board) {
    Erase();
    m_Lines[board].shown = false;
    Refresh(true);
}

void BoardLines::Erase() {
    if (m_InPlace && m_Drawn > 0) {
        std::printf("\033[%zuA\r\033[J", m_Drawn);
        std::fflush(stdout); // gone before what comes next on stderr is written
        m_Drawn = 0;
        m_Changed = true;
    }
}

void BoardLines::Draw() {
    if (m_Drawn > 0) {
        std::printf("\033[%zuA", m_Drawn);
    }
    // A line wider than the terminal would take two rows and throw the count of rows off.
    const std::size_t width = ConsoleWidth();
    std::size_t drawn = 0;
    for (const Line& line : m_Lines) {
        if (!line.shown) {
            continue;
        }
        std::string shown = Fitted(line, width);
        std::printf("\r\033[K%s\n", shown.c_str());
        ++drawn;
    }
    if (drawn < m_Drawn) {
        std::printf("\033[J");
    }
    m_Drawn = drawn;
    std::fflush(stdout);
}

void BoardLines::Refresh(bool force) {
    if (!m_InPlace || !m_Changed) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_LastDrawn < REDRAW_INTERVAL) {
        return;
    }
    m_LastDrawn = now;
    m_Changed = false;
    Draw();
}

void BoardLines::Finish() {
    Refresh(true);
    m_Drawn = 0; // the lines stay where they are; what follows is printed below them
}
