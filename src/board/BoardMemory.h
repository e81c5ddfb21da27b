// The simulated board's memories: primary 0x000000..0x1FFFFF and secondary 0x020000..0x1FFFFF,
// both flash (a write can only clear bits, new = old & data, and only an erase sets them back),
// and the boot RAM 0x400..0x7FF, which takes the bytes as given. All three start erased, 0xFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class BoardMemory { Primary, Secondary, BootRam };

// Address ranges of the memories, end exclusive.
constexpr std::uint32_t BOARD_PRIMARY_BASE = 0x000000;
constexpr std::uint32_t BOARD_PRIMARY_END = 0x200000;
constexpr std::uint32_t BOARD_SECONDARY_BASE = 0x020000;
constexpr std::uint32_t BOARD_SECONDARY_END = 0x200000;
constexpr std::uint32_t BOARD_BOOT_RAM_BASE = 0x400;
constexpr std::uint32_t BOARD_BOOT_RAM_END = 0x800;

class BoardMemories {
public:
    BoardMemories();

    static std::uint32_t BaseOf(BoardMemory memory);
    static std::uint32_t EndOf(BoardMemory memory);
    // Whether count bytes from address lie wholly inside the memory.
    static bool Holds(BoardMemory memory, std::uint32_t address, std::uint64_t count);

    // Programs count bytes from address as the memory does (flash clears bits, RAM stores);
    // the range must lie inside the memory (Holds).
    void Program(BoardMemory memory, std::uint32_t address, const std::uint8_t* bytes, std::size_t count);
    void Erase(BoardMemory memory); // back to 0xFF
    void EraseAll();

    // Reads and presets bytes. Addresses outside the memory are ignored (Peek gives 0xFF there).
    // Preset stores the bytes as they are, without the flash rule.
    std::uint8_t Peek(BoardMemory memory, std::uint32_t address) const;
    std::vector<std::uint8_t> Peek(BoardMemory memory, std::uint32_t address, std::size_t count) const;
    void Preset(BoardMemory memory, std::uint32_t address, const std::vector<std::uint8_t>& bytes);

private:
    std::vector<std::uint8_t>& Store(BoardMemory memory);
    const std::vector<std::uint8_t>& Store(BoardMemory memory) const;

    std::vector<std::uint8_t> m_Primary;
    std::vector<std::uint8_t> m_Secondary;
    std::vector<std::uint8_t> m_BootRam;
};
