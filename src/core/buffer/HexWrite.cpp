// The working copy's writer: data records, each under its extended linear address, appended at
// the copy's end, and the end record that ends an image.
#include "HexFile.h"

#include <algorithm>

namespace {

constexpr std::uint64_t ADDRESS_SPACE = 0x100000000ULL;

} // namespace

bool HexFile::PrepareWrite() {
    if (m_FileMode != FILE_WRITE || m_File == nullptr) {
        return false;
    }
    DropCache(); // the window would miss the lines about to be appended
    if (!m_Writing) {
        if (std::fseek(m_File, 0, SEEK_END) != 0) {
            return false;
        }
        m_Writing = true;
    }
    m_LastCallWrote = true;
    return true;
}

bool HexFile::WriteLine(const char* text, int length) {
    if (std::fwrite(text, 1, static_cast<std::size_t>(length), m_File) != static_cast<std::size_t>(length)) {
        return false;
    }
    ++m_LinesWritten;
    m_WriteEnd += length;
    return true;
}

bool HexFile::WriteData(std::uint32_t address, const std::uint8_t* bytes, int count) {
    if (count < 0 || (count > 0 && bytes == nullptr) || !PrepareWrite()) {
        return false;
    }
    if (count == 0) {
        m_EndWritten = WriteLine(HEX_END_LINE, HEX_END_LINE_LENGTH);
        return m_EndWritten;
    }
    m_EndWritten = false;
    if (static_cast<std::uint64_t>(address) + static_cast<std::uint64_t>(count) > ADDRESS_SPACE) {
        return false; // the bytes would run past the 32-bit address space
    }
    char line[HEX_LINE_MAX];
    for (int offset = 0; offset < count; offset += 16) {
        const std::uint32_t a = address + static_cast<std::uint32_t>(offset);
        const auto upper = static_cast<std::uint16_t>(a >> 16);
        if (upper != m_WriteUpper) {
            if (!WriteLine(line, FormatLinearRecord(line, upper))) {
                return false;
            }
            m_WriteUpper = upper;
        }
        const int chunk = std::min(16, count - offset);
        if (!WriteLine(line, FormatDataRecord(line, static_cast<std::uint16_t>(a), bytes + offset, chunk))) {
            return false;
        }
    }
    m_ByteCount += static_cast<std::uint32_t>(count);
    return true;
}

bool HexFile::EndImage() {
    if (m_File == nullptr || m_FileMode != FILE_WRITE || m_EndWritten) {
        return true;
    }
    return WriteData(0, nullptr, 0) && Flush();
}

bool HexFile::Flush() {
    if (m_File == nullptr || m_FileMode != FILE_WRITE) {
        return true;
    }
    return std::fflush(m_File) == 0;
}
