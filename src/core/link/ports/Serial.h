// The serial port to the board: open with line settings, close, write, count waiting bytes,
// read without waiting, purge; one implementation of the port interface. Platform-neutral
// declaration; SerialPosix.cpp implements it on termios, SerialWin32.cpp on the Win32
// communications API, and the build takes one of them. Nothing else in the project includes
// the platform's terminal or Windows headers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Port.h"
#include "PortNames.h" // the port table and the device a COMn opens

class CSerial : public Port {
public:
    CSerial();
    ~CSerial() override;
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Opens the device exclusively and configures it. Answers true at once when already open.
    // data bits outside 5..8 give 8; parity 'E','O','N','M','S' (other letters keep the device's);
    // stop bits 2.0 and 1.5 give two stop bits where the device has no 1.5, anything else one.
    bool Open(const char* device, int baud, int dataBits, char parity, double stopBits);
    // The port interface's open: 8 data bits, no parity, one stop bit.
    bool Open(const std::string& device, int baud) override;
    bool Close() override;                                 // always true; no effect when closed
    bool Write(const std::uint8_t* bytes, int n) override; // all n bytes within 5000 ms, or false
    int BytesWaiting() override;                           // 0 when closed, on failure, or after a hang-up
    int Read(std::uint8_t* buffer, int n) override;        // never waits; bytes taken, 0..n
    bool Purge();                                          // discards both queues

    bool IsOpen() const override { return m_IsOpen; }
    bool Gone() const override { return m_IsOpen && m_Gone; }
    // The descriptor while open (POSIX); on Windows the event of a comm event wait for bytes,
    // started by this call when none is pending.
    PortWaitHandle WaitHandle() const override;
    PortKind Kind() const override { return PortKind::Serial; }
    // errno of the last failure (GetLastError() on Windows), so a caller can say what the
    // system said.
    int LastError() const override { return m_LastError; }
    std::uint64_t BytesWritten() const override { return m_BytesWritten; }
    std::uint64_t BytesRead() const override { return m_BytesRead; }
    // The operating system's handle of the open device, -1 when closed: for tests that look at
    // the line settings the device was given.
    int NativeHandle() const { return m_Handle; }

private:
    struct Saved; // the line settings found at open, restored at close
    // Keeps the error; an error that means the device has gone marks it so.
    void NoteFailure(int error);

    // A descriptor; on Windows a HANDLE, whose low 32 bits are all it has.
    int m_Handle = -1;
    bool m_IsOpen = false;
    bool m_Gone = false;
    int m_LastError = 0;
    std::uint64_t m_BytesWritten = 0;
    std::uint64_t m_BytesRead = 0;
    std::unique_ptr<Saved> m_Saved;
};

#ifdef _WIN32
// Whether the line runs at the rate asked for, by the rate the driver reports once it has taken
// the settings: the same rate, or 38400 for a rate outside the standard ones, which a Linux
// serial driver runs through a custom divisor and wine then reports as 38400.
bool BaudRateTook(unsigned long asked, unsigned long reported);
// Whether a call on an open port that failed with this system error means that the device has
// gone (a USB adapter pulled, the line hung up), so that the port reports Gone(); a time-out,
// a line error or a refused setting does not.
bool Win32ErrorMeansGone(unsigned long error);
#endif
