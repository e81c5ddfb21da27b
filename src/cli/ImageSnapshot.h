// The image of a run over several boards, read once: the user's file is copied as it stands
// into a private file of the temporary folder, checked there (its byte count and CRC-32), and
// every board's buffer is loaded from that copy, so that every board gets the same bytes even
// when the file is rewritten while the run loads. The copy is deleted with the object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ImageSnapshot {
public:
    ImageSnapshot() = default;
    ~ImageSnapshot();
    ImageSnapshot(const ImageSnapshot&) = delete;
    ImageSnapshot& operator=(const ImageSnapshot&) = delete;

    // Reads the user's file and checks it; false with the load's error on stderr (naming the
    // user's file, as a load of it would). The load's warnings go to stderr too.
    bool Take(const std::string& userFile);

    // Deletes the copy once every board has loaded it; the figures stay.
    void Drop();

    const std::string& Path() const { return m_Path; } // the copy that the boards load
    const std::string& Name() const { return m_Name; } // the user's file, as given
    std::uint32_t ByteCount() const { return m_ByteCount; }
    std::uint32_t Crc32() const { return m_Crc32; }

private:
    std::string m_Path;
    std::string m_Name;
    std::uint32_t m_ByteCount = 0;
    std::uint32_t m_Crc32 = 0;
};
