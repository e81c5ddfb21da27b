// A remote serial port over telnet's COM-PORT option (RFC 2217), named "rfc2217://HOST:PORT": a
// TCP stream to a serial-over-network server that also carries the line settings, so the board's
// line runs at the rate asked for. The frames travel as telnet data (an 0xFF byte doubled).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Port.h"
#include "PortNames.h"
#include "TcpPort.h"

// The telnet option that carries a serial port's settings, and its commands, client to server
// (the server answers each with the command plus 100).
constexpr std::uint8_t COM_PORT_OPTION = 44;
constexpr std::uint8_t COM_PORT_SET_BAUDRATE = 1;
constexpr std::uint8_t COM_PORT_SET_DATASIZE = 2;
constexpr std::uint8_t COM_PORT_SET_PARITY = 3;
constexpr std::uint8_t COM_PORT_SET_STOPSIZE = 4;
constexpr std::uint8_t COM_PORT_SET_CONTROL = 5;
constexpr std::uint8_t COM_PORT_PURGE_DATA = 12;
constexpr std::uint8_t COM_PORT_ANSWER_OFFSET = 100;
// The values this port sends: no parity, one stop bit, no flow control; the purges.
constexpr std::uint8_t COM_PORT_PARITY_NONE = 1;
constexpr std::uint8_t COM_PORT_STOPSIZE_ONE = 1;
constexpr std::uint8_t COM_PORT_CONTROL_NO_FLOW = 1;
constexpr std::uint8_t COM_PORT_PURGE_TO_BOARD = 2; // what the server has not yet sent to the board
constexpr std::uint8_t COM_PORT_PURGE_BOTH = 3;

// How long the server may take to agree to the option and to answer the line settings.
constexpr int RFC2217_ANSWER_WAIT_MS = 5000;

struct telnet_t; // libtelnet's state of one connection

class Rfc2217Port : public Port {
public:
    Rfc2217Port();
    ~Rfc2217Port() override;
    Rfc2217Port(const Rfc2217Port&) = delete;
    Rfc2217Port& operator=(const Rfc2217Port&) = delete;

    // Connects as the TCP port does (within PORT_WRITE_TIMEOUT_MS, Nagle's delay off,
    // acknowledgements at once, the stop check asked while it waits), then has the server take
    // the COM-PORT option and the line settings (baud, 8 data bits, no parity, one stop bit, no
    // flow control), each answer checked, and purge both ways, within RFC2217_ANSWER_WAIT_MS.
    // The bytes that were under way before the purge are passed over. Modem lines are left
    // alone: the board needs none, and a server in front of a pseudo-terminal answers no request
    // about them. Fails with PORT_ERROR_COM_PORT_REFUSED, PORT_ERROR_RATE_REFUSED or
    // PORT_ERROR_LINE_REFUSED when the server will not, and PORT_ERROR_UNSUPPORTED in a build
    // without the telnet library.
    bool Open(const std::string& name, int baud) override;
    // Asks the server to drop what it has not yet sent to the board, as a serial port's close
    // discards its output, and ends the connection.
    bool Close() override;
    bool IsOpen() const override { return m_Open; }
    bool Gone() const override { return m_Open && (m_Tcp.Gone() || m_Broken); }
    void SetStopCheck(std::function<bool()> stop) override;
    // The bytes as one telnet write (each 0xFF doubled); all n or false, as the TCP port.
    bool Write(const std::uint8_t* bytes, int n) override;
    // The board's bytes among what has come: telnet commands and the server's notices are taken
    // out. Bytes left over by a read shorter than what came are not signalled on the wait
    // handle; the link reads what is waiting whole.
    int BytesWaiting() override;
    int Read(std::uint8_t* buffer, int n) override;
    PortWaitHandle WaitHandle() const override { return m_Open ? m_Tcp.WaitHandle() : NO_PORT_WAIT; }
    PortKind Kind() const override { return PortKind::Network; }
    bool SetsLineRate() const override { return true; }
    int LastError() const override { return m_LastError; }
    // The board's bytes, as they crossed its line, without the telnet doubling.
    std::uint64_t BytesWritten() const override { return m_BytesWritten; }
    std::uint64_t BytesRead() const override { return m_BytesRead; }

private:
    friend struct Rfc2217Events; // the telnet layer's event handler
    // The answers awaited while opening, -1 until each has come.
    struct Answers {
        int comPort = -1; // 1 agreed, 0 refused
        long long baud = -1;
        int dataSize = -1;
        int parity = -1;
        int stopSize = -1;
        int control = -1; // not every server answers it; checked when it comes
        int purge = -1;
    };

    enum class Wait { Done, TimedOut, Failed };

    // Ends a failed opening with the error; answers false.
    bool Fail(int error);
    // Sends what the telnet layer has queued; false when the stream did not take it.
    bool Flush();
    // Takes in at most limit raw bytes of what has come, without waiting.
    void Pump(int limit);
    // Takes in what comes until done() answers true or deadlineMs passes; Failed (the error
    // kept) when the stop check, the stream's end or a broken telnet stream comes first.
    Wait WaitUntil(const std::function<bool()>& done, std::int64_t deadlineMs);
    void SendComPort(std::uint8_t command, const std::uint8_t* value, std::size_t size);
    std::size_t Unread() const { return m_Data.size() - m_DataFirst; }

    TcpPort m_Tcp;
    telnet_t* m_Telnet = nullptr; // owned; freed at close
    std::function<bool()> m_Stop;
    bool m_Open = false;
    bool m_Opening = false;  // the server's refusal of the option is looked for meanwhile
    bool m_PassOver = false; // the board's bytes from before the purge are passed over
    bool m_Broken = false;   // the server broke the telnet protocol: nothing more can be trusted
    int m_RefusalScan = 0;   // where the look for the refusal stands in the raw bytes
    Answers m_Answers;
    std::vector<char> m_Out;          // telnet bytes to send
    std::vector<std::uint8_t> m_Data; // the board's bytes taken in, not yet read
    std::size_t m_DataFirst = 0;      // where the unread ones begin
    int m_LastError = 0;
    std::uint64_t m_BytesWritten = 0;
    std::uint64_t m_BytesRead = 0;
};
