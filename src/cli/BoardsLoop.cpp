// The drive loop of several boards.
#include "BoardsLoop.h"

#include <algorithm>

#include "Console.h"
#include "DriveLoop.h"
#include "PortError.h"

namespace {

constexpr auto INTERVAL = std::chrono::milliseconds(MAIN_TIMER_INTERVAL_MS);

} // namespace

void BoardsLoop::Add(Board& board) {
    const auto now = Clock::now();
    board.nextTick = now;
    board.quietUntil = now;
    board.watchUntil = now;
    board.started = now;
    board.startedAt = std::chrono::system_clock::now();
    m_Boards.push_back(&board);
}

std::vector<Board*> BoardsLoop::TakeEnded() {
    std::vector<Board*> ended;
    ended.swap(m_Ended);
    return ended;
}

void BoardsLoop::End(Board& board) {
    board.finished = Clock::now();
    board.ended = true;
    if (board.programmer.Aborted()) {
        board.outcome = RunOutcome::Aborted;
    } else {
        board.outcome = board.shell.Failed() ? RunOutcome::Failed : RunOutcome::Done;
    }
    // A port that could not be opened: the box says "not available"; here is why.
    const int portError = board.programmer.PortOpenError();
    if (portError != 0 && portError != PORT_ERROR_STOPPED && !PortReasonGoesInTheBox(portError)) {
        board.shell.Tell(board.programmer.PortOpenReason());
    }
    m_Ended.push_back(&board);
}

void BoardsLoop::HandleStops(Board& board, Clock::time_point now) {
    Programmer& programmer = board.programmer;
    const int stops = StopRequestCount();
    if (stops != 0 && !board.abortAsked && programmer.CurrentOperation() != OP_NONE) {
        programmer.RequestAbort();
        board.abortAsked = true;
        board.nextTick = now; // acted on at once
        board.quietUntil = now;
        board.watchUntil = now;
    }
    if (programmer.CurrentOperation() == OP_NONE && programmer.WaitingForLastAnswers()) {
        if (!board.waitTold) {
            board.shell.Tell("Waiting for the board's last answer... (Ctrl+C again stops at once)");
            board.waitTold = true;
            board.stopsBeforeWait = stops;
        } else if (stops > board.stopsBeforeWait) {
            programmer.ClosePort();
        }
    }
}

// The one-board loop's turn for one board, without its sleeps: while the answers awaited
// cannot all have come yet, or the rest of a frame under way cannot, the board is left alone
// (its port and its timer both); then its port is watched for the rest; otherwise it is ticked
// every interval and its port is watched in between.
PortWaitHandle BoardsLoop::Serve(Board& board, Clock::time_point now, Clock::time_point& wake) {
    Programmer& programmer = board.programmer;
    for (;;) {
        if (now < board.quietUntil) {
            wake = std::min(wake, board.quietUntil);
            return NO_PORT_WAIT;
        }
        const PortWatch watch = programmer.WatchPort();
        if (now < board.watchUntil) {
            wake = std::min(wake, board.watchUntil);
            return watch.handle;
        }
        if (!programmer.NeedsTicks()) {
            return NO_PORT_WAIT;
        }
        if (programmer.CurrentOperation() == OP_NONE && !programmer.WaitingForLastAnswers()) {
            board.nextTick = now; // the idle tick that ends the run comes at once
        }
        const std::int64_t notBeforeUs = LeaveAloneUs(watch);
        if (watch.handle != NO_PORT_WAIT && !programmer.AbortRequested() && notBeforeUs > 0) {
            board.quietUntil = now + std::chrono::microseconds(notBeforeUs);
            board.watchUntil = board.quietUntil + INTERVAL;
            continue;
        }
        if (now >= board.nextTick) {
            programmer.Tick();
            board.nextTick += INTERVAL;
            if (board.nextTick < now) {
                board.nextTick = now; // a late timer tick is not made up for by a burst of them
            }
            now = Clock::now();
            continue;
        }
        wake = std::min(wake, board.nextTick);
        return watch.handle;
    }
}

void BoardsLoop::RunUntil(Clock::time_point until) {
    std::vector<PortWaitHandle> handles;
    std::vector<bool> readable;
    while (!m_Boards.empty()) {
        auto now = Clock::now();
        auto wake = until;
        handles.assign(m_Boards.size(), NO_PORT_WAIT);
        for (std::size_t i = 0; i < m_Boards.size(); ++i) {
            HandleStops(*m_Boards[i], now);
            handles[i] = Serve(*m_Boards[i], now, wake);
            now = Clock::now();
        }
        // The boards whose runs have ended leave the loop.
        for (std::size_t i = 0; i < m_Boards.size();) {
            if (!m_Boards[i]->programmer.NeedsTicks()) {
                End(*m_Boards[i]);
                m_Boards.erase(m_Boards.begin() + static_cast<std::ptrdiff_t>(i));
                handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ++i;
        }
        m_Lines.Refresh();
        if (m_Boards.empty() || now >= until) {
            break;
        }
        const std::int64_t waitUs =
            wake <= now ? 0 : std::chrono::duration_cast<std::chrono::microseconds>(wake - now).count();
        if (!WaitOnPorts(handles, waitUs, readable)) {
            continue;
        }
        now = Clock::now();
        for (std::size_t i = 0; i < m_Boards.size(); ++i) {
            if (!readable[i]) {
                continue;
            }
            Board& board = *m_Boards[i];
            const bool watching = now < board.watchUntil;
            board.watchUntil = now; // looked at again at once
            if (board.programmer.PortReadable() == PortEvent::NothingCame) {
                // Readable with nothing to take: the line has hung up. The timer tick says so.
                board.quietUntil = watching ? now + INTERVAL : board.nextTick;
            }
        }
    }
}
