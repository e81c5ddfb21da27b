// CSerial on a termios device: exclusive, raw 8-bit, no flow control, DTR and RTS inactive,
// reads that never wait and writes bounded by 5000 ms. A device that goes away (hang-up, an
// adapter pulled) makes writes answer false and counts and reads answer 0, and is Gone().
#include "Serial.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#if defined(__linux__)
#include <linux/serial.h>
#endif
#include <unistd.h>

struct CSerial::Saved {
    termios settings{};
    bool lowLatencySet = false; // the driver's low-latency flag was off and has been turned on
};

namespace {

#if defined(__linux__)
// The kernel's termios2 record (asm/termbits.h cannot be included beside termios.h): it
// carries the line speed as a number, for rates outside the standard list.
struct KernelTermios2 {
    tcflag_t c_iflag;
    tcflag_t c_oflag;
    tcflag_t c_cflag;
    tcflag_t c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed;
    speed_t c_ospeed;
};
constexpr tcflag_t KERNEL_BOTHER = 0010000;
const unsigned long KERNEL_TCGETS2 = _IOR('T', 0x2A, KernelTermios2);
const unsigned long KERNEL_TCSETS2 = _IOW('T', 0x2B, KernelTermios2);
#endif

speed_t StandardSpeed(int baud, bool& found) {
    found = true;
    switch (baud) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
#ifdef B460800
    case 460800:
        return B460800;
#endif
#ifdef B921600
    case 921600:
        return B921600;
#endif
    default:
        found = false;
        return B0;
    }
}

// The serial driver's low-latency flag: with it the driver hands received bytes on at once
// instead of in its own time, which every stop-and-wait exchange waits for. Answers true when
// the flag was changed; a pseudo-terminal, or a driver without the setting, refuses it.
bool SetLowLatency(int fd, bool on) {
#if defined(__linux__)
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) {
        return false;
    }
    const auto flags = static_cast<unsigned>(serial.flags);
    const auto lowLatency = static_cast<unsigned>(ASYNC_LOW_LATENCY);
    if (((flags & lowLatency) != 0) == on) {
        return false;
    }
    serial.flags = static_cast<int>(on ? flags | lowLatency : flags & ~lowLatency);
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    (void)fd;
    (void)on;
    return false;
#endif
}

} // namespace

CSerial::CSerial() = default;

CSerial::~CSerial() {
    Close();
}

bool CSerial::Open(const char* device, int baud, int dataBits, char parity, double stopBits) {
    if (m_IsOpen) {
        return true;
    }
    if (device == nullptr || device[0] == '\0') {
        m_LastError = ENOENT;
        return false;
    }
    if (baud <= 0) {
        m_LastError = PORT_ERROR_RATE_REFUSED;
        return false;
    }
    const int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_LastError = errno;
        return false;
    }
    auto failUnlocked = [&](int error) {
        m_LastError = error;
        ::close(fd);
        return false;
    };
    if (!::isatty(fd)) {
        return failUnlocked(ENOTTY);
    }
    // Exclusive use, as a serial port is: the lock refuses a second programmer (whoever runs
    // it, root included) and TIOCEXCL refuses any other opener that is not privileged.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return failUnlocked(errno == EWOULDBLOCK ? EBUSY : errno);
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        return failUnlocked(errno);
    }
    // A pseudo-terminal keeps the exclusive mark for as long as its other end stays open, so
    // every way out of here takes it off again; else the next open of the port is refused.
    auto fail = [&](int error) {
        m_LastError = error;
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    };
    termios found{};
    if (::tcgetattr(fd, &found) != 0) {
        return fail(errno);
    }
    if (::tcflush(fd, TCIOFLUSH) != 0) {
        return fail(errno);
    }

    termios settings = found;
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
    switch (dataBits >= 5 && dataBits <= 8 ? dataBits : 8) {
    case 5:
        settings.c_cflag |= CS5;
        break;
    case 6:
        settings.c_cflag |= CS6;
        break;
    case 7:
        settings.c_cflag |= CS7;
        break;
    default:
        settings.c_cflag |= CS8;
        break;
    }
    // termios has one and two stop bits; 1.5 is taken as two, as UARTs do for 5-bit characters.
    if (stopBits == 2.0 || stopBits == 1.5) {
        settings.c_cflag |= CSTOPB;
    } else {
        settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB);
    }
    switch (parity) {
    case 'E':
        settings.c_cflag |= PARENB;
        settings.c_cflag &= ~static_cast<tcflag_t>(PARODD | CMSPAR);
        break;
    case 'O':
        settings.c_cflag |= PARENB | PARODD;
        settings.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
        break;
    case 'N':
        settings.c_cflag &= ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR);
        break;
    case 'M':
        settings.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case 'S':
        settings.c_cflag |= PARENB | CMSPAR;
        settings.c_cflag &= ~static_cast<tcflag_t>(PARODD);
        break;
    default:
        settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(PARENB | PARODD | CMSPAR)) |
                           (found.c_cflag & (PARENB | PARODD | CMSPAR));
        break;
    }
    // Reads never wait: with VMIN 0 and VTIME 0 a read returns what has arrived.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;

    bool standard = false;
    const speed_t speed = StandardSpeed(baud, standard);
    if (standard) {
        if (::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0) {
            return fail(PORT_ERROR_RATE_REFUSED);
        }
    }
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        // The settings are the usual ones but for the rate: a refusal is the rate's.
        return fail(errno == EINVAL && standard ? PORT_ERROR_RATE_REFUSED : errno);
    }
    termios applied{};
    if (::tcgetattr(fd, &applied) != 0) {
        return fail(errno);
    }
    if ((applied.c_cflag & CSIZE) != (settings.c_cflag & CSIZE) ||
        (applied.c_cflag & (PARENB | CSTOPB)) != (settings.c_cflag & (PARENB | CSTOPB))) {
        return fail(EINVAL);
    }
    if (standard && ::cfgetospeed(&applied) != speed) {
        return fail(PORT_ERROR_RATE_REFUSED); // the driver put another rate in its place
    }
    if (!standard) {
        // Non-standard rates go through the termios2 interface where the kernel offers it.
#if defined(__linux__)
        KernelTermios2 t2{};
        if (::ioctl(fd, KERNEL_TCGETS2, &t2) != 0) {
            return fail(errno);
        }
        t2.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
        t2.c_cflag |= KERNEL_BOTHER;
        t2.c_ispeed = static_cast<speed_t>(baud);
        t2.c_ospeed = static_cast<speed_t>(baud);
        if (::ioctl(fd, KERNEL_TCSETS2, &t2) != 0) {
            return fail(errno == EINVAL ? PORT_ERROR_RATE_REFUSED : errno);
        }
        KernelTermios2 back{};
        if (::ioctl(fd, KERNEL_TCGETS2, &back) != 0) {
            return fail(errno);
        }
        if (back.c_ospeed != static_cast<speed_t>(baud)) {
            return fail(PORT_ERROR_RATE_REFUSED);
        }
#else
        return fail(PORT_ERROR_RATE_REFUSED); // this system sets the standard rates only
#endif
    }
    // DTR and RTS inactive where the device has modem lines; a pseudo-terminal has none and
    // answers ENOTTY or EINVAL, which is no failure.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
        return fail(errno);
    }

    m_Handle = fd;
    m_IsOpen = true;
    m_Gone = false;
    m_Saved = std::make_unique<Saved>();
    m_Saved->settings = found;
    m_Saved->lowLatencySet = SetLowLatency(fd, true);
    Purge();
    return true;
}

