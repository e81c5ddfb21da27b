// The signals that end the program from outside (SIGTERM at log-out or from kill, SIGHUP when
// its terminal goes away, SIGINT from Ctrl+C in it), handed to the window's thread as a Qt
// signal: the handler only writes the signal's number into a socket pair, and a socket
// notifier on the other end reads it in the event loop, where the window can end an operation
// between two steps and close. Nothing on platforms without POSIX signals.
#pragma once

#include <QObject>

class QSocketNotifier;

class StopSignals : public QObject {
    Q_OBJECT
public:
    // Catches the three signals from now on; one instance at a time.
    explicit StopSignals(QObject* parent = nullptr);
    // Puts back the handlers found.
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Whether the signals are caught (false where the socket pair could not be made).
    bool Catching() const { return m_Notifier != nullptr; }

Q_SIGNALS:
    // One of the signals came: its number.
    void Stopped(int signalNumber);

private:
    void TakeSignals();

    QSocketNotifier* m_Notifier = nullptr;
};
