// The record of a run's boards, as JSON.
#include "BoardReport.h"

#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "PlatformFiles.h"

std::string IsoUtcTime(std::chrono::system_clock::time_point time) {
    // The count since the epoch is split in two: 1500 ms becomes second 1 and the fraction ".500".
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
#if defined(_WIN32)
    // The two calls take their arguments in opposite order; both fill the caller's utc instead of
    // a shared buffer.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[96];
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

// Call it only after BoardsLoop::End: until then outcome still has its initial Done, which would
// read as ok, and finished is not set.
BoardRecord RecordOf(const Board& board) {
    BoardRecord record;
    record.port = board.port;
    record.adapter = board.adapter;
    record.startedAt = board.startedAt;
    record.durationMs = board.DurationMs();
    record.ok = board.outcome == RunOutcome::Done;
    record.resultText = board.ResultText();
    record.bytesMoved = board.BytesMoved();
    // Otherwise resultsFile stays empty, and BoardReport::Add then leaves the "results_file" key
    // out.
    if (board.programmer.VerifyMismatch()) {
        record.resultsFile = board.resultsPath;
    }
    return record;
}

void BoardReport::Add(const BoardRecord& board) {
    char crc[16];
    // Written as text of eight digits so that leading zeros survive: 0x1A2B becomes "00001A2B".
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(m_Image.crc32));
    // The ordered variant keeps the keys in the order they are added here instead of sorting them.
    nlohmann::ordered_json record;
    record["port"] = board.port;
    record["adapter"] = {{"maker", board.adapter.maker},
                         {"product", board.adapter.product},
                         {"serial_number", board.adapter.serialNumber},
                         {"description", board.adapter.description}};
    record["image"] = {{"name", m_Image.name}, {"bytes", m_Image.byteCount}, {"crc32", crc}};
    record["operation"] = m_Operation;
    record["started"] = IsoUtcTime(board.startedAt);
    record["duration_s"] = static_cast<double>(board.durationMs) / 1000.0;
    record["result"] = board.ok ? "ok" : "failed";
    record["result_text"] = board.resultText;
    record["bytes_moved"] = board.bytesMoved;
    if (!board.resultsFile.empty()) {
        record["results_file"] = board.resultsFile;
    }
    // A text the board or the system gave that is no valid UTF-8 is kept, its bad bytes
    // replaced, rather than making the whole record fail.
    m_Records.push_back(record.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::string BoardReport::Text() const {
    std::string text = "[";
    for (std::size_t i = 0; i < m_Records.size(); ++i) {
        // The comma goes before every record but the first, so none trails; without records the
        // text is "[]" and a newline.
        text += i == 0 ? "\n" : ",\n";
        text += m_Records[i];
    }
    text += m_Records.empty() ? "]\n" : "\n]\n";
    return text;
}

bool BoardReport::Write() const {
    const std::string text = Text();
    if (m_Destination == "-") {
        const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
        // The flush comes first in the condition so that it runs even after a short write; both
        // must succeed.
        return std::fflush(stdout) == 0 && written;
    }
    std::string temporary;
    std::string reason;
    // Created in the destination's own folder, because a rename cannot cross file systems.
    std::FILE* file =
        platform::CreateUniqueFile(platform::FolderOf(m_Destination), ".tarnwik-report", temporary, reason);
    if (file == nullptr) {
        std::fprintf(stderr, "tarnwik-cli: the report %s cannot be written: %s\n", m_Destination.c_str(),
                     reason.c_str());
        return false;
    }
    // A short write is only remembered here, so that the file is still closed and the temporary
    // removed below.
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The record keeps the permissions of the one it replaces; a new one is readable by all.
    platform::DestinationFacts facts;
    const bool replaces = platform::ExamineDestination(m_Destination.c_str(), facts) && facts.exists;
    // Set before the rename, so the report never stands under its final name with the temporary's
    // permissions.
    platform::SetMode(temporary, replaces ? facts.mode : 0644);
    // The order matters: the file is synced and closed in any case, and the destination is
    // replaced only if that and the write both succeeded. On failure the temporary is removed.
    if (!platform::SyncAndClose(file) || !written || !platform::ReplaceFile(temporary, m_Destination)) {
        platform::RemoveFile(temporary);
        std::fprintf(stderr, "tarnwik-cli: the report %s could not be written whole; it was left as it was\n",
                     m_Destination.c_str());
        return false;
    }
    return true;
}
