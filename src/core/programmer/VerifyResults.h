// The verification results file "Verify.dat": one line "%.7X %.2X %.2X" per recorded mismatch
// (address, buffer byte, board byte) with CR LF line ends, written by one run at a time, and
// its reader for the results dialog, which cuts each line by position into its three columns.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr const char* VERIFY_RESULTS_NAME = "Verify.dat";

// One mismatch as a Verify recorded it: the buffer address, the buffer's byte, the board's.
struct VerifyMismatchLine {
    std::uint32_t address = 0;
    std::uint8_t expected = 0;
    std::uint8_t received = 0;
};

class VerifyResultsWriter {
public:
    VerifyResultsWriter() = default;
    ~VerifyResultsWriter();
    VerifyResultsWriter(const VerifyResultsWriter&) = delete;
    VerifyResultsWriter& operator=(const VerifyResultsWriter&) = delete;

    // Opens the results file for an operation being queued: created when it is missing, never
    // through a symbolic link, and only when it is a regular file. It is locked for this run
    // until Close: while another run of the programmer holds it, Open fails with InUse(). What
    // it holds stays until Begin: an operation that never starts leaves the earlier results as
    // they were. False with Problem() set when it cannot be opened. The mismatches recorded
    // before are forgotten.
    bool Open(const char* path = VERIFY_RESULTS_NAME);
    // The operation has started: the results of an earlier verification are emptied, once per
    // Open (Program and its verification both call it). True when the file is not open.
    bool Begin();
    bool IsOpen() const { return m_File != nullptr; }
    // Records a mismatch (kept in memory, for the front end to show) and writes its line.
    // False when the line did not reach the file whole (not open, a write that failed); after
    // a failed write no further line is written, and the file ends with the last whole line.
    bool AddMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received);
    // Closes the file and lets the lock go; false when the file does not hold every mismatch
    // recorded since Open (a write or the close failed).
    bool Close();
    // Why the last Open failed, in a sentence: "It is a symbolic link, ...", or the system's
    // text ("Permission denied", "No such file or directory").
    const std::string& Problem() const { return m_Problem; }
    // The last Open failed because another run holds the file.
    bool InUse() const { return m_InUse; }

    // The mismatches recorded since Open, in order (at most RECORDS_KEPT of them are kept;
    // RecordedCount counts all).
    static constexpr std::size_t RECORDS_KEPT = 1000000;
    const std::vector<VerifyMismatchLine>& Recorded() const { return m_Recorded; }
    std::size_t RecordedCount() const { return m_RecordedCount; }
    // Whether the file holds every mismatch recorded since Open; and when it does not, a
    // sentence that says so: "Verify.dat could not be written whole (File too large): it
    // holds 4096 of the 5461 mismatches."
    bool Whole() const { return m_WriteProblem.empty(); }
    std::string IncompleteText() const;

private:
    void WriteFailed(int error);

    std::FILE* m_File = nullptr;
    bool m_Begun = false;
    std::string m_Path;
    std::string m_Problem;
    bool m_InUse = false;
    std::vector<VerifyMismatchLine> m_Recorded;
    std::size_t m_RecordedCount = 0;
    std::size_t m_LinesWritten = 0; // whole lines in the file
    long m_BytesWritten = 0;        // their length
    std::string m_WriteProblem;     // the first failure to write, in the system's words
};

struct VerifyResultRow {
    std::string address;  // the first 8 characters: seven digits and the space after them
    std::string expected; // 2 characters
    std::string received; // 2 characters
};

// Reads the results file; false when it cannot be opened. CR LF and LF line ends alike.
bool ReadVerifyResults(const char* path, std::vector<VerifyResultRow>& rows);
