// The line to the board, whatever carries it: a serial device (CSerial), a raw TCP stream to a
// serial-over-network server (TcpPort, names "socket://HOST:PORT"), or such a server's serial
// port with its line settings (Rfc2217Port, "rfc2217://HOST:PORT"). The frame encoder and
// decoder, the exchange and the scheduler see only this interface; MakePort picks the
// implementation from the port's name.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Protocol.h" // PORT_WRITE_TIMEOUT_MS

// What a front end waits on for bytes to arrive: on POSIX a descriptor to poll for input
// (readable when bytes have come, and also once the line has hung up); on Windows an event
// handle, signalled when bytes have come. NO_PORT_WAIT when the port offers none, or is
// closed: the front end then ticks on its timer alone.
using PortWaitHandle = std::intptr_t;
constexpr PortWaitHandle NO_PORT_WAIT = -1;

enum class PortKind { Serial, Network };

// Failures a port reports beside the system's error numbers (which are positive), for the
// reason texts (PortError.h).
constexpr int PORT_ERROR_RATE_REFUSED = -1;     // the device does not take the baud rate
constexpr int PORT_ERROR_HOST_UNKNOWN = -2;     // a network port's host that has no address
constexpr int PORT_ERROR_HOST_LOOKUP = -3;      // the name service could not be asked about the host
constexpr int PORT_ERROR_NAME = -4;             // a network port's name that is not socket://HOST:PORT
constexpr int PORT_ERROR_STOPPED = -5;          // a stop was asked for while the port was being opened
constexpr int PORT_ERROR_UNSUPPORTED = -6;      // a kind of port this build cannot open
constexpr int PORT_ERROR_COM_PORT_REFUSED = -7; // the server does not take the COM-PORT option
constexpr int PORT_ERROR_LINE_REFUSED = -8;     // the server does not take or answer the line settings

class Port {
public:
    virtual ~Port() = default;

    // Opens the named port for exclusive use: a serial device, or an RFC 2217 server's line, at
    // baud, 8 data bits, no parity, one stop bit and no flow control; a raw network stream
    // ignores the rate. Discards whatever was waiting. Answers true at once, changing nothing,
    // when already open.
    virtual bool Open(const std::string& name, int baud) = 0;
    virtual bool Close() = 0; // always true; no effect when closed
    virtual bool IsOpen() const = 0;
    // True only when all n bytes went out within PORT_WRITE_TIMEOUT_MS; false when closed.
    virtual bool Write(const std::uint8_t* bytes, int n) = 0;
    // Received bytes that a read can take at once; 0 when closed, on failure, after a hang-up.
    virtual int BytesWaiting() = 0;
    // Takes at most n of the bytes already received, never waiting; answers how many.
    virtual int Read(std::uint8_t* buffer, int n) = 0;
    // The one way to wait for bytes (see PortWaitHandle); NO_PORT_WAIT while closed.
    virtual PortWaitHandle WaitHandle() const = 0;
    virtual PortKind Kind() const = 0;
    // Whether the line runs at the rate it was opened with, so that wire times may be counted
    // at it: a serial device's does, and a remote serial port's whose server set it; a raw
    // stream's rate is unknown here.
    virtual bool SetsLineRate() const { return Kind() == PortKind::Serial; }

    // Whether the line has gone for good since it was opened: the device hung up or was
    // pulled, or the network peer ended the stream. Nothing more will come on it, and nothing
    // written reaches the board; reopening it is the way on.
    virtual bool Gone() const { return false; }
    // Asked while an opening waits (a network port's connection): true ends it at once,
    // failing with PORT_ERROR_STOPPED. Ports whose opening never waits keep no check.
    virtual void SetStopCheck(std::function<bool()> stop) { (void)stop; }

    // The system's error number of the last failure, so a caller can say what the system said,
    // or one of the PORT_ERROR_ values above.
    virtual int LastError() const = 0;
    // Bytes moved over the object's life, across closing and reopening: the line's statistics.
    virtual std::uint64_t BytesWritten() const = 0;
    virtual std::uint64_t BytesRead() const = 0;
};

// A closed port of the kind the name asks for (KindOfPortName, PortNames.h).
std::unique_ptr<Port> MakePort(const std::string& name);

// The front ends' wait for bytes between two ticks: until handle is readable, timeoutUs has
// passed or a signal has come; answers whether it is readable. With NO_PORT_WAIT it sleeps out
// the time. PortWaitPosix.cpp and PortWaitWin32.cpp implement it.
bool WaitOnPort(PortWaitHandle handle, std::int64_t timeoutUs);

// The same wait over several ports at once, for a front end that drives several boards from one
// loop: until one of the handles is readable, timeoutUs has passed or a signal has come.
// readable[i] tells of handles[i] (a NO_PORT_WAIT entry is never readable); answers whether any
// is. With no handle to watch it sleeps out the time.
bool WaitOnPorts(const std::vector<PortWaitHandle>& handles, std::int64_t timeoutUs,
                 std::vector<bool>& readable);

// Makes port one of the name's kind: the object is kept (with its statistics) when it is of
// that kind already, else replaced by a new, closed one.
void ChoosePortFor(std::unique_ptr<Port>& port, const std::string& name);
