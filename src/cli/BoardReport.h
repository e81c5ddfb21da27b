// The record of a run's boards (--report FILE.json): one JSON object per board, in a JSON
// array, built with nlohmann-json. The file is written whole to a temporary file beside it and
// renamed over it, so that a crash never leaves half a record; "-" writes to standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Board.h"

// What the record says of one board.
struct BoardRecord {
    std::string port;
    AdapterIdentity adapter;
    std::chrono::system_clock::time_point startedAt;
    std::int64_t durationMs = 0;
    bool ok = false;
    std::string resultText;
    std::uint64_t bytesMoved = 0;
    std::string resultsFile; // where its mismatches are, when it recorded any
};

// The record of a board of a run over several, once it has ended.
BoardRecord RecordOf(const Board& board);

// The image the boards were given, as the records name it.
struct ReportImage {
    std::string name;
    std::uint32_t byteCount = 0;
    std::uint32_t crc32 = 0;
};

class BoardReport {
public:
    BoardReport(std::string destination, ReportImage image, std::string operation)
        : m_Destination(std::move(destination)), m_Image(std::move(image)),
          m_Operation(std::move(operation)) {}

    // A board that has ended joins the record.
    void Add(const BoardRecord& board);
    // Writes every record so far; false with the reason on stderr.
    bool Write() const;
    bool Wanted() const { return !m_Destination.empty(); }

    // The JSON text of the records (for the tests of its form).
    std::string Text() const;

private:
    std::string m_Destination;
    ReportImage m_Image;
    std::string m_Operation;
    std::vector<std::string> m_Records; // each a JSON object's text
};

// A time as ISO 8601 in UTC, to the millisecond: "2026-12-25T13:04:26.123Z".
std::string IsoUtcTime(std::chrono::system_clock::time_point time);
