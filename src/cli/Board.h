// One board of a run over several: its port and adapter, its own Programmer with the shell that
// shows it on its line, its results file, and how its operation went. The loop that drives the
// boards (BoardsLoop.h) keeps its schedule here too.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "BoardLines.h"
#include "DriveLoop.h"
#include "Programmer.h"

// What the system knows of the adapter behind a port (libserialport's USB fields).
struct AdapterIdentity {
    std::string maker;
    std::string product;
    std::string serialNumber;
    std::string description; // the system's own words, where the USB fields are empty

    bool Known() const {
        return !maker.empty() || !product.empty() || !serialNumber.empty() || !description.empty();
    }
    // "maker product (serial)", as far as it is known; "-" when nothing is.
    std::string Text() const;
};

// The shell of one board: its status on its line, its boxes as its messages.
class BoardShell : public Shell {
public:
    BoardShell(BoardLines& lines, std::size_t place) : m_Lines(lines), m_Place(place) {}
    void Show(const Programmer& programmer) { m_Programmer = &programmer; }

    void SetStatusText(const char* text) override;
    void SetFileSizeText(const char*) override {}
    void UpdateBusyState(bool, OperationCode) override {}
    void Beep(BeepKind) override {}
    bool MessageBox(const char* caption, const char* text, BoxKind kind) override;
    void SetPortStatusText(const char*) override {}
    void SetTitle(const char*) override {}
    void EnableVerificationResults(bool) override {}

    bool Failed() const { return m_Failed; }
    // The first line of the last failure, or the last status text: the board's result.
    const std::string& Verdict() const { return m_Failed ? m_Failure : m_Status; }
    // While held, status texts are not shown (the load before the operation).
    void HoldStatus(bool hold) { m_Held = hold; }
    void Tell(const std::string& text) { m_Lines.Message(m_Place, text); }
    std::size_t Place() const { return m_Place; }

private:
    BoardLines& m_Lines;
    std::size_t m_Place;
    const Programmer* m_Programmer = nullptr;
    bool m_Failed = false;
    bool m_Held = false;
    std::string m_Status;
    std::string m_Failure;
};

struct Board {
    Board(BoardLines& lines, const std::string& portName, const ProgrammerOptions& options);

    std::string port;
    AdapterIdentity adapter;
    std::string resultsPath;
    BoardShell shell; // before the programmer, which holds on to it
    Programmer programmer;

    // How the operation went, once it has ended.
    RunOutcome outcome = RunOutcome::Done;
    bool ended = false;
    std::chrono::system_clock::time_point startedAt;
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point finished;
    std::int64_t DurationMs() const;
    std::uint64_t BytesMoved() const;
    std::string ResultText() const;

    // The drive loop's own: when this board's next tick is due; until when its port is left
    // alone (an answer that cannot have come yet); until when its port is then watched before
    // its state is looked at again; the stop requests it has acted on.
    std::chrono::steady_clock::time_point nextTick;
    std::chrono::steady_clock::time_point quietUntil;
    std::chrono::steady_clock::time_point watchUntil;
    bool abortAsked = false;
    bool waitTold = false;
    int stopsBeforeWait = 0;
};
