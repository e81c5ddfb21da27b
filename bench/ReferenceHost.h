// The reference host of bench_transfer: the best a stop-and-wait host can do on the line, with
// no ticks at all. It writes each request as one whole frame, waits on the port's descriptor,
// takes in everything that has come, and sends the next request the moment the result is
// decoded. What it achieves is the ceiling beside which the tool's figures are read.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Frame.h"
#include "Port.h"
#include "Protocol.h"

namespace bench {

struct HostFigures {
    bool ok = false;
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    double seconds = 0;
    std::string problem;
};

enum class HostJob { Write, Verify, Read };

class ReferenceHost {
public:
    // image: the bytes from address 0; Read asks until the board has no more data.
    ReferenceHost(Port& port, const std::vector<std::uint8_t>& image) : m_Port(port), m_Image(image) {}

    HostFigures Run(HostJob job) {
        HostFigures figures;
        const std::uint64_t sentBefore = m_Port.BytesWritten();
        const std::uint64_t receivedBefore = m_Port.BytesRead();
        const auto start = Clock::now();
        figures.ok = job == HostJob::Read ? ReadAll(figures) : Blocks(job, figures);
        figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        figures.sent = m_Port.BytesWritten() - sentBefore;
        figures.received = m_Port.BytesRead() - receivedBefore;
        return figures;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int BLOCK = 192;

    bool Blocks(HostJob job, HostFigures& figures) {
        for (std::size_t at = 0; at < m_Image.size(); at += BLOCK) {
            const int n = static_cast<int>(std::min<std::size_t>(BLOCK, m_Image.size() - at));
            std::uint8_t payload[WRITE_REQUEST_DATA + BLOCK] = {};
            PutWireAddress(payload, static_cast<std::uint32_t>(at));
            int length = READ_REQUEST_LENGTH;
            std::uint8_t code = BOARD_READ_PRIMARY;
            if (job == HostJob::Write) {
                code = BOARD_WRITE_PRIMARY;
                payload[WRITE_REQUEST_FLAG] = 0;
                payload[WRITE_REQUEST_COUNT] = static_cast<std::uint8_t>(n);
                std::memcpy(payload + WRITE_REQUEST_DATA, m_Image.data() + at, static_cast<std::size_t>(n));
                length = WRITE_REQUEST_DATA + n;
            } else {
                payload[READ_REQUEST_COUNT] = static_cast<std::uint8_t>(n);
            }
            ReceivedFrame result;
            if (!Transact(code, payload, length, result, figures)) {
                return false;
            }
            if (job == HostJob::Verify && (result.data[READ_RESULT_COUNT] != n ||
                                           std::memcmp(result.data + READ_RESULT_DATA, m_Image.data() + at,
                                                       static_cast<std::size_t>(n)) != 0)) {
                figures.problem = "verify: the board's bytes differ";
                return false;
            }
        }
        return true;
    }

    bool ReadAll(HostFigures& figures) {
        std::uint32_t address = 0;
        for (;;) {
            std::uint8_t payload[READ_REQUEST_LENGTH] = {};
            PutWireAddress(payload, address);
            payload[READ_REQUEST_COUNT] = BLOCK;
            ReceivedFrame result;
            if (!Transact(BOARD_READ_PRIMARY, payload, READ_REQUEST_LENGTH, result, figures)) {
                return false;
            }
            const int n = result.data[READ_RESULT_COUNT];
            if (n == 0) {
                return true;
            }
            address += static_cast<std::uint32_t>(n);
        }
    }

    // One request; true once its acknowledgement and then a result of its code have come.
    bool Transact(std::uint8_t code, const std::uint8_t* payload, int length, ReceivedFrame& result,
                  HostFigures& figures) {
        if (!SendFrame(m_Port, code, payload, length)) {
            figures.problem = "the request could not be written";
            return false;
        }
        bool acknowledged = false;
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            ReceivedFrame frame;
            while (TakeCompletedFrame(m_Decoder, frame)) {
                if (!acknowledged) {
                    acknowledged = frame.command == BOARD_ACK && frame.length >= 1 && frame.data[0] == code;
                    continue;
                }
                if (frame.command == code) {
                    result = frame;
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                figures.problem = "no answer within 5 s";
                return false;
            }
            if (WaitOnPort(m_Port.WaitHandle(), left.count())) {
                TakeInBytes(m_Port, m_Decoder, 0, 0x7FFFFFFF);
            }
        }
    }

    Port& m_Port;
    const std::vector<std::uint8_t>& m_Image;
    FrameDecoder m_Decoder;
};

} // namespace bench
