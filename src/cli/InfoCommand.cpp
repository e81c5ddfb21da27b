#include "InfoCommand.h"

#include <cstdio>

#include "HexFile.h"
#include "HexImage.h"

int RunInfoCommand(const char* path) {
    HexFile file;
    if (!file.Open(path, FILE_READ)) {
        std::fprintf(stderr, "%s\n", file.OpenErrorText());
        return 1;
    }
    HexImageSummary summary;
    if (!SummariseImage(file, summary)) {
        std::fprintf(stderr, "Invalid record at line %ld.\n", file.ErrorLine());
        return 1;
    }
    std::printf("bytes: %u\n", file.ByteCount());
    std::printf("crc32: %08X\n", summary.crc32);
    // The blocks exactly as Write sends them.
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
            std::fflush(stdout);
            std::fprintf(stderr, "Invalid record at line %ld.\n", file.ErrorLine());
            return 1;
        }
        std::printf("block: %07x %d\n", block.address, block.length);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
