// The serial port to the board: open with line settings, close, write, count waiting bytes,
// read without waiting, purge. Platform-neutral declaration; SerialPosix.cpp implements it
// on termios, SerialWin32.cpp on the Win32 communications API, and the build takes one of
// them. Nothing else in the project includes the platform's terminal or Windows headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CSerial {
public:
    CSerial();
    ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Opens the device exclusively and configures it. Answers true at once when already open.
    // data bits outside 5..8 give 8; parity 'E','O','N','M','S' (other letters keep the device's);
    // stop bits 2.0 and 1.5 give two stop bits where the device has no 1.5, anything else one.
    bool Open(const char* device, int baud, int dataBits, char parity, double stopBits);
    bool Close();                                 // always true; no effect when closed
    bool Write(const std::uint8_t* bytes, int n); // true only when all n bytes went out within 5000 ms
    int BytesWaiting();                           // 0 when closed, on failure, or after a hang-up
    int Read(std::uint8_t* buffer, int n);        // never waits; bytes taken, 0..n
    bool Purge();                                 // discards both queues

    bool IsOpen() const { return m_IsOpen; }
    // errno of the last failure (GetLastError() on Windows), so a caller can say what the
    // system said.
    int LastError() const { return m_LastError; }
    // Bytes moved over the object's life, and the descriptor: for test harnesses that wait
    // until what one side wrote has reached the other side of a pseudo-terminal.
    std::uint64_t BytesWritten() const { return m_BytesWritten; }
    std::uint64_t BytesRead() const { return m_BytesRead; }
    int NativeHandle() const { return m_Handle; }

private:
    struct Saved; // the line settings found at open, restored at close
    // A descriptor; on Windows a HANDLE, whose low 32 bits are all it has.
    int m_Handle = -1;
    bool m_IsOpen = false;
    int m_LastError = 0;
    std::uint64_t m_BytesWritten = 0;
    std::uint64_t m_BytesRead = 0;
    std::unique_ptr<Saved> m_Saved;
};

// The port table of the selector, in order. Its position is the port index.
constexpr int PORT_COUNT = 6;
extern const char* const PORT_TABLE[PORT_COUNT];

// Maps a port name to the device to open: "COM1".."COM6" to $TARNWIK_COM1..6 when set, else
// /dev/ttyS0../dev/ttyS5; any other name (a device path) is used as it is. On Windows "COMn"
// (any n, in any letter case) is $TARNWIK_COMn when set, else \\.\COMn, the form in which
// COM10 and above open too.
std::string PortDeviceName(const std::string& portName);
