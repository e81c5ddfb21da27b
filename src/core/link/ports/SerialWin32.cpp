// CSerial on the Win32 communications API: the port opened exclusively (share mode 0),
// 4096-byte queues, reads that return at once with what has arrived, writes bounded by
// 5000 ms, and a DCB for raw 8-bit transfer with no flow control and DTR and RTS held inactive.
// The line settings and time-outs found at open are put back at close. The handle is opened
// for overlapped I/O so that a comm event (EV_RXCHAR) can be waited on beside the window's
// messages: the front ends wake on the bytes of a frame instead of on the next timer tick.
// Every read and write is still completed before its call returns.
#include "Serial.h"

#include <windows.h>

namespace {

constexpr DWORD QUEUE_SIZE = 4096;
constexpr DWORD WRITE_TIMEOUT_MS = PORT_WRITE_TIMEOUT_MS;
constexpr DWORD PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
constexpr DWORD TRANSFER_SLACK_MS = 1000;
// ERROR_NO_SUCH_DEVICE, which MinGW's headers do not define.
constexpr DWORD NO_SUCH_DEVICE = 433;

// The rates of the CBR_ constants, which every driver takes as they are.
constexpr unsigned long STANDARD_BAUD_RATES[] = {110,    300,    600,    1200,   2400,   4800,
                                                 9600,   14400,  19200,  38400,  56000,  57600,
                                                 115200, 128000, 230400, 256000, 460800, 921600};

// A HANDLE is kept in an int: Windows gives kernel handles 32 significant bits, so that 32-bit
// and 64-bit programs can share them.
HANDLE AsHandle(int handle) {
    return ::LongToHandle(handle);
}

} // namespace

// What an open port keeps besides its handle: the settings to put back, and the pending wait
// for bytes with its event.
struct CSerial::Saved {
    DCB settings{};
    COMMTIMEOUTS timeouts{};
    bool haveTimeouts = false;
    // The comm event wait: signalled when a byte has come (or the wait could not be made, so
    // that the caller looks at the port and finds out).
    HANDLE event = nullptr;
    OVERLAPPED wait{};
    DWORD mask = 0;
    bool waitPending = false;
    // The record of the reads and writes, each completed before its call returns.
    OVERLAPPED io{};
    HANDLE transfer = nullptr;

