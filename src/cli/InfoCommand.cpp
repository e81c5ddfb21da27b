/*
 * Loads an image file and prints its byte count, CRC-32 and transfer blocks on stdout, with load
 * errors and warnings on stderr. The blocks are walked only after the load and the summary have
 * succeeded, and a failure at any step returns 1. The print helpers take the path to name
 * separately, so a caller can load a copy and still name the user's file.
 */
#include "InfoCommand.h"

#include <cstdio>

#include "HexFile.h"
#include "HexImage.h"

void PrintLoadError(const HexFile& file, const char* path) {
    const std::string reason = file.OpenFailureReason();
    if (reason.empty()) {
        std::fprintf(stderr, "Could not open file.\n");
    } else {
        std::fprintf(stderr, "Could not open file.\n%s: %s\n", path, reason.c_str());
    }
}

void PrintLoadWarnings(const std::vector<std::string>& warnings) {
    for (const std::string& warning : warnings) {
        std::fprintf(stderr, "%s\n", warning.c_str());
    }
}

int RunInfoCommand(const char* path) {
    HexFile file;
    if (!file.Open(path, FILE_READ)) {
        PrintLoadError(file, path);
        return 1;
    }
    PrintLoadWarnings(file.LoadWarnings());
    // The load took the count and, for records in ascending order, the CRC in its one pass over
    // the file; only the blocks read the working copy again, as Write would.
    HexImageSummary summary;
    if (!SummariseImage(file, summary)) {
        std::fprintf(stderr, "Invalid record at line %ld.\n", file.ErrorLine());
        return 1;
    }
    std::printf("bytes: %u\n", file.ByteCount());
    std::printf("crc32: %08X\n", summary.crc32);
    TransferBlockReader reader;
    TransferBlock block;
    bool first = true;
    for (;;) {
        const TransferBlockReader::Result result = reader.Next(file, first, block);
        first = false;
        if (result == TransferBlockReader::END) {
            break;
        }
        if (result == TransferBlockReader::INVALID) {
            // Flushes the block lines already printed, so that they come before the error where
            // both streams share a terminal.
            std::fflush(stdout);
            std::fprintf(stderr, "Invalid record at line %ld.\n", file.ErrorLine());
            return 1;
        }
        std::printf("block: %07x %d\n", block.address, block.length);
    }
    // Buffered output may fail only at this flush, for example on a full disk, and that too
    // returns 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
