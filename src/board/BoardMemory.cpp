// The board's memories: ranges, the flash rule, erase, and the tests' view of them.
#include "BoardMemory.h"

#include <algorithm>

// Holds one byte array for each memory and turns a board address into an offset by subtracting
// that memory's base. Primary and secondary share most of their address range but not their
// storage, so the memory must be named along with the address. Program relies on its caller to
// have asked Holds first, while Peek and Preset check each address themselves.
BoardMemories::BoardMemories()
    : m_Primary(BOARD_PRIMARY_END - BOARD_PRIMARY_BASE, 0xFF),
      m_Secondary(BOARD_SECONDARY_END - BOARD_SECONDARY_BASE, 0xFF),
      m_BootRam(BOARD_BOOT_RAM_END - BOARD_BOOT_RAM_BASE, 0xFF) {}

std::uint32_t BoardMemories::BaseOf(BoardMemory memory) {
    switch (memory) {
    case BoardMemory::Primary:
        return BOARD_PRIMARY_BASE;
    case BoardMemory::Secondary:
        return BOARD_SECONDARY_BASE;
    case BoardMemory::BootRam:
        return BOARD_BOOT_RAM_BASE;
    }
    return 0;
}

std::uint32_t BoardMemories::EndOf(BoardMemory memory) {
    switch (memory) {
    case BoardMemory::Primary:
        return BOARD_PRIMARY_END;
    case BoardMemory::Secondary:
        return BOARD_SECONDARY_END;
    case BoardMemory::BootRam:
        return BOARD_BOOT_RAM_END;
    }
    return 0;
}

bool BoardMemories::Holds(BoardMemory memory, std::uint32_t address, std::uint64_t count) {
    // The sum is made in 64 bits so that an address near the top of the 32-bit range cannot wrap
    // round and seem to fit. The end is exclusive: one byte at 0x7FF fits the boot RAM, two do
    // not.
    return address >= BaseOf(memory) && static_cast<std::uint64_t>(address) + count <= EndOf(memory);
}

void BoardMemories::Program(BoardMemory memory, std::uint32_t address, const std::uint8_t* bytes,
                            std::size_t count) {
    auto& store = Store(memory);
    // An address below the base would wrap to a huge offset here, which is why the range must be
    // checked beforehand.
    const std::size_t offset = address - BaseOf(memory);
    // In flash, 0xF0 programmed with 0x3C becomes 0x30; programming 0xFF changes nothing.
    for (std::size_t i = 0; i < count; ++i) {
        // Flash can only clear bits; the boot RAM takes the bytes as they come.
        store[offset + i] = memory == BoardMemory::BootRam ? bytes[i] : (store[offset + i] & bytes[i]);
    }
}

void BoardMemories::Erase(BoardMemory memory) {
    auto& store = Store(memory);
    std::fill(store.begin(), store.end(), 0xFF);
}

void BoardMemories::EraseAll() {
    Erase(BoardMemory::Primary);
    Erase(BoardMemory::Secondary);
    Erase(BoardMemory::BootRam);
}

std::vector<std::uint8_t>& BoardMemories::Store(BoardMemory memory) {
    switch (memory) {
    case BoardMemory::Secondary:
        return m_Secondary;
    case BoardMemory::BootRam:
        return m_BootRam;
    case BoardMemory::Primary:
        break;
    }
    return m_Primary;
}

const std::vector<std::uint8_t>& BoardMemories::Store(BoardMemory memory) const {
    // Reuses the switch of the other overload, which only picks a member, and hands the result
    // back as const.
    return const_cast<BoardMemories*>(this)->Store(memory);
}

std::uint8_t BoardMemories::Peek(BoardMemory memory, std::uint32_t address) const {
    if (address < BaseOf(memory) || address >= EndOf(memory)) {
        return 0xFF;
    }
    return Store(memory)[address - BaseOf(memory)];
}

std::vector<std::uint8_t> BoardMemories::Peek(BoardMemory memory, std::uint32_t address,
                                              std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Checked byte by byte, so four bytes from 0x7FE of the boot RAM give two stored ones and
        // then two 0xFF.
        bytes[i] = Peek(memory, static_cast<std::uint32_t>(address + i));
    }
    return bytes;
}

void BoardMemories::Preset(BoardMemory memory, std::uint32_t address,
                           const std::vector<std::uint8_t>& bytes) {
    auto& store = Store(memory);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Widened so that a position past the 32-bit range is skipped instead of wrapping to a low
        // address.
        const std::uint64_t at = static_cast<std::uint64_t>(address) + i;
        if (at >= BaseOf(memory) && at < EndOf(memory)) {
            store[at - BaseOf(memory)] = bytes[i];
        }
    }
}
