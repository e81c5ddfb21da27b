// The board's frame encoder and request reader.
#include "BoardFrames.h"

#include <algorithm>

#include "Protocol.h"

namespace {

// Turns a command and its data into escaped wire bytes, and finds such frames again in a stream
// fed in one byte at a time. Both directions work on the fields as plain values: the sum is taken
// before escapes are added on the way out and after they are removed on the way in. The reader is
// a state machine that keeps its progress between calls, so a frame may be split over many of
// them.
constexpr std::size_t FIELDS_AROUND_DATA = 3; // the length, the command and the checksum

// The plain sum of the values, modulo 256.
std::uint8_t SumOf(const std::uint8_t* values, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += values[i];
    }
    return static_cast<std::uint8_t>(sum & 0xFFu);
}

} // namespace

void AppendBoardFrame(std::vector<std::uint8_t>& out, std::uint8_t code, const std::uint8_t* data, int length,
                      std::uint8_t checksumSkew) {
    // A negative length becomes 0 and one above FRAME_MAX_PAYLOAD is cut to it, so the length byte
    // matches the bytes copied from data.
    const auto n = static_cast<std::uint8_t>(std::clamp(length, 0, FRAME_MAX_PAYLOAD));
    std::vector<std::uint8_t> fields{n, code};
    fields.insert(fields.end(), data, data + n);
    // Summed before escaping: for code 6 with the one data byte 04, 1 + 6 + 4 gives 0B, and the
    // wire carries 02 04 02 01 06 04 04 0B 04 03.
    fields.push_back(static_cast<std::uint8_t>(SumOf(fields.data(), fields.size()) + checksumSkew));
    out.insert(out.end(), {FRAME_START, FRAME_ESCAPE, FRAME_START});
    for (const std::uint8_t value : fields) {
        if (value == FRAME_ESCAPE) {
            out.push_back(FRAME_ESCAPE);
        }
        out.push_back(value);
    }
    out.insert(out.end(), {FRAME_ESCAPE, FRAME_END});
}

std::int64_t BoardFrameTimeoutMs(int baud) {
    if (baud <= 0) {
        return FRAME_TIMEOUT_FLOOR_MS;
    }
    // The longest frame after its header: 255 data bytes and the three fields around them,
    // each escaped, and the trailer.
    constexpr std::int64_t longest = 2 * (255 + static_cast<std::int64_t>(FIELDS_AROUND_DATA)) + 2;
    // Rounded up to a whole millisecond. At 9600 baud and 10 bits a byte, 518 bytes take 540 ms,
    // which makes 810 ms with the half added.
    const std::int64_t wireMs = (longest * LINE_BITS_PER_BYTE * 1000 + baud - 1) / baud;
    return std::max<std::int64_t>(FRAME_TIMEOUT_FLOOR_MS, wireMs + wireMs / 2);
}

bool BoardFrameReader::Take(std::uint8_t byte, std::int64_t atMs) {
    const bool inFrame = m_Stage == Stage::Fields || m_Stage == Stage::Trailer1 || m_Stage == Stage::Trailer2;
    // The header stages are exempt because m_StartMs is set only by the third header byte.
    if (inFrame && atMs - m_StartMs > m_TimeoutMs) {
        m_Stage = Stage::Hunt; // too slow: what came of it is forgotten, and this byte starts afresh
    }
    switch (m_Stage) {
    case Stage::Hunt:
        m_Stage = byte == FRAME_START ? Stage::Header2 : Stage::Hunt;
        return false;
    case Stage::Header2:
        m_Stage = byte == FRAME_ESCAPE ? Stage::Header3 : Stage::Hunt;
        return false;
    case Stage::Header3:
        if (byte != FRAME_START) {
            m_Stage = Stage::Hunt;
            return false;
        }
        m_Stage = Stage::Fields;
        m_StartMs = atMs;
        m_Escaped = false;
        m_Fields.clear();
        return false;
    case Stage::Fields: {
        if (byte == FRAME_ESCAPE && !m_Escaped) {
            m_Escaped = true;
            return false;
        }
        m_Escaped = false;
        m_Fields.push_back(byte);
        // The length value is the first field in, so the full size is known from the first push
        // on.
        const std::size_t whole = m_Fields[0] + FIELDS_AROUND_DATA;
        if (m_Fields.size() < whole) {
            return false;
        }
        const std::uint8_t sent = m_Fields.back();
        m_Stage = SumOf(m_Fields.data(), whole - 1) == sent ? Stage::Trailer1 : Stage::Hunt;
        return false;
    }
    case Stage::Trailer1:
        m_Stage = byte == FRAME_ESCAPE ? Stage::Trailer2 : Stage::Hunt;
        return false;
    case Stage::Trailer2:
        m_Stage = Stage::Hunt;
        return byte == FRAME_END;
    }
    m_Stage = Stage::Hunt;
    return false;
}

// Needs a completed frame: the length and command are skipped in front and the checksum behind,
// which leaves nothing when n is 0.
std::vector<std::uint8_t> BoardFrameReader::Data() const {
    return {m_Fields.begin() + 2, m_Fields.end() - 1};
}
