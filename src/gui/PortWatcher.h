// The window's watch on the port between two timer ticks: while an operation runs, the port's
// descriptor is watched from the moment the rest of a frame under way can have come (a wait in
// microseconds until then), so that a whole frame is taken in a read or two and runs a tick at
// once; nothing is watched while idle. What was taken is the window's to act on (Readable).
#pragma once

#include <QObject>

class LineWait;
class Programmer;
class QSocketNotifier;

class PortWatcher : public QObject {
    Q_OBJECT
public:
    PortWatcher(Programmer& programmer, QObject* parent);

    // After every tick: watches what the door asks to be watched, or nothing.
    void Watch();
    void Stop();
    bool Watching() const;
    // The port was readable with nothing to take: when the rest was due, the port is watched
    // for it; else (a timer tick took the bytes first, or the line has hung up and is readable
    // for good) it is looked at again in a millisecond.
    void NothingCame(bool restDue);

Q_SIGNALS:
    // The port is readable, or (restDue) the rest of a frame can have come by now.
    void Readable(bool restDue);

private:
    Programmer& m_Programmer;
    QSocketNotifier* m_Notifier = nullptr; // on the open port's descriptor
    LineWait* m_Delay = nullptr;           // the wait for the rest of a frame
};
