// The hex working file: the buffer lives in a temporary Intel HEX file (the working copy) and
// is handed out in blocks, runs of consecutive data records merged into one area with gaps
// filled with 0xFF. The user's file is only ever read (copied), and written only by Save.
//
// A load copies the user's file to the working copy and checks every line as it copies, in one
// pass: the records and what they mean are the record walker's (HexWalker.h). A line that is no
// valid record makes Open refuse the whole file naming that line; a data record that puts other
// values at addresses an earlier record filled is refused ("Overlapping record at line N."),
// one that repeats the values already there is accepted, so every address holds one byte and
// the byte count is the number of addresses. Blocks carry 0xFF for the gaps inside them, so
// the lengths of the blocks add up to m_ByteCount or more. As text files, the copies end at a
// Ctrl-Z, and LF, CR LF and a CR alone each end a line (the copies have CR LF).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "HexRecord.h"
#include "HexWalker.h"
#include "TransferBlocks.h"

constexpr std::uint8_t FILE_READ = 1;
constexpr std::uint8_t FILE_WRITE = 2;

constexpr int HEX_NAME_SIZE = 1024; // working-copy names, terminator included

class HexFile {
public:
    HexFile();
    ~HexFile();
    HexFile(const HexFile&) = delete;
    HexFile& operator=(const HexFile&) = delete;

    // FILE_READ: copies name to a new working copy, checking every line of it; m_ByteCount is
    // then the number of data bytes. FILE_WRITE: a new, empty working copy for WriteData.
    bool Open(const char* name, std::uint8_t mode);

    // Open with FILE_READ in pieces, for a front end that must stay live while a large file is
    // read: BeginLoad opens the user's file and makes the working copy (false as a failed Open
    // is); each ContinueLoad takes at most `bytes` more of the file (one piece of up to 64 KiB
    // at the most) through the copy and its check, until it answers DONE (the file is open, as
    // after Open) or FAILED (closed, with the texts of a failed Open). While a load is under
    // way the file is not open (FileOpen() 0) and nothing else may use it; Close gives it up.
    enum class LoadStep { BUSY, DONE, FAILED };
    bool BeginLoad(const char* name);
    LoadStep ContinueLoad(std::size_t bytes);
    bool Loading() const { return m_Load != nullptr; }
    // Of the load under way, or the last one: the bytes of the user's file taken so far, and
    // the file's size.
    std::uint64_t LoadDone() const { return m_LoadDone; }
    std::uint64_t LoadSize() const { return m_LoadSize; }
    bool Close();
    // Next block from the current position. length: capacity in, block length out. An end record
    // closes the block it ends. True with length 0: no data record came before the end of the
    // image (an end record, or only records without data, were all that was left).
    bool ReadBlock(std::uint32_t& address, std::uint8_t* area, int& length);
    bool ReadBlockNumber(int n, std::uint32_t& address, std::uint8_t* area, int& length);
    bool WriteData(std::uint32_t address, const std::uint8_t* bytes, int count);
    // Writes the working copy over destination. Where the destination's folder can be written
    // and the file is the user's own with one link, the copy goes to a temporary file beside it
    // that is renamed over it once complete (the old file stays whole until then). Otherwise
    // the complete copy goes to a temporary file in the temporary folder first and is then
    // copied into the destination in place, which keeps its links, owner and mode.
    bool Save(const char* destination);
    // After a failed Save, so that an image that exists nowhere else (read from the board) is
    // not lost: writes the working copy to a new file ("NAME-unsaved.hex", or with a number,
    // never over an existing file) beside destination, else in the current folder, else in the
    // temporary folder. True with keptAs the file's name.
    bool SaveAside(const char* destination, std::string& keptAs);
    // Ends a working file being written with the end record, unless the last line written is one
    // already (and does nothing for a file opened for reading): every end of a read ends its
    // image so, on disk, and a saved file is complete. False when the line cannot be written.
    bool EndImage();
    // Pushes every line written so far to the working copy; false when the file system refused
    // them (disk full, file too large). True when nothing is pending.
    bool Flush();
    static bool ParseRecord(const char* line, HexRecord& record);
    static bool ParseRecord(const char* line, int length, HexRecord& record);

    // 1 while a working file is open, else 0: whether there is a buffer file at all.
    int FileOpen() const { return m_FileOpen; }
    // The buffer's byte count: data bytes of the image read, or written so far; 0 when closed.
    std::uint32_t ByteCount() const { return m_ByteCount; }
    // 0 closed, FILE_READ or FILE_WRITE.
    std::uint8_t FileMode() const { return m_FileMode; }
    // The working copy's length in bytes, everything written so far included; 0 when closed.
    std::uint64_t WorkingSize();
    // The name the working copy was made under; empty when closed. The copy is only ever used
    // through its open stream: on POSIX the name is unlinked as soon as the copy is open, on
    // Windows the copy goes when its handle closes, so that no end of the program leaves one.
    const char* WorkingName() const { return m_WorkingName; }

