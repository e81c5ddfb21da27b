// CSerial on the Win32 communications API: the port opened exclusively (share mode 0) with
// synchronous I/O, 4096-byte queues, reads that return at once with what has arrived, writes
// bounded by 5000 ms, and a DCB for raw 8-bit transfer with no flow control and DTR and RTS
// held inactive. The line settings and time-outs found at open are put back at close.
#include "Serial.h"

#include <cctype>
#include <cstdlib>

#include <windows.h>

const char* const PORT_TABLE[PORT_COUNT] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};

namespace {

constexpr DWORD QUEUE_SIZE = 4096;
constexpr DWORD WRITE_TIMEOUT_MS = 5000;
constexpr DWORD PURGE_ALL = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;

// The number n of a name "COMn" (letters in any case, n from 1 to 255), else 0.
int ComNumber(const std::string& name) {
    if (name.size() < 4 || name.size() > 6) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[static_cast<std::size_t>(i)])) != "COM"[i]) {
            return 0;
        }
    }
    int number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            return 0;
        }
        number = number * 10 + (name[i] - '0');
    }
    return name[3] != '0' && number <= 255 ? number : 0;
}

// A HANDLE is kept in an int: Windows gives kernel handles 32 significant bits, so that 32-bit
// and 64-bit programs can share them.
HANDLE AsHandle(int handle) {
    return ::LongToHandle(handle);
}

} // namespace

std::string PortDeviceName(const std::string& portName) {
    const int number = ComNumber(portName);
    if (number == 0) {
        return portName;
    }
    const std::string variable = "TARNWIK_COM" + std::to_string(number);
    const char* mapped = std::getenv(variable.c_str());
    if (mapped != nullptr && mapped[0] != '\0') {
        return mapped;
    }
    // The device namespace: plain "COM10" would name a file, "\\.\COM10" names the port.
    return "\\\\.\\COM" + std::to_string(number);
}

struct CSerial::Saved {
    DCB settings{};
    COMMTIMEOUTS timeouts{};
    bool haveTimeouts = false;
};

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
    const HANDLE handle = ::CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_WRITE_THROUGH | FILE_ATTRIBUTE_NORMAL, nullptr);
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
    if (applied.BaudRate != dcb.BaudRate || applied.ByteSize != dcb.ByteSize ||
        applied.Parity != dcb.Parity || applied.StopBits != dcb.StopBits) {
        ::SetCommState(handle, &saved->settings);
        ::CloseHandle(handle);
        m_LastError = ERROR_INVALID_PARAMETER;
        return false;
    }

    m_Handle = ::HandleToLong(handle);
    m_IsOpen = true;
    m_Saved = std::move(saved);
    Purge();
    return true;
}

bool CSerial::Open(const std::string& device, int baud) {
    return Open(device.c_str(), baud, 8, 'N', 1.0);
}

// A comm handle is no descriptor that the front ends' poll() or socket notifier can watch: the
// tick runs on its timer alone here.
PortWaitHandle CSerial::WaitHandle() const {
    return NO_PORT_WAIT;
}

bool CSerial::Close() {
    if (!m_IsOpen || AsHandle(m_Handle) == INVALID_HANDLE_VALUE) {
        return true;
    }
    const HANDLE handle = AsHandle(m_Handle);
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
    // One synchronous call; the write time-out ends it after 5000 ms with fewer bytes written.
    DWORD written = 0;
    const BOOL done = ::WriteFile(AsHandle(m_Handle), bytes, static_cast<DWORD>(n), &written, nullptr);
    m_BytesWritten += written;
    if (!done) {
        m_LastError = static_cast<int>(::GetLastError());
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
        m_LastError = static_cast<int>(::GetLastError());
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
    if (!::ReadFile(AsHandle(m_Handle), buffer, wanted, &got, nullptr)) {
        m_LastError = static_cast<int>(::GetLastError());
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
