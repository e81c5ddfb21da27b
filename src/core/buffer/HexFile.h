// The hex working file: the buffer lives in a temporary Intel HEX file (the working copy) and
// is handed out in blocks, runs of consecutive data records merged into one area with gaps
// filled with 0xFF. The user's file is only ever read (copied), and written only by Save.
//
// The image a file holds, as every reader here sees it (blocks, byte count, Write, Verify, info):
// - it ends at the first end record (type 01); lines after it are neither checked, counted nor
//   handed out, so no byte is counted that Write would never send;
// - type 00 data, 02 extended segment address (base = value x 16), 04 extended linear address
//   (base = value x 65536); 03 and 05 (start addresses) are passed over; any other type, a wrong
//   length for types 01 to 05, a bad digit or checksum, or anything but blanks after the checksum
//   makes the line invalid, and Open refuses the whole file naming that line;
// - a data record of type 04 addressing runs on linearly across a 64 KB boundary (as WriteData
//   writes it); one under a type 02 base that runs past its 64 KB segment, or past 4 GB, is
//   invalid, as is a blank line before the end record;
// - data records that overlap an earlier record's bytes are refused ("Overlapping record at line
//   N."), so every address holds one byte and the byte count is the number of addresses;
//   data records without data are passed over.
// m_ByteCount counts data bytes only: blocks carry 0xFF for the gaps inside them, so the lengths
// of the blocks add up to m_ByteCount or more. As text files, the copies end at a Ctrl-Z.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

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
    bool ended = false;     // the image's end record has been read: nothing more to hand out
};

class HexFile {
public:
    HexFile();
    ~HexFile();
    HexFile(const HexFile&) = delete;
    HexFile& operator=(const HexFile&) = delete;

    // FILE_READ: copies name to a new working copy and checks every line of it; m_ByteCount is
    // then the number of data bytes. FILE_WRITE: a new, empty working copy for WriteData.
    bool Open(const char* name, std::uint8_t mode);
    bool Close();
    // Next block from the current position. length: capacity in, block length out. True with
    // length 0: an end record (or the end of the file) came before any data record.
    bool ReadBlock(std::uint32_t& address, std::uint8_t* area, int& length);
    bool ReadBlockNumber(int n, std::uint32_t& address, std::uint8_t* area, int& length);
    bool WriteData(std::uint32_t address, const std::uint8_t* bytes, int count);
    // Writes the working copy to a temporary file beside destination and renames it over
    // destination only once it is complete: a failed Save leaves the user's file as it was.
    bool Save(const char* destination);
    // Pushes every line written so far to the working copy; false when the file system refused
    // them (disk full, file too large). True when nothing is pending.
    bool Flush();
    static bool ParseRecord(const char* line, HexRecord& record);
    static bool ParseRecord(const char* line, int length, HexRecord& record);

    // After a block read (ReadBlock, ReadBlockNumber, ReadBlockAt) that answered false: true when
    // a line could not be read as a valid record (not merely the end of the image); ErrorLine()
    // is its line number.
    bool LastReadInvalid() const { return m_LastReadInvalid; }
    long ErrorLine() const { return m_ErrorLine; }
    // After a failed Open: "Could not open file.", "Invalid record at line %d." or
    // "Overlapping record at line %d.".
    const char* OpenErrorText() const { return m_OpenError; }

    // The current position as a cursor, and a block read at a cursor of one's own; the main
    // position and base address are left as they were. While a working file is being written
    // (the last call was WriteData), Tell is the end of what has been written: the position
    // from which the lines written next will be read.
    HexCursor Tell();
    bool ReadBlockAt(HexCursor& cursor, std::uint32_t& address, std::uint8_t* area, int& length);
    // The next data record of the image at a cursor of one's own, with its 32-bit address (for
    // summaries that need the data bytes without the 0xFF of the gaps). False at the image's
    // end or at an invalid line (LastReadInvalid tells which).
    bool ReadDataRecordAt(HexCursor& cursor, std::uint32_t& address, HexRecord& record);

    // 1 while a working file is open, else 0: whether there is a buffer file at all.
    int FileOpen() const { return m_FileOpen; }
    // The buffer's byte count: data bytes of the image read, or written so far; 0 when closed.
    std::uint32_t ByteCount() const { return m_ByteCount; }
    // 0 closed, FILE_READ or FILE_WRITE.
    std::uint8_t FileMode() const { return m_FileMode; }
    // The full path of the working copy; empty when closed.
    const char* WorkingName() const { return m_WorkingName; }

private:
    int m_FileOpen = 0;
    std::uint32_t m_ByteCount = 0;
    char m_WorkingName[HEX_NAME_SIZE] = {};
    std::FILE* m_File = nullptr;
    std::uint8_t m_FileMode = 0;
    bool m_LastReadInvalid = false;
    long m_ErrorLine = 0;
    char m_OpenError[64] = {};

    enum LineResult { LINE_OK, LINE_END, LINE_ERROR };
    // One line of the working copy from offset: text without its line end, and the offset of
    // the line after it.
    LineResult ReadLine(long offset, const char*& text, int& length, long& next);
    bool FillCache(long offset);
    void DropCache();
    bool PrepareWrite();
    bool WriteLine(const char* text, int length);
    bool ScanImage();
    bool ReadInvalid(HexCursor& cursor, long line);

    HexCursor m_Position;      // the main reading position (ReadBlock, ReadBlockNumber)
    std::vector<char> m_Cache; // a window of the working copy, from m_CacheStart
    long m_CacheStart = 0;
    long m_CacheLength = 0;
    bool m_CacheAtEnd = false; // the window reaches the end of the working copy
    bool m_Writing = false;    // the stream was last used for writing (positioned at the end)
    bool m_LastCallWrote = false;
    std::uint16_t m_WriteUpper = 0; // upper 16 bits in force for the lines written next
    long m_LinesWritten = 0;
    long m_WriteEnd = 0; // length of the working copy being written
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
