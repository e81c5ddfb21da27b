// The working copy: making it, opening and closing it, the texts of a failed load and the
// load's own checks. Its reader is HexRead.cpp, its writer HexWrite.cpp, the load in pieces
// HexLoad.cpp and the save HexSave.cpp.
#include "HexFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "HexLoadState.h"
#include "ImageScan.h"
#include "PlatformFiles.h"

// Creates a new, empty working copy ("~vt" in the temporary folder, for the user alone), open
// for reading and writing, and gives the name it was made under. It is only ever used through
// the stream: it has no name left on POSIX, and goes with its handle on Windows.
std::FILE* HexFile::MakeWorkingFile(char (&name)[HEX_NAME_SIZE], std::string& reason) {
    name[0] = '\0';
    std::string path;
    const std::string folder = platform::TemporaryFolder();
    std::FILE* file = platform::CreateWorkingFile(folder, "~vt", path, reason);
    if (file == nullptr) {
        reason = "The temporary folder " + folder + " cannot be written: " + reason;
        return nullptr;
    }
    if (path.size() >= HEX_NAME_SIZE) {
        std::fclose(file);
        reason = "The temporary folder's name is too long: " + folder;
        return nullptr;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
    return file;
}

HexFile::HexFile() = default;

HexFile::~HexFile() {
    Close();
}

bool HexFile::ParseRecord(const char* line, HexRecord& record) {
    if (line == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(line);
    return ParseHexRecord(line, static_cast<int>(std::min<std::size_t>(length, INT_MAX)), record);
}

bool HexFile::ParseRecord(const char* line, int length, HexRecord& record) {
    return ParseHexRecord(line, length, record);
}

bool HexFile::Open(const char* name, std::uint8_t mode) {
    if (mode != FILE_WRITE) {
        // A whole load in one call: the pieces of a load in steps, one after the other.
        if (!BeginLoad(name)) {
            return false;
        }
        LoadStep step = LoadStep::BUSY;
        while (step == LoadStep::BUSY) {
            step = ContinueLoad(SIZE_MAX);
        }
        return step == LoadStep::DONE;
    }
    Close();
    ResetOpenTexts();
    if (name == nullptr) {
        return false;
    }
    m_File = MakeWorkingFile(m_WorkingName, m_ErrorReason);
    if (m_File == nullptr) {
        return false;
    }
    m_FileMode = FILE_WRITE;
    m_FileOpen = 1;
    m_ByteCount = 0;
    m_OpenError[0] = '\0';
    return true;
}

void HexFile::ResetOpenTexts() {
    m_LastReadInvalid = false;
    m_ErrorLine = 0;
    m_ErrorReason.clear();
    m_Warnings.clear();
    m_CrcKnown = false;
    m_Crc = 0;
    m_NotHex = false;
    std::snprintf(m_OpenError, sizeof m_OpenError, "Could not open file.");
}

std::string HexFile::OpenFailureReason() const {
    if (!m_ErrorReason.empty()) {
        return m_ErrorReason;
    }
    if (m_NotHex) {
        return "not an Intel HEX file";
    }
    if (m_OpenError[0] != '\0' && std::strcmp(m_OpenError, "Could not open file.") != 0) {
        return m_OpenError;
    }
    return {};
}

void HexFile::Refuse(const char* format, long line) {
    std::snprintf(m_OpenError, sizeof m_OpenError, format, line);
    m_ErrorLine = line;
}

// Records that repeat addresses of earlier ones: each must hold the values already there. The
// working copy is walked from its start to the last of them.
bool HexFile::CheckOverlaps(ImageScan& scan) {
    if (!scan.HasPending()) {
        return true;
    }
    if (std::fflush(m_File) != 0) {
        return false;
    }
    DropCache();
    HexCursor cursor;
    HexRecord record;
    std::uint32_t address = 0;
    while (cursor.line < scan.LastPendingLine() && ReadDataRecordAt(cursor, address, record)) {
        scan.CompareEarlier(record, address, cursor.line);
    }
    DropCache();
    // Further lines of the load are appended at the end.
    m_Writing = false;
    if (std::fseek(m_File, 0, SEEK_END) != 0) {
        return false;
    }
    if (scan.Contradiction() != 0) {
        Refuse("Overlapping record at line %ld.", scan.Contradiction());
        return false;
    }
    scan.ClearPending();
    return true;
}

bool HexFile::LoadedCrc(std::uint32_t& crc) const {
    if (m_FileOpen == 0 || m_FileMode != FILE_READ || !m_CrcKnown) {
        return false;
    }
    crc = m_Crc;
    return true;
}

bool HexFile::Close() {
    m_Load.reset(); // a load under way is given up
    // Closing the working copy is what deletes it: it has no name of its own any more.
    if (m_File != nullptr) {
        std::fclose(m_File);
        m_File = nullptr;
    }
    m_WorkingName[0] = '\0';
    m_FileMode = 0;
    m_FileOpen = 0;
    m_ByteCount = 0;
    m_Position = {};
    m_Writing = false;
    m_LastCallWrote = false;
    m_WriteUpper = 0;
    m_LinesWritten = 0;
    m_WriteEnd = 0;
    m_EndWritten = false;
    m_CrcKnown = false;
    DropCache();
    m_Cache.clear();
    m_Cache.shrink_to_fit();
    return true;
}

std::uint64_t HexFile::WorkingSize() {
    if (m_File == nullptr || std::fflush(m_File) != 0) {
        return 0;
    }
    return platform::FileSize(m_File);
}

bool MakeWorkingFileName(char (&name)[HEX_NAME_SIZE]) {
    // A named, empty file for a caller that needs a name: the caller owns it and deletes it.
    name[0] = '\0';
    std::string path;
    std::string reason;
    std::FILE* file = platform::CreateUniqueFile(platform::TemporaryFolder(), "~vt", path, reason);
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    if (path.size() >= HEX_NAME_SIZE) {
        platform::RemoveFile(path);
        return false;
    }
    std::memcpy(name, path.c_str(), path.size() + 1);
    return true;
}
