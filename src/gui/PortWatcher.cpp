// The watch on the port between two ticks.
#include "PortWatcher.h"

#include <QSocketNotifier>

#include "LineWait.h"
#include "Programmer.h"

namespace {
// The rest of a frame shorter than this is watched for on the port itself; a longer one is
// waited out first, to EARLY_US before it is due: the board's bytes may come a little behind
// the line's rate, and the window takes that long to wake.
constexpr std::int64_t SHORT_REST_US = 300;
constexpr std::int64_t EARLY_US = 150;
// After a readable port with nothing to take, it is looked at again this much later.
constexpr std::int64_t LOOK_AGAIN_US = 1000;
} // namespace

PortWatcher::PortWatcher(Programmer& programmer, QObject* parent)
    : QObject(parent), m_Programmer(programmer), m_Delay(new LineWait(this)) {
    // When the wait is over the port is watched again; the rest of the frame is then due.
    connect(m_Delay, &LineWait::Due, this, [this] {
        if (m_Notifier != nullptr && m_Programmer.WatchPort().handle != NO_PORT_WAIT) {
            Q_EMIT Readable(true);
        }
    });
}

bool PortWatcher::Watching() const {
    return m_Notifier != nullptr && m_Notifier->isEnabled();
}

void PortWatcher::Stop() {
    if (m_Notifier != nullptr && m_Notifier->isEnabled()) {
        m_Notifier->setEnabled(false);
    }
    m_Delay->Stop();
}

void PortWatcher::Watch() {
    const PortWatch watch = m_Programmer.WatchPort();
    if (watch.handle == NO_PORT_WAIT) {
        Stop(); // idle, or a frame waits to be handled: the timer's ticks alone
        return;
    }
    if (m_Notifier == nullptr || m_Notifier->socket() != static_cast<qintptr>(watch.handle)) {
        // A notifier can be inside its own signal here (a tick's box runs a nested loop): the
        // old one goes once control is back in the event loop.
        if (m_Notifier != nullptr) {
            m_Notifier->setEnabled(false);
            m_Notifier->deleteLater();
        }
        m_Notifier = new QSocketNotifier(static_cast<qintptr>(watch.handle), QSocketNotifier::Read, this);
        connect(m_Notifier, &QSocketNotifier::activated, this, [this] { Q_EMIT Readable(false); });
    }
    // The rest of the frame under way cannot have come yet: the port is looked at again just
    // before it can have (a wait in microseconds), and then watched for its last bytes.
    if (watch.restUs > SHORT_REST_US) {
        Stop();
        m_Delay->Start(watch.restUs - EARLY_US);
    } else if (!m_Notifier->isEnabled()) {
        m_Notifier->setEnabled(true);
    }
}

void PortWatcher::NothingCame(bool restDue) {
    Stop();
    if (restDue && m_Notifier != nullptr) {
        m_Notifier->setEnabled(true); // the rest is late: the port is watched for it
        return;
    }
    m_Delay->Start(LOOK_AGAIN_US);
}
