// One board of a run over several, and its shell.
#include "Board.h"

#include <cstdio>

namespace {

// With no newline in the text, find answers npos and substr then takes everything, so a one-line
// text comes back whole.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

std::string AdapterIdentity::Text() const {
    std::string text = product.empty() ? maker : product;
    // A product that already contains its maker stays as it is: maker "FTDI" and product "FT232R"
    // give "FTDI FT232R", but product "FTDI FT232R" gains no second "FTDI".
    if (!maker.empty() && !product.empty() && product.find(maker) == std::string::npos) {
        text = maker + " " + product;
    }
    if (text.empty()) {
        text = description;
    }
    if (!serialNumber.empty()) {
        text += (text.empty() ? "" : " ") + ("(" + serialNumber + ")");
    }
    return text.empty() ? "-" : text;
}

void BoardShell::SetStatusText(const char* text) {
    // A held text is dropped, not kept for later: m_Status stays as it was too, so Verdict()
    // cannot answer with it.
    if (m_Held) {
        return;
    }
    m_Status = text;
    std::string figures;
    // m_Programmer is null until Show() is called, which the Board constructor does only once the
    // programmer exists.
    if (m_Programmer != nullptr && !m_Failed) {
        const ProgressFigures progress = m_Programmer->Progress();
        if (progress.total > 0) {
            char line[64];
            std::snprintf(line, sizeof line, "  [%u of %u bytes]", progress.done, progress.total);
            figures = line;
        } else if (progress.done > 0) {
            figures = "  [" + std::to_string(progress.done) + " bytes]";
        }
    }
    m_Lines.SetLine(m_Place, text, figures);
}

bool BoardShell::MessageBox(const char* caption, const char* text, BoxKind kind) {
    std::string shown = text;
    const std::string verdict = Programmer::VerificationFailedText();
    if (m_Programmer != nullptr && shown.compare(0, verdict.size(), verdict) == 0) {
        // The verdict's second line names the window's menu; here the board's file is named.
        shown = FirstLine(verdict) + shown.substr(verdict.size()) + "\nThe mismatches are in " +
                m_Programmer->ResultsPath() + ".";
    }
    if (kind == BoxKind::Error) {
        // Nothing in the class clears this, so Verdict() answers the failure from here on,
        // whatever status follows; a later error replaces the text.
        m_Failed = true;
        m_Failure = FirstLine(shown);
    }
    m_Lines.Message(m_Place, std::string(caption) + ": " + shown);
    return true;
}

// Members are built in the order the struct declares them: the shell takes its place from lines
// first, then the programmer is handed the finished shell.
Board::Board(BoardLines& lines, const std::string& portName, const ProgrammerOptions& options)
    : port(portName), resultsPath(options.resultsPath), shell(lines, lines.Add(portName)),
      programmer(shell, options) {
    shell.Show(programmer);
}

// Means something only once BoardsLoop::End has set finished.
std::int64_t Board::DurationMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(finished - started).count();
}

std::uint64_t Board::BytesMoved() const {
    const LineStatistics line = programmer.LineStats();
    return line.bytesWritten + line.bytesRead;
}

std::string Board::ResultText() const {
    // An abort outranks whatever status or failure the shell last recorded.
    if (outcome == RunOutcome::Aborted) {
        return "Operation aborted";
    }
    return FirstLine(shell.Verdict());
}
