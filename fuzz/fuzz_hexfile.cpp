// Feeds arbitrary bytes to the Intel HEX record codec and the record walker, in memory, and then
// as a file to the hex working file: the walk in memory and the load must agree on whether the
// file is valid and on its byte count, and so must the load in pieces of any size; a file that
// loads must hand out blocks of 1 to 192 bytes covering its byte count, fill the grid to its
// end, and survive a save and a reload with the same byte count and CRC. Any broken promise
// stops the fuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include "DataGrid.h"
#include "HexFile.h"
#include "HexImage.h"
#include "HexRecord.h"
#include "HexWalker.h"
#include "ImageScan.h"
#include "TextCopy.h"

namespace {

std::string MakeScratch(const char* suffix) {
    const char* folder = std::getenv("TMPDIR");
    std::string name =
        std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") + "/fuzz-hex-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        std::abort();
    }
    close(fd);
    const std::string named = name + suffix;
    std::rename(name.c_str(), named.c_str());
    return named;
}

std::string g_Input;
std::string g_Saved;

void RemoveScratch() {
    unlink(g_Input.c_str());
    unlink(g_Saved.c_str());
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Gives every line of colon and hexadecimal digits its right checksum, so that the fuzzer
// reaches the files that load instead of stopping at the checksum test.
void RepairChecksums(std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t stop = start;
        if (stop < end && text[stop] == ':') {
            ++stop;
            while (stop + 1 < end && DigitValue(text[stop]) >= 0 && DigitValue(text[stop + 1]) >= 0) {
                stop += 2;
            }
            const std::size_t pairs = (stop - start - 1) / 2;
            if (pairs >= 5) {
                unsigned sum = 0;
                for (std::size_t i = 0; i + 1 < pairs; ++i) {
                    sum += DigitValue(text[start + 1 + 2 * i]) * 16 + DigitValue(text[start + 2 + 2 * i]);
                }
                const unsigned checksum = (0x100 - (sum & 0xFF)) & 0xFF;
                text[stop - 2] = digits[checksum >> 4];
                text[stop - 1] = digits[checksum & 0xF];
            }
        }
        start = end + 1;
    }
}

void Require(bool promise) {
    if (!promise) {
        __builtin_trap();
    }
}

