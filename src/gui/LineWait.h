// A one-shot wait in microseconds for the window's watch on the port: the rest of a frame at
// 921600 baud is due within 0.1 to 2.3 ms, and a timer counted in whole milliseconds would
// look at the port up to a millisecond late each block. On Linux it is a timerfd watched by a
// socket notifier in the event loop; elsewhere a precise timer, the wait rounded up to the
// millisecond.
#pragma once

#include <QObject>
#include <cstdint>

class QSocketNotifier;
class QTimer;

class LineWait : public QObject {
    Q_OBJECT
public:
    explicit LineWait(QObject* parent = nullptr);
    ~LineWait() override;
    LineWait(const LineWait&) = delete;
    LineWait& operator=(const LineWait&) = delete;

    // Due after us microseconds (at once for 0 or less); a wait under way is replaced.
    void Start(std::int64_t us);
    void Stop();
    bool IsActive() const { return m_Active; }

Q_SIGNALS:
    void Due();

private:
    void Expired();

    bool m_Active = false;
    int m_TimerFd = -1;
    QSocketNotifier* m_Notifier = nullptr;
    QTimer* m_Timer = nullptr; // where there is no timerfd
};
