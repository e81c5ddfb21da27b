// Support for the scheduler's tests: a shell that logs every call in order (so a test can say
// "the sound, then the box, then the status text"), and a hand-played board on a raw pty for
// answers the simulated board does not give (a wrong result code, an empty result).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Exchange.h"
#include "Operations.h"
#include "PtyHarness.h"
#include "SchedulerHarness.h"

namespace tarnwik_app_test {

using Bytes = std::vector<std::uint8_t>;

// The recording shell of the harness, with one ordered log of what the front end was asked.
class LoggingShell : public tarnwik_test::RecordingShell {
public:
    std::vector<std::string> log;
    bool logBusy = false; // busy updates come every tick; log them only where a test asks

    void SetStatusText(const char* text) override {
        RecordingShell::SetStatusText(text);
        log.push_back(std::string("status:") + text);
    }
    void UpdateBusyState(bool isBusy, OperationCode current) override {
        RecordingShell::UpdateBusyState(isBusy, current);
        if (logBusy) {
            log.push_back(isBusy ? "busy" : "idle");
        }
    }
    void Beep(BeepKind kind) override {
        RecordingShell::Beep(kind);
        log.push_back(kind == BeepKind::Warning ? "beep:warning" : "beep:question");
    }
    bool MessageBox(const char* caption, const char* text, BoxKind kind) override {
        const bool answer = RecordingShell::MessageBox(caption, text, kind);
        log.push_back(std::string("box:") + caption + ":" + text);
        if (onBox) {
            onBox(); // what happens while the box is open: the window's timer goes on
        }
        return answer;
    }
    std::function<void()> onBox;
};

inline Bytes Frame(std::uint8_t command, const Bytes& data = {}) {
    std::uint8_t out[FRAME_BUFFER_SIZE];
    const std::size_t size = EncodeFrame(command, data.data(), static_cast<int>(data.size()), out);
    return {out, out + size};
}

// The programmer's state on a raw pty whose master the test plays by hand, ticking on the
// test's clock.
class HandBoard {
public:
    HandBoard(ProgrammerState& state, tarnwik_test::RawPty& pty) : m_State(state), m_Pty(pty) {
        m_State.clock = [this] { return nowMs; };
        m_State.portName = pty.SlavePath();
    }

    void Tick() {
        OnMainTimer(m_State);
        nowMs += MAIN_TIMER_INTERVAL_MS;
    }
    // Bytes to the programmer, back once its port can count them.
    bool Send(const Bytes& bytes) {
        const int before = m_State.link.port->BytesWaiting();
        return m_Pty.WriteMaster(bytes) &&
               tarnwik_test::WaitForWaiting(*m_State.link.port, before + static_cast<int>(bytes.size())) >=
                   before + static_cast<int>(bytes.size());
    }
    // Frames the programmer has sent since the last call.
    std::vector<std::uint8_t> Requests() {
        // The port object lives on across closing and reopening, and so does its count.
        const std::uint64_t written = m_State.link.port->BytesWritten();
        Bytes bytes = m_Pty.ReadMaster(static_cast<std::size_t>(written - m_Seen));
        m_Seen = written;
        std::vector<std::uint8_t> codes;
        for (std::uint8_t b : bytes) {
            if (FeedFrameByte(m_Decoder, m_Frame, b, 0)) {
                codes.push_back(m_Frame.command);
            }
        }
        return codes;
    }
    std::int32_t nowMs = 1000;

private:
    ProgrammerState& m_State;
    tarnwik_test::RawPty& m_Pty;
    std::uint64_t m_Seen = 0;
    FrameDecoder m_Decoder;
    ReceivedFrame m_Frame;
};

} // namespace tarnwik_app_test