    // After a block read (ReadBlock, ReadBlockNumber, ReadBlockAt) that answered false: true when
    // a line could not be read as a valid record (not merely the end of the image); ErrorLine()
    // is its line number.
    bool LastReadInvalid() const { return m_LastReadInvalid; }
    long ErrorLine() const { return m_ErrorLine; }
    // After a failed Open: "Could not open file.", "Invalid record at line %d." or
    // "Overlapping record at line %d.".
    const char* OpenErrorText() const { return m_OpenError; }
    // After a failed Open or Save: the system's reason for it, when there is one ("No such file
    // or directory", the temporary folder that cannot be written); empty otherwise.
    const std::string& ErrorReason() const { return m_ErrorReason; }
    // After a failed Open: why, for the line after "Could not open file.": the system's reason,
    // "not an Intel HEX file" when the file's first line is refused and does not begin a
    // record, or the refused line ("Invalid record at line 7."); empty when there is none.
    std::string OpenFailureReason() const;
    // After a successful load: warnings about the file that did not stop it (no end record, a
    // Ctrl-Z before the end of the file, data after an end record), one line each.
    const std::vector<std::string>& LoadWarnings() const { return m_Warnings; }
    // The CRC-32 of the loaded image's data in address order, when the load could take it in
    // its pass (records in ascending order): true and crc set.
    bool LoadedCrc(std::uint32_t& crc) const;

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

private:
    int m_FileOpen = 0;
    std::uint32_t m_ByteCount = 0;
    char m_WorkingName[HEX_NAME_SIZE] = {};
    std::FILE* m_File = nullptr;
    std::uint8_t m_FileMode = 0;

    bool m_LastReadInvalid = false;
    long m_ErrorLine = 0;
    char m_OpenError[64] = {};
    std::string m_ErrorReason;
    std::vector<std::string> m_Warnings;
    bool m_CrcKnown = false;
    std::uint32_t m_Crc = 0;
    bool m_NotHex = false; // the refused first line does not begin a record

    static constexpr long CACHE_SIZE = 64L * 1024; // window of the working copy kept for reading lines

    // The state of a load under way (HexLoadState.h).
    struct LoadState;
    std::unique_ptr<LoadState> m_Load;
    std::uint64_t m_LoadDone = 0;
    std::uint64_t m_LoadSize = 0;
    bool LoadLine(const char* text, int length);
    bool LoadText(const char* text, std::size_t count);
    LoadStep LoadPiece(std::size_t bytes);
    bool FinishLoad();
    LoadStep FailLoad();
    void ResetOpenTexts();
    static std::FILE* MakeWorkingFile(char (&name)[HEX_NAME_SIZE], std::string& reason);

    enum LineResult { LINE_OK, LINE_END, LINE_ERROR };
    // One line of the working copy from offset: text without its line end, and the offset of
    // the line after it.
    LineResult ReadLine(long offset, const char*& text, int& length, long& next);
    bool FillCache(long offset);
    void DropCache();
    bool PrepareWrite();
    bool WriteLine(const char* text, int length);
    bool CheckOverlaps(class ImageScan& scan);
    bool ReadInvalid(HexCursor& cursor, long line);
    void Refuse(const char* format, long line);

    HexCursor m_Position;      // the main reading position (ReadBlock, ReadBlockNumber)
    std::vector<char> m_Cache; // a window of the working copy, from m_CacheStart
    long m_CacheStart = 0;
    long m_CacheLength = 0;
    bool m_CacheAtEnd = false; // the window reaches the end of the working copy
    bool m_Writing = false;    // the stream was last used for writing (positioned at the end)
    bool m_LastCallWrote = false;
    std::uint16_t m_WriteUpper = 0; // upper 16 bits in force for the lines written next
    long m_LinesWritten = 0;
    long m_WriteEnd = 0;       // length of the working copy being written
    bool m_EndWritten = false; // the last line written is the end record
};

// A new, empty, uniquely named file ("~vt...") in the temporary folder, left to the caller to
// delete; its full path in name. (The working copies themselves keep no name.)
bool MakeWorkingFileName(char (&name)[HEX_NAME_SIZE]);
// The reason a save gives for a destination that no one may write.
extern const char* const TEXT_READ_ONLY;
bool CopyTextFile(const char* destination, const char* source);
