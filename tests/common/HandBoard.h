// The board played by hand on a bare pty: the programmer's state ticks on the test's clock, and
// between ticks the test reads each request frame the programmer sent and writes the answers
// it chooses, frame by frame: for answers the simulated board does not give (a wrong result
// code, an empty result, a frame in pieces).
//
//   RawPty pty;                                  // PtyHarness.h
//   TestClock clock;                             // SchedulerHarness.h
//   ProgrammerState state{clock.Options()};      // on the test's clock
//   HandBoard hand(state, pty, clock);           // chooses the pty's port
//   RequestOperation(state, OP_ERASE);
//   hand.Tick();                                 // opens the port and sends the request
//   ASSERT_EQ(hand.Requests(), std::vector<std::uint8_t>{BOARD_ERASE_PRIMARY});
//   ASSERT_TRUE(hand.Answer(BOARD_ACK, {BOARD_ERASE_PRIMARY}));
//   hand.Tick();
#pragma once

#include <cstdint>
#include <vector>

#include "FrameBytes.h"
#include "PortSession.h"
#include "ProgrammerState.h"
#include "PtyHarness.h"
#include "SchedulerHarness.h"

namespace tarnwik_test {

class HandBoard {
public:
    // The state is to run on clock (TestClock::Options: nothing comes on this line but the
    // answers the test writes, so no earlier run's answers are let pass after the port opens).
    HandBoard(ProgrammerState& state, RawPty& pty, TestClock& clock)
        : nowMs(clock.nowMs), m_State(state), m_Pty(pty) {
        SelectPort(m_State, pty.SlavePath());
    }
    HandBoard(const HandBoard&) = delete;
    HandBoard& operator=(const HandBoard&) = delete;

    // One tick of the programmer at nowMs; the clock then moves on by the timer interval.
    void Tick() {
        OnMainTimer(m_State);
        nowMs += MAIN_TIMER_INTERVAL_MS;
    }

    // Bytes to the programmer, back once its port can count them.
    bool Send(const std::vector<std::uint8_t>& bytes) {
        const int before = m_State.link.port->BytesWaiting();
        return m_Pty.WriteMaster(bytes) &&
               WaitForWaiting(*m_State.link.port, before + static_cast<int>(bytes.size())) >=
                   before + static_cast<int>(bytes.size());
    }
    // An answer frame, made readable at the programmer's port before the next tick.
    bool Answer(std::uint8_t code, const std::vector<std::uint8_t>& data) {
        return Send(EncodedFrame(code, data));
    }

    // The bytes of the request frame the programmer is expected to have sent (waits for as many
    // as that frame has, and answers what came).
    std::vector<std::uint8_t> TakeRequest(std::uint8_t code, const std::vector<std::uint8_t>& payload) {
        const std::vector<std::uint8_t> bytes = m_Pty.ReadMaster(EncodedFrame(code, payload).size());
        m_Seen += bytes.size();
        return bytes;
    }
    // The codes of the frames the programmer has sent since the last call.
    std::vector<std::uint8_t> Requests() {
        // The port object lives on across closing and reopening, and so does its count.
        const std::uint64_t written = m_State.link.port->BytesWritten();
        const std::vector<std::uint8_t> bytes = m_Pty.ReadMaster(static_cast<std::size_t>(written - m_Seen));
        m_Seen = written;
        std::vector<std::uint8_t> codes;
        for (std::uint8_t b : bytes) {
            if (FeedFrameByte(m_Decoder, m_Frame, b, 0)) {
                codes.push_back(m_Frame.command);
            }
        }
        return codes;
    }

    std::int32_t& nowMs; // the programmer's clock: the test clock's

private:
    ProgrammerState& m_State;
    RawPty& m_Pty;
    std::uint64_t m_Seen = 0;
    FrameDecoder m_Decoder;
    ReceivedFrame m_Frame;
};

} // namespace tarnwik_test