    OVERLAPPED* Transfer() {
        io = OVERLAPPED{};
        io.hEvent = transfer;
        return &io;
    }
    // Completes the transfer that a ReadFile or WriteFile call started (answered started):
    // true with the bytes moved in count, or false with the system's error set.
    bool Complete(HANDLE handle, BOOL started, DWORD& count) {
        count = 0;
        if (!started && ::GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        // The port's own write time-out ends a write first; this bound only keeps a driver
        // that never completes from holding the window.
        if (::WaitForSingleObject(transfer, WRITE_TIMEOUT_MS + TRANSFER_SLACK_MS) != WAIT_OBJECT_0) {
            ::CancelIo(handle);
            ::GetOverlappedResult(handle, &io, &count, TRUE);
            ::SetLastError(ERROR_TIMEOUT);
            return false;
        }
        return ::GetOverlappedResult(handle, &io, &count, FALSE) != 0;
    }

    ~Saved() {
        if (event != nullptr) {
            ::CloseHandle(event);
        }
        if (transfer != nullptr) {
            ::CloseHandle(transfer);
        }
    }
};

bool BaudRateTook(unsigned long asked, unsigned long reported) {
    if (reported == asked) {
        return true;
    }
    // A rate outside the standard ones is run by a Linux serial driver through a custom divisor
    // while its termios speed reads 38400, and that is the rate wine reports for it.
    for (const unsigned long standard : STANDARD_BAUD_RATES) {
        if (asked == standard) {
            return false;
        }
    }
    return reported == 38400;
}

bool Win32ErrorMeansGone(unsigned long error) {
    switch (error) {
    case ERROR_ACCESS_DENIED:        // a USB serial driver's answer once its adapter is pulled
    case ERROR_BAD_COMMAND:          // the same, from other drivers
    case ERROR_NOT_READY:            // a line that has hung up (a pseudo-terminal's under wine)
    case ERROR_GEN_FAILURE:          // "a device attached to the system is not functioning"
    case ERROR_DEV_NOT_EXIST:        // the device is no longer available
    case NO_SUCH_DEVICE:             // the device no longer exists
    case ERROR_DEVICE_NOT_CONNECTED: // the device is not connected
    case ERROR_DEVICE_REMOVED:       // the device has been removed
    case ERROR_OPERATION_ABORTED:    // the driver ended the call as its device went away
    case ERROR_IO_DEVICE:            // an I/O device error
        return true;
    default:
        return false;
    }
}

CSerial::CSerial() = default;

CSerial::~CSerial() {
    Close();
}

bool CSerial::Open(const char* device, int baud, int dataBits, char parity, double stopBits) {
    if (m_IsOpen) {
        return true;
    }
    if (device == nullptr || device[0] == '\0' || baud <= 0) {
        m_LastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    const HANDLE handle =
        ::CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_LastError = static_cast<int>(::GetLastError());
        return false;
    }
    auto fail = [&] {
        m_LastError = static_cast<int>(::GetLastError());
        ::CloseHandle(handle);
        return false;
    };
    if (!::SetupComm(handle, QUEUE_SIZE, QUEUE_SIZE)) {
        return fail();
    }
    if (!::PurgeComm(handle, PURGE_ALL)) {
        return fail();
    }

    auto saved = std::make_unique<Saved>();
    saved->haveTimeouts = ::GetCommTimeouts(handle, &saved->timeouts) != 0;
    // A read returns at once with what has arrived; a write gives up after 5000 ms. A device
    // that refuses time-outs is still used.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = WRITE_TIMEOUT_MS;
    ::SetCommTimeouts(handle, &timeouts);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        return fail();
    }
    saved->settings = dcb;
    dcb.BaudRate = static_cast<DWORD>(baud);
    dcb.ByteSize = static_cast<BYTE>(dataBits >= 5 && dataBits <= 8 ? dataBits : 8);
    dcb.StopBits = stopBits == 2.0 ? TWOSTOPBITS : stopBits == 1.5 ? ONE5STOPBITS : ONESTOPBIT;
    switch (parity) {
    case 'E':
        dcb.Parity = EVENPARITY;
        break;
    case 'O':
        dcb.Parity = ODDPARITY;
        break;
    case 'N':
        dcb.Parity = NOPARITY;
        break;
    case 'M':
        dcb.Parity = MARKPARITY;
        break;
    case 'S':
        dcb.Parity = SPACEPARITY;
        break;
    default:
        break; // the parity the device reported
    }
    // Raw 8-bit transfer, no flow control of any kind, DTR and RTS inactive, and line errors
    // that do not stop transfers. The XON, XOFF, error, end-of-file and event characters stay
    // as the device reported them.
    dcb.fBinary = 1;
    dcb.fParity = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fErrorChar = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = 0;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    if (!::SetCommState(handle, &dcb)) {
        return fail();
    }
    // The settings must have taken: a driver that answers success but keeps another rate or
    // character size would put wrong bytes on the line.
    DCB applied{};
    applied.DCBlength = sizeof applied;
    if (!::GetCommState(handle, &applied)) {
        return fail();
    }
    if (!BaudRateTook(dcb.BaudRate, applied.BaudRate) || applied.ByteSize != dcb.ByteSize ||
        applied.Parity != dcb.Parity || applied.StopBits != dcb.StopBits) {
        ::SetCommState(handle, &saved->settings);
        ::CloseHandle(handle);
        m_LastError = ERROR_INVALID_PARAMETER;
        return false;
    }

    // The events of the wait for bytes and of the transfers; manual-reset, as overlapped I/O
    // wants them.
    saved->event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    saved->transfer = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (saved->event == nullptr || saved->transfer == nullptr || !::SetCommMask(handle, EV_RXCHAR)) {
        m_LastError = static_cast<int>(::GetLastError());
        ::SetCommState(handle, &saved->settings);
        ::CloseHandle(handle);
        return false;
    }

    m_Handle = ::HandleToLong(handle);
    m_IsOpen = true;
    m_Gone = false;
    m_Saved = std::move(saved);
    Purge();
    return true;
}

bool CSerial::Open(const std::string& device, int baud) {
    return Open(device.c_str(), baud, 8, 'N', 1.0);
}

// The event of a comm event wait, made ready to be waited on: a wait is started when none is
// pending, and the event is set at once when bytes already wait (a wait started after they
// came may not report them).
PortWaitHandle CSerial::WaitHandle() const {
    // A device that has gone has nothing more to wait for: its handle would stay signalled.
    if (!m_IsOpen || !m_Saved || m_Gone) {
        return NO_PORT_WAIT;
    }
    const HANDLE handle = AsHandle(m_Handle);
    Saved& watch = *m_Saved;
    if (watch.waitPending && HasOverlappedIoCompleted(&watch.wait)) {
        DWORD ignored = 0;
        ::GetOverlappedResult(handle, &watch.wait, &ignored, FALSE);
        watch.waitPending = false;
    }
    if (!watch.waitPending) {
        ::ResetEvent(watch.event);
        watch.wait = OVERLAPPED{};
        watch.wait.hEvent = watch.event;
        watch.mask = 0;
        if (::WaitCommEvent(handle, &watch.mask, &watch.wait)) {
            ::SetEvent(watch.event); // an event had come already
        } else if (::GetLastError() == ERROR_IO_PENDING) {
            watch.waitPending = true;
        } else {
            ::SetEvent(watch.event); // no wait: the caller finds out by looking at the port
        }
    } else {
        // Still pending: a signal set by hand for bytes that have since been taken is cleared,
        // unless the wait has completed in the meantime.
        ::ResetEvent(watch.event);
        if (HasOverlappedIoCompleted(&watch.wait)) {
            ::SetEvent(watch.event);
        }
    }
    DWORD errors = 0;
    COMSTAT status{};
    if (::ClearCommError(handle, &errors, &status) && status.cbInQue > 0) {
        ::SetEvent(watch.event);
    }
    return reinterpret_cast<PortWaitHandle>(watch.event);
}

