// The blocks that Write sends and Verify compares: blocks of the working file with capacity 192,
// where a block longer than 192 (a single record of more than 192 bytes) is handed out as
// consecutive pieces of at most 192.
#pragma once

#include <cstdint>

#include "HexRecord.h"
#include "Protocol.h" // TRANSFER_BLOCK_SIZE: what one request carries

class HexFile;

struct TransferBlock {
    std::uint32_t address = 0;
    int length = 0;
    std::uint8_t bytes[BlockAreaSize(TRANSFER_BLOCK_SIZE)] = {};
};

class TransferBlockReader {
public:
    enum Result { BLOCK, END, INVALID };
    // The next block; first = true rewinds to block 0. INVALID: a line of the working copy
    // cannot be read (HexFile::ErrorLine names it).
    Result Next(HexFile& file, bool first, TransferBlock& block);

private:
    std::uint8_t m_Area[BlockAreaSize(TRANSFER_BLOCK_SIZE)] = {};
    std::uint32_t m_Address = 0;
    int m_Length = 0;
    int m_Offset = 0; // bytes of m_Area already handed out
};
