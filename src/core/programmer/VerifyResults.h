// The verification results file "Verify.dat": one line "%.7X %.2X %.2X" per recorded mismatch
// (address, buffer byte, board byte) with CR LF line ends, and its reader for the results
// dialog, which cuts each line by position into its three columns.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr const char* VERIFY_RESULTS_NAME = "Verify.dat";

class VerifyResultsWriter {
public:
    VerifyResultsWriter() = default;
    ~VerifyResultsWriter();
    VerifyResultsWriter(const VerifyResultsWriter&) = delete;
    VerifyResultsWriter& operator=(const VerifyResultsWriter&) = delete;

    // Opens the results file for an operation being queued: created when it is missing, never
    // through a symbolic link, and only when it is a regular file. What it holds stays until
    // Begin: an operation that never starts leaves the earlier results as they were. False
    // with Problem() set when it cannot be opened.
    bool Open(const char* path = VERIFY_RESULTS_NAME);
    // The operation has started: the results of an earlier verification are emptied, once per
    // Open (Program and its verification both call it). True when the file is not open.
    bool Begin();
    bool IsOpen() const { return m_File != nullptr; }
    bool AddMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received);
    void Close();
    // Why the last Open failed, in a sentence: "It is a symbolic link, ...", or the system's
    // text ("Permission denied", "No such file or directory").
    const std::string& Problem() const { return m_Problem; }

private:
    std::FILE* m_File = nullptr;
    bool m_Begun = false;
    std::string m_Problem;
};

struct VerifyResultRow {
    std::string address;  // the first 8 characters: seven digits and the space after them
    std::string expected; // 2 characters
    std::string received; // 2 characters
};

// Reads the results file; false when it cannot be opened. CR LF and LF line ends alike.
bool ReadVerifyResults(const char* path, std::vector<VerifyResultRow>& rows);
