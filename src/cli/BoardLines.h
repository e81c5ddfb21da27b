// The output of a run over several boards: on a terminal one line per board, redrawn in place
// with each board's status and progress; otherwise plain lines, each prefixed with its board's
// port. Messages (a board's error boxes) go to stderr with the port in front of every line.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "Console.h"

class BoardLines {
public:
    // quiet: plain lines say nothing of a board's progress (the station's, which says each
    // board's start and end alone); on a terminal the lines are drawn all the same.
    explicit BoardLines(ProgressStyle style, bool quiet = false);

    // A board joins the display under its port's name; answers its place.
    std::size_t Add(const std::string& port);
    // A board's status line changed (its text and the figures after it).
    void SetLine(std::size_t board, const std::string& text, const std::string& figures);
    // A message of a board, on stderr, above the lines being redrawn.
    void Message(std::size_t board, const std::string& text);
    // A line of the run's own (the station's "programming ..."), above the board lines.
    void Say(const std::string& text);
    // Draws the lines that changed, at most once every interval; force: now.
    void Refresh(bool force = false);
    // Ends the in-place lines before the table: the last state of every board stays on screen.
    void Finish();
    // The board's lines leave the display (the station's boards, once told).
    void Drop(std::size_t board);

    bool InPlace() const { return m_InPlace; }

private:
    struct Line {
        std::string port;
        std::string text;
        std::string figures;
        std::string printed; // of a plain line: the text last printed
        bool shown = true;
    };
    void Erase();
    void Draw();
    static std::string Fitted(const Line& line, std::size_t width);

    bool m_InPlace;
    bool m_Quiet;
    std::vector<Line> m_Lines;
    std::size_t m_Drawn = 0; // lines of the block now on the screen
    bool m_Changed = false;
    std::chrono::steady_clock::time_point m_LastDrawn;
};
