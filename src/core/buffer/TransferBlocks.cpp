/*
 * Cuts the blocks read from a HexFile into pieces that fit one transfer; the current block stays
 * in m_Area until m_Offset reaches its end.
 */
#include "TransferBlocks.h"

#include <algorithm>
#include <cstring>

#include "HexFile.h"

TransferBlockReader::Result TransferBlockReader::Next(HexFile& file, bool first, TransferBlock& block) {
    if (first || m_Offset >= m_Length) {
        int length = TRANSFER_BLOCK_SIZE;
        const bool read = first ? file.ReadBlockNumber(0, m_Address, m_Area, length)
                                : file.ReadBlock(m_Address, m_Area, length);
        // Cleared before the outcome is checked, so that after a failure the next call reads
        // again.
        m_Offset = 0;
        m_Length = 0;
        if (!read) {
            return file.LastReadInvalid() ? INVALID : END;
        }
        if (length == 0) {
            return END; // no data after the last block
        }
        m_Length = length;
    }
    // A record longer than the transfer size is handed out as consecutive pieces.
    const int piece = std::min(TRANSFER_BLOCK_SIZE, m_Length - m_Offset);
    // A 250-byte record at 0x1000 gives 192 bytes at 0x1000, then 58 at 0x10C0.
    block.address = m_Address + static_cast<std::uint32_t>(m_Offset);
    block.length = piece;
    std::memset(block.bytes, 0xFF, sizeof block.bytes);
    std::memcpy(block.bytes, m_Area + m_Offset, static_cast<std::size_t>(piece));
    m_Offset += piece;
    return BLOCK;
}
