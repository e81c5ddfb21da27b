// Status and boxes of the command-line programmer.
#include "CliShell.h"

#include <cstdio>

namespace {
std::string OneLine(const char* text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return line;
}
} // namespace

CliShell::CliShell(ProgressStyle style) : m_Style(style), m_Interactive(style != ProgressStyle::Lines) {}

void CliShell::StartOperation() {
    m_Figures = ProgressFigures{};
}

std::string CliShell::ProgressSuffix() const {
    if (m_Figures.done == 0 && m_Figures.total == 0) {
        return {};
    }
    const double seconds = static_cast<double>(m_Figures.phaseMs) / 1000.0;
    const double rate = seconds > 0.0 ? m_Figures.done / seconds : 0.0;
    char text[96];
    if (m_Figures.total > 0) {
        std::snprintf(text, sizeof text, "  [%u of %u bytes, %.0f B/s]", m_Figures.done, m_Figures.total,
                      rate);
    } else {
        std::snprintf(text, sizeof text, "  [%u bytes, %.0f B/s]", m_Figures.done, rate);
    }
    return text;
}

void CliShell::SetStatusText(const char* text) {
    if (m_Held) {
        m_BoxText.clear(); // a failure's text is already on stderr
        return;
    }
    m_Status = text;
    // After a failure the scheduler shows its text in the box and then in the status bar; on a
    // terminal the box already went to stderr, so the status line does not say it again.
    if (!m_BoxText.empty()) {
        const bool repeat = m_BoxText == text;
        m_BoxText.clear();
        if (repeat) {
            return;
        }
    }
    // A new phase of a composite (Program's write after its erase, its verify after its write)
    // starts its byte count again: the throughput is measured from the start of each phase.
    m_Figures = m_Programmer != nullptr ? m_Programmer->Progress() : ProgressFigures{};
    const std::string line = OneLine(text);
    if (m_Interactive) {
        const std::string shown = line + ProgressSuffix();
        if (shown == m_LastShown) {
            m_Waiting.clear();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (m_LineOpen && now - m_LastDrawn < std::chrono::milliseconds(MAIN_TIMER_INTERVAL_MS)) {
            m_Waiting = shown;
            return;
        }
        m_LastDrawn = now;
        Draw(shown);
        return;
    }
    // One line per change of the text itself; the byte counts alone do not make a new line.
    if (line == m_LastShown || line.empty()) {
        return;
    }
    m_LastShown = line;
    std::fprintf(stdout, "%s%s\n", line.c_str(), ProgressSuffix().c_str());
    std::fflush(stdout);
}

void CliShell::Draw(const std::string& shown) {
    m_LastShown = shown;
    m_Waiting.clear();
    if (m_Style == ProgressStyle::Escape) {
        std::fprintf(stdout, "\r\033[K%s", shown.c_str());
    } else {
        // No erase-line on this console: blanks cover what a longer line left behind.
        const std::size_t blanks = m_ShownLength > shown.size() ? m_ShownLength - shown.size() : 0;
        std::fprintf(stdout, "\r%s%*s", shown.c_str(), static_cast<int>(blanks), "");
    }
    m_ShownLength = shown.size();
    std::fflush(stdout);
    m_LineOpen = true;
}

void CliShell::EndLine() {
    if (!m_Waiting.empty()) {
        Draw(m_Waiting); // the last text stands on the line as it ends
    }
    if (m_LineOpen) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        m_LineOpen = false;
        m_ShownLength = 0;
    }
    m_LastShown.clear();
}

void CliShell::Beep(BeepKind) {
    if (m_Interactive) {
        std::fputc('\a', stderr);
    }
}

// A failed verification's text names the window's menu on its second line; a terminal has no
// menu: the first line stands, then what followed it (a results file that lost lines), then
// where this run's mismatches are.
std::string CliShell::VerdictText(const std::string& text) const {
    const std::string verdict = Programmer::VerificationFailedText();
    const std::string first = verdict.substr(0, verdict.find('\n'));
    std::string shown = first;
    if (text.size() > verdict.size()) {
        shown += text.substr(verdict.size()); // its own line break included
    }
    const VerifyResultsWriter& results = m_Programmer->VerifyResults();
    const std::size_t count = results.RecordedCount();
    const std::string& path = m_Programmer->ResultsPath();
    const std::string where = path == VERIFY_RESULTS_NAME ? "Verify.dat in the current folder" : path;
    char line[160];
    if (results.Whole()) {
        std::snprintf(line, sizeof line,
                      "\n%zu mismatch%s (the first differing byte of a block) %s in %s, and listed below.",
                      count, count == 1 ? "" : "es", count == 1 ? "is" : "are", where.c_str());
    } else {
        std::snprintf(line, sizeof line, "\nAll %zu mismatch%s %s listed below.", count,
                      count == 1 ? "" : "es", count == 1 ? "is" : "are");
    }
    return shown + line;
}

bool CliShell::MessageBox(const char* caption, const char* text, BoxKind kind) {
    EndLine();
    if (kind == BoxKind::Error) {
        m_Failed = true;
        m_BoxText = text;
        m_Failure = std::string(text).substr(0, std::string(text).find('\n'));
    }
    const std::string verdict = Programmer::VerificationFailedText();
    const bool verificationFailed =
        m_Programmer != nullptr && std::string(text).compare(0, verdict.size(), verdict) == 0;
    std::fprintf(stderr, "%s: %s\n", caption, verificationFailed ? VerdictText(text).c_str() : text);
    std::fflush(stderr);
    return true;
}
