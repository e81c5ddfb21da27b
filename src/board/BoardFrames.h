// The simulated board's own frame codec, written from the frame rules and kept apart from the
// programmer's on purpose: a fault in either side's escapes, checksum or framing then makes the
// two disagree and fails an exchange end to end, instead of cancelling out. Only the frame's
// bytes and waits come from the protocol table.
//
//   header 02 04 02 | length n | command | n data bytes | checksum | trailer 04 03
//
// The checksum is the plain 8-bit sum of the length, the command and the data, as values. In
// the length, command, data and checksum a 04 goes out as 04 04; a 04 on the wire there takes
// the byte after it as it is. Nothing else is escaped, and the header and trailer never are.
#pragma once

#include <cstdint>
#include <vector>

// Appends the wire bytes of a frame to out. checksumSkew is added to the checksum before it
// goes out: 0 for a right frame, else a frame that a host must drop (the corrupt-checksum fault).
void AppendBoardFrame(std::vector<std::uint8_t>& out, std::uint8_t code, const std::uint8_t* data, int length,
                      std::uint8_t checksumSkew = 0);

// How long a request may take from its third header byte to its last on a line at baud (0: not
// paced): the frame time-out floor, or the longest frame's wire time and half as much again.
std::int64_t BoardFrameTimeoutMs(int baud);

// Takes in the host's bytes one at a time and finds the requests among them. A byte that breaks
// the header or the trailer is used up, not looked at again as a new start; a frame with a wrong
// checksum or one not complete within the time-out of its third header byte is dropped.
class BoardFrameReader {
public:
    explicit BoardFrameReader(std::int64_t timeoutMs) : m_TimeoutMs(timeoutMs) {}
    // A new time-out for the frames that begin from now on (the line's rate changed).
    void SetTimeoutMs(std::int64_t timeoutMs) { m_TimeoutMs = timeoutMs; }

    // Takes one byte that arrived at atMs; true when it ended a valid frame, whose command code
    // and data are then Code() and Data() until the next byte is taken.
    bool Take(std::uint8_t byte, std::int64_t atMs);
    std::uint8_t Code() const { return m_Fields[1]; }
    std::vector<std::uint8_t> Data() const;

private:
    enum class Stage { Hunt, Header2, Header3, Fields, Trailer1, Trailer2 };

    Stage m_Stage = Stage::Hunt;
    std::int64_t m_TimeoutMs;
    std::int64_t m_StartMs = 0;         // when the third header byte came
    bool m_Escaped = false;             // the last byte in the fields was an escape
    std::vector<std::uint8_t> m_Fields; // length, command, data and checksum, as values
};