// The image walked in memory, as the load walks it: the text converted, split at LF, every line
// through the walker. False at the first invalid line; count is then unspecified. Overlaps are
// checked here by holding every byte (the inputs are small).
bool WalkInMemory(const std::string& content, std::uint64_t& count) {
    std::string text(2 * content.size() + 2, '\0');
    TextConverter converter;
    bool ended = false;
    std::size_t at = 0;
    std::size_t put = converter.Convert(content.data(), content.size(), text.data(), ended, at);
    put += converter.Finish(text.data() + put);
    text.resize(put);
    std::map<std::uint64_t, std::uint8_t> bytes;
    HexCursor cursor;
    HexRecord record;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t stop = text.find('\n', start);
        const std::size_t end = stop == std::string::npos ? text.size() : stop;
        std::uint32_t address = 0;
        const HexStep step = WalkLine(cursor, text.data() + start, static_cast<int>(end - start),
                                      static_cast<long>(end + 1), record, address);
        if (step == HexStep::INVALID) {
            return false;
        }
        if (step == HexStep::DATA) {
            for (int i = 0; i < record.length; ++i) {
                const auto [held, added] =
                    bytes.emplace(static_cast<std::uint64_t>(address) + i, record.data[i]);
                if (!added && held->second != record.data[i]) {
                    return false;
                }
            }
        }
        start = end + 1;
    }
    count = bytes.size();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_Input.empty()) {
        g_Input = MakeScratch(".hex");
        g_Saved = MakeScratch(".saved.hex");
        std::atexit(RemoveScratch);
    }
    const std::string& input = g_Input;
    const std::string& saved = g_Saved;

    // The bytes as one line for the parser alone.
    std::string line(reinterpret_cast<const char*>(data), size < 600 ? size : 600);
    HexRecord record;
    const bool parsed = ParseHexRecord(line.data(), static_cast<int>(line.size()), record);
    if (parsed) {
        // What follows a checksum is not read: a comment after it changes nothing.
        HexRecord commented;
        const std::string withComment = line + " ; comment";
        Require(ParseHexRecord(withComment.data(), static_cast<int>(withComment.size()), commented) &&
                commented.type == record.type && commented.length == record.length &&
                commented.address == record.address && commented.extendedAddress == record.extendedAddress &&
                std::equal(record.data, record.data + record.length, commented.data));
    }
    if (parsed && record.type == HEX_DATA) {
        // What the codec reads, it writes back as a record that reads the same.
        char written[HEX_LINE_MAX];
        HexRecord again;
        const int length = FormatDataRecord(written, record.address, record.data, record.length);
        Require(ParseHexRecord(written, length, again) && again.length == record.length &&
                again.address == record.address &&
                std::equal(record.data, record.data + record.length, again.data));
    }

    std::FILE* out = std::fopen(input.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::string content(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1) == 0) {
        RepairChecksums(content);
    }
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);

    std::uint64_t walkedCount = 0;
    // Lines longer than the working copy's reading window are refused by the load alone.
    const bool walked = WalkInMemory(content, walkedCount);
    const bool longLine = content.size() >= 64 * 1024;
    HexFile file;
    const bool opened = file.Open(input.c_str(), FILE_READ);
    // The same load in pieces of a size the input picks: the same verdict, count and text.
    {
        HexFile pieces;
        Require(pieces.BeginLoad(input.c_str()));
        const std::size_t piece = 1 + (size > 1 ? data[1] % 97 : 0);
        HexFile::LoadStep step = HexFile::LoadStep::BUSY;
        while (step == HexFile::LoadStep::BUSY) {
            step = pieces.ContinueLoad(piece);
        }
        Require((step == HexFile::LoadStep::DONE) == opened);
        Require(pieces.ByteCount() == file.ByteCount());
        Require(std::string(pieces.OpenErrorText()) == file.OpenErrorText());
        Require(pieces.OpenFailureReason() == file.OpenFailureReason());
    }
    if (!opened) {
        Require(file.FileOpen() == 0 && file.OpenErrorText()[0] != '\0');
        Require(!walked || longLine);
        return 0;
    }
    Require(walked && walkedCount == file.ByteCount());
    TransferBlockReader reader;
    TransferBlock block;
    std::uint64_t handedOut = 0;
    TransferBlockReader::Result result;
    for (bool first = true; (result = reader.Next(file, first, block)) == TransferBlockReader::BLOCK;
         first = false) {
        Require(block.length >= 1 && block.length <= TRANSFER_BLOCK_SIZE);
        handedOut += static_cast<std::uint64_t>(block.length);
    }
    Require(result == TransferBlockReader::END);
    Require(handedOut >= file.ByteCount());

    HexImageSummary summary;
    Require(SummariseImage(file, summary));
    Require(summary.byteCount == file.ByteCount());

    DataGrid grid;
    std::uint8_t area[1024];
    std::uint32_t address = 0;
    int length = 512;
    if (file.ReadBlockNumber(0, address, area, length) && length > 0) {
        Require(length <= BlockAreaSize(512));
        grid.ShowBlock(address, length, area);
        grid.SetScrollCursor(file.Tell());
        // Each event reads a block at least, a line or more; a block may add no row (one that
        // repeats bytes of the last row), so the events run until every line has been read.
        const long lines = static_cast<long>(std::count(content.begin(), content.end(), '\n')) + 2;
        for (long event = 0, top = 1; event < lines; ++event, ++top) {
            const int loaded = grid.LoadedRows();
            grid.LoadWhileScrolling(file, top > loaded ? loaded : static_cast<int>(top));
            (void)grid.CellText(grid.LoadedRows(), 17);
        }
        // The index of the whole image gives the rows that scrolling loaded, every cell alike.
        DataGrid indexed;
        length = 512;
        Require(file.ReadBlockNumber(0, address, area, length));
        indexed.ShowBlock(address, length, area);
        indexed.SetScrollCursor(file.Tell());
        indexed.IndexRows(file);
        Require(indexed.ViewRowCount() == grid.LoadedRows() + 1);
        for (int row = grid.LoadedRows(); row >= 1; row -= 1 + row / 50) {
            for (int column = 0; column < DataGrid::COLUMN_COUNT; ++column) {
                Require(indexed.CellText(row, column) == grid.CellText(row, column));
            }
        }
    }

    Require(file.Save(saved.c_str()));
    HexFile again;
    Require(again.Open(saved.c_str(), FILE_READ));
    HexImageSummary savedSummary;
    Require(SummariseImage(again, savedSummary));
    Require(again.ByteCount() == file.ByteCount() && savedSummary.crc32 == summary.crc32);
    return 0;
}
