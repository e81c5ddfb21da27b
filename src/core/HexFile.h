// The hex working file: the buffer lives in a temporary Intel HEX file (the working copy) and
// is handed out in blocks, runs of consecutive data records merged into one area with gaps
// filled with 0xFF. The user's file is only ever read (copied), and written only by Save.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr std::uint8_t FILE_READ = 1;
constexpr std::uint8_t FILE_WRITE = 2;

constexpr int HEX_MAX_RECORD_BYTES = 255; // the format's limit for one record's data
constexpr int HEX_NAME_SIZE = 1024;       // working-copy and source names, terminator included

// Every area handed to ReadBlock must hold the capacity and one whole record, whichever is more.
constexpr int BlockAreaSize(int capacity) {
    return capacity > HEX_MAX_RECORD_BYTES ? capacity : HEX_MAX_RECORD_BYTES;
}

struct HexRecord {
    std::uint8_t length = 0;
    std::uint16_t address = 0;
    std::uint8_t type = 0;
    std::uint8_t data[HEX_MAX_RECORD_BYTES] = {};
    std::uint16_t extendedAddress = 0; // value of a type 02 or 04 record
};

// A reading position of its own in the working copy (the grid's loading while scrolling
// uses one, so that it never moves the position of an operation that reads block by block).
struct HexCursor {
    long offset = 0;
    std::uint32_t base = 0; // base address in force at that position (type 04 << 16, type 02 << 4)
    long line = 0;          // number of lines before the position
};

class HexFile {
public:
    HexFile();
    ~HexFile();
    HexFile(const HexFile&) = delete;
    HexFile& operator=(const HexFile&) = delete;

    bool Open(const char* name, std::uint8_t mode);
    bool Close();
    // Next block from the current position. length: capacity in, block length out. True with
    // length 0: an end record (or the end of the file) came before any data record.
    bool ReadBlock(std::uint32_t& address, std::uint8_t* area, int& length);
    bool ReadBlockNumber(int n, std::uint32_t& address, std::uint8_t* area, int& length);
    bool WriteData(std::uint32_t address, const std::uint8_t* bytes, int count);
    bool Save(const char* destination);
    static bool ParseRecord(const char* line, HexRecord& record);

    // After a ReadBlock or ReadBlockNumber that answered false: true when a line could not be
    // read as a valid record (not merely the end of the file); ErrorLine() is its line number.
    bool LastReadInvalid() const { return m_LastReadInvalid; }
    long ErrorLine() const { return m_ErrorLine; }
    // After a failed Open: "Could not open file." or "Invalid record at line %d.".
    const char* OpenErrorText() const { return m_OpenError; }

    // The current position as a cursor, and a block read at a cursor of one's own; the main
    // position and base address are left as they were.
    HexCursor Tell();
    bool ReadBlockAt(HexCursor& cursor, std::uint32_t& address, std::uint8_t* area, int& length);

    int m_FileOpen = 0;
    std::uint32_t m_ByteCount = 0;
    std::uint16_t m_UpperAddress = 0;
    char m_SourceName[HEX_NAME_SIZE] = {};
    char m_WorkingName[HEX_NAME_SIZE] = {};
    std::FILE* m_File = nullptr;
    std::uint8_t m_FileMode = 0;

private:
    bool m_LastReadInvalid = false;
    long m_ErrorLine = 0;
    char m_OpenError[64] = {};
    // The helper implementing this unit adds its private members here.
};

bool MakeWorkingFileName(char (&name)[HEX_NAME_SIZE]);
bool CopyTextFile(const char* destination, const char* source);

// The blocks that Write sends and Verify compares: blocks of the working file with capacity 192,
// where a block longer than 192 (a single record of more than 192 bytes) is handed out as
// consecutive pieces of at most 192. first = true rewinds to block 0.
constexpr int TRANSFER_BLOCK_SIZE = 192;
struct TransferBlock {
    std::uint32_t address = 0;
    int length = 0;
    std::uint8_t bytes[BlockAreaSize(TRANSFER_BLOCK_SIZE)] = {};
};
class TransferBlockReader {
public:
    enum Result { BLOCK, END, INVALID };
    Result Next(HexFile& file, bool first, TransferBlock& block);

private:
    std::uint8_t m_Area[BlockAreaSize(TRANSFER_BLOCK_SIZE)] = {};
    std::uint32_t m_Address = 0;
    int m_Length = 0;
    int m_Offset = 0; // bytes of m_Area already handed out
};