void CSerial::NoteFailure(int error) {
    m_LastError = error;
    // The device went away (an adapter pulled, a line hung up) while its handle was open: every
    // later call fails alike, so the exchange ends at once rather than waiting out its time.
    if (Win32ErrorMeansGone(static_cast<unsigned long>(error))) {
        m_Gone = true;
    }
}

bool CSerial::Close() {
    if (!m_IsOpen || AsHandle(m_Handle) == INVALID_HANDLE_VALUE) {
        return true;
    }
    const HANDLE handle = AsHandle(m_Handle);
    if (m_Saved && m_Saved->waitPending) {
        // A pending wait ends when the mask is cleared; its record must not go before it has.
        ::SetCommMask(handle, 0);
        DWORD ignored = 0;
        if (!::GetOverlappedResult(handle, &m_Saved->wait, &ignored, TRUE)) {
            ::CancelIo(handle);
        }
        m_Saved->waitPending = false;
    }
    if (m_Saved) {
        // What has not gone out belongs to an operation that has ended; discarding it keeps the
        // restored settings from holding the close until it drains.
        ::PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
        ::SetCommState(handle, &m_Saved->settings);
        if (m_Saved->haveTimeouts) {
            ::SetCommTimeouts(handle, &m_Saved->timeouts);
        }
    }
    ::CloseHandle(handle);
    m_Handle = -1;
    m_IsOpen = false;
    m_Gone = false;
    m_Saved.reset();
    return true;
}

bool CSerial::Write(const std::uint8_t* bytes, int n) {
    if (!m_IsOpen || AsHandle(m_Handle) == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (n <= 0) {
        return n == 0;
    }
    // One call, completed before it returns; the write time-out ends it after 5000 ms with
    // fewer bytes written.
    DWORD written = 0;
    const HANDLE handle = AsHandle(m_Handle);
    const bool done = m_Saved->Complete(
        handle, ::WriteFile(handle, bytes, static_cast<DWORD>(n), nullptr, m_Saved->Transfer()), written);
    m_BytesWritten += written;
    if (!done) {
        NoteFailure(static_cast<int>(::GetLastError()));
        return false;
    }
    if (written != static_cast<DWORD>(n)) {
        m_LastError = ERROR_TIMEOUT;
        return false;
    }
    return true;
}

int CSerial::BytesWaiting() {
    if (!m_IsOpen || AsHandle(m_Handle) == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // The status record gives the input queue's count; the call also clears any line error,
    // which would otherwise hold up further transfers on some drivers.
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(AsHandle(m_Handle), &errors, &status)) {
        NoteFailure(static_cast<int>(::GetLastError()));
        return 0;
    }
    return status.cbInQue > static_cast<DWORD>(INT32_MAX) ? INT32_MAX : static_cast<int>(status.cbInQue);
}

int CSerial::Read(std::uint8_t* buffer, int n) {
    if (!m_IsOpen || AsHandle(m_Handle) == INVALID_HANDLE_VALUE || n <= 0) {
        return 0;
    }
    const int waiting = BytesWaiting();
    if (waiting == 0) {
        return 0;
    }
    const DWORD wanted = static_cast<DWORD>(waiting < n ? waiting : n);
    DWORD got = 0;
    const HANDLE handle = AsHandle(m_Handle);
    if (!m_Saved->Complete(handle, ::ReadFile(handle, buffer, wanted, nullptr, m_Saved->Transfer()), got)) {
        NoteFailure(static_cast<int>(::GetLastError()));
        return 0;
    }
    m_BytesRead += got;
    return static_cast<int>(got);
}

bool CSerial::Purge() {
    if (!m_IsOpen || AsHandle(m_Handle) == INVALID_HANDLE_VALUE) {
        return false;
    }
    return ::PurgeComm(AsHandle(m_Handle), PURGE_ALL) != 0;
}
