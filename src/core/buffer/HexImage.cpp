/*
 * Takes the byte count and CRC-32 from the load when it has them, and otherwise rebuilds the image
 * in memory. There each data record goes through AddBytes into a map of runs that are joined
 * wherever they meet. One walk over the map then gives the bytes in ascending order, whatever
 * order the records came in.
 */
#include "HexImage.h"

#include <map>
#include <vector>

namespace {

using Runs = std::map<std::uint32_t, std::vector<std::uint8_t>>; // runs of consecutive bytes by start

// The run holding address, or runs.end().
Runs::iterator RunHolding(Runs& runs, std::uint64_t address) {
    // upper_bound finds the first run starting beyond address, so only the run before it can hold
    // address.
    auto run = runs.upper_bound(static_cast<std::uint32_t>(address));
    if (run == runs.begin()) {
        return runs.end();
    }
    --run;
    return run->first + run->second.size() > address ? run : runs.end();
}

// Adds bytes at address to the runs; addresses already held keep their byte (a loaded image
// repeats only equal values).
void AddBytes(Runs& runs, std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count;) {
        const std::uint64_t a = static_cast<std::uint64_t>(address) + i;
        const auto held = RunHolding(runs, a);
        if (held != runs.end()) {
            // Skips to the end of the held run: with 0x100..0x10F held, a record at 0x108 goes on
            // at i = 8. An i past count ends the loop.
            i = static_cast<std::size_t>(held->first + held->second.size() - address);
            continue;
        }
        // The bytes up to the next run go in one piece.
        const auto next = runs.upper_bound(static_cast<std::uint32_t>(a));
        std::size_t piece = count - i;
        if (next != runs.end() && next->first < a + piece) {
            piece = static_cast<std::size_t>(next->first - a);
        }
        auto before = runs.end();
        if (a > 0) {
            before = RunHolding(runs, a - 1);
        }
        if (before != runs.end()) {
            before->second.insert(before->second.end(), bytes + i, bytes + i + piece);
        } else {
            before = runs.emplace(static_cast<std::uint32_t>(a),
                                  std::vector<std::uint8_t>(bytes + i, bytes + i + piece))
                         .first;
        }
        // A piece that filled a gap now touches the next run; joining them keeps neighbouring runs
        // apart by at least one address.
        const auto following = std::next(before);
        if (following != runs.end() && following->first == before->first + before->second.size()) {
            before->second.insert(before->second.end(), following->second.begin(), following->second.end());
            runs.erase(following);
        }
        i += piece;
    }
}

} // namespace

bool SummariseImage(HexFile& file, HexImageSummary& summary) {
    summary = {};
    if (file.FileOpen() == 0) {
        return false;
    }
    std::uint32_t crc = 0;
    if (file.LoadedCrc(crc)) {
        summary.byteCount = file.ByteCount();
        summary.crc32 = crc;
        return true;
    }
    Runs runs;
    HexCursor cursor;
    HexRecord record;
    std::uint32_t address = 0;
    while (file.ReadDataRecordAt(cursor, address, record)) {
        AddBytes(runs, address, record.data, record.length);
    }
    // The loop ends alike at the image's end and at an invalid line; only this tells them apart.
    if (file.LastReadInvalid()) {
        return false;
    }
    std::uint64_t count = 0;
    for (const auto& [start, bytes] : runs) {
        // crc is still 0 before the first run, as LoadedCrc sets it only on success.
        crc = Crc32(crc, bytes.data(), bytes.size());
        count += bytes.size();
    }
    summary.byteCount = static_cast<std::uint32_t>(count);
    summary.crc32 = crc;
    return true;
}