bool CSerial::Open(const std::string& device, int baud) {
    return Open(device.c_str(), baud, 8, 'N', 1.0);
}

PortWaitHandle CSerial::WaitHandle() const {
    // A line that has gone is readable for good: nothing to wait for on it.
    return m_IsOpen && !m_Gone ? m_Handle : NO_PORT_WAIT;
}

void CSerial::NoteFailure(int error) {
    m_LastError = error;
    // The device hung up or went away (an adapter pulled, the other end of a pseudo-terminal
    // closed): it stays so until it is opened again.
    if (error == EIO || error == ENXIO || error == ENODEV) {
        m_Gone = true;
    }
}

bool CSerial::Close() {
    if (!m_IsOpen || m_Handle < 0) {
        return true;
    }
    const int fd = m_Handle;
    if (m_Saved) {
        // What has not gone out belongs to an operation that has ended. Discarding it keeps the
        // restored settings (flow control perhaps) from holding the close until it drains.
        ::tcflush(fd, TCOFLUSH);
        ::tcsetattr(fd, TCSANOW, &m_Saved->settings);
        if (m_Saved->lowLatencySet) {
            SetLowLatency(fd, false);
        }
    }
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    m_Handle = -1;
    m_IsOpen = false;
    m_Saved.reset();
    return true;
}

bool CSerial::Write(const std::uint8_t* bytes, int n) {
    if (!m_IsOpen || m_Handle < 0) {
        return false;
    }
    if (n <= 0) {
        return n == 0;
    }
    const int fd = m_Handle;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(PORT_WRITE_TIMEOUT_MS);
    int written = 0;
    while (written < n) {
        const ssize_t done = ::write(fd, bytes + written, static_cast<size_t>(n - written));
        if (done > 0) {
            written += static_cast<int>(done);
            m_BytesWritten += static_cast<std::uint64_t>(done);
            continue;
        }
        if (done < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            NoteFailure(errno); // EIO after a hang-up, ENXIO when the device went away
            return false;
        }
        // Rounded up: the write gives up at the deadline, not in the millisecond before it.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            m_LastError = ETIMEDOUT;
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) {
            m_LastError = errno;
            return false;
        }
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            NoteFailure(EIO);
            return false;
        }
    }
    return true;
}

int CSerial::BytesWaiting() {
    if (!m_IsOpen || m_Handle < 0) {
        return 0;
    }
    int count = 0;
    if (::ioctl(m_Handle, FIONREAD, &count) != 0) {
        NoteFailure(errno); // EIO once the line has hung up
        return 0;
    }
    return count > 0 ? count : 0;
}

int CSerial::Read(std::uint8_t* buffer, int n) {
    if (!m_IsOpen || m_Handle < 0 || n <= 0) {
        return 0;
    }
    const int waiting = BytesWaiting();
    if (waiting == 0) {
        return 0;
    }
    const int wanted = waiting < n ? waiting : n;
    const ssize_t done = ::read(m_Handle, buffer, static_cast<size_t>(wanted));
    if (done < 0) {
        NoteFailure(errno);
        return 0;
    }
    m_BytesRead += static_cast<std::uint64_t>(done);
    return static_cast<int>(done);
}

bool CSerial::Purge() {
    if (!m_IsOpen || m_Handle < 0) {
        return false;
    }
    return ::tcflush(m_Handle, TCIOFLUSH) == 0;
}
