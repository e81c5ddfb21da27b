// The drive loop of several boards: one loop and one wait over every board's port, each board
// ticked on its own 10 ms schedule and woken by its own port, as the one-board loop
// (DriveLoop.h) does for one. A board that fails or falls silent ends alone; the others go on.
#pragma once

#include <chrono>
#include <vector>

#include "Board.h"

class BoardsLoop {
public:
    explicit BoardsLoop(BoardLines& lines) : m_Lines(lines) {}

    // A board whose operation has been requested joins the loop.
    void Add(Board& board);
    // Drives the boards until every one has ended or the time has come (for a caller that has
    // work of its own between, the station's look for new adapters). Ctrl+C asks every board
    // with an operation under way to abort, as the one-board loop does; a second one gives up
    // the wait for an aborted board's last answers.
    void RunUntil(std::chrono::steady_clock::time_point until);
    void RunToEnd() { RunUntil(std::chrono::steady_clock::time_point::max()); }
    bool Running() const { return !m_Boards.empty(); }
    // The boards that ended since the last call, in the order they ended.
    std::vector<Board*> TakeEnded();

private:
    using Clock = std::chrono::steady_clock;
    // Ticks or reads a board that is due; answers the handle to watch for it (or NO_PORT_WAIT)
    // and lowers wake to when it is next due.
    PortWaitHandle Serve(Board& board, Clock::time_point now, Clock::time_point& wake);
    void HandleStops(Board& board, Clock::time_point now);
    void End(Board& board);

    BoardLines& m_Lines;
    std::vector<Board*> m_Boards;
    std::vector<Board*> m_Ended;
};
