// The results file "Verify.dat": written line by line as a Verify records its mismatches, read
// back into three columns for the results dialog.
#include "VerifyResults.h"

#include <cstring>

VerifyResultsWriter::~VerifyResultsWriter() {
    Close();
}

bool VerifyResultsWriter::Open(const char* path) {
    Close();
    // Binary mode with the line end written out: CR LF as the tool's text files are written.
    m_File = std::fopen(path, "wb");
    return m_File != nullptr;
}

bool VerifyResultsWriter::AddMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received) {
    if (m_File == nullptr) {
        return false; // nothing is written through a file that is not open
    }
    const bool written = std::fprintf(m_File, "%.7X %.2X %.2X\r\n", address, expected, received) > 0;
    // Each line is complete on disk at once: the dialog may read the file while Verify runs.
    return std::fflush(m_File) == 0 && written;
}

void VerifyResultsWriter::Close() {
    if (m_File != nullptr) {
        std::fclose(m_File);
        m_File = nullptr;
    }
}

namespace {

// One line, its line end (CR LF or LF) already taken off, cut by position: 8 characters of
// address and the space after it, then 3 (the expected byte and a space), then the received
// byte. A wider address (8 digits and more) widens the first field, so the bytes are cut from
// the line's end and no later row shifts.
VerifyResultRow CutLine(const std::string& line) {
    constexpr std::size_t BYTE_FIELDS = 5; // "AB CD" after the address field
    std::size_t addressWidth = 8;
    if (line.size() > addressWidth + BYTE_FIELDS) {
        addressWidth = line.size() - BYTE_FIELDS;
    }
    VerifyResultRow row;
    row.address = line.substr(0, addressWidth);
    if (line.size() > addressWidth) {
        row.expected = line.substr(addressWidth, 2);
    }
    if (line.size() > addressWidth + 3) {
        row.received = line.substr(addressWidth + 3, 2);
    }
    return row;
}

} // namespace

bool ReadVerifyResults(const char* path, std::vector<VerifyResultRow>& rows) {
    rows.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    std::string line;
    bool pending = false;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            rows.push_back(CutLine(line));
            line.clear();
            pending = false;
            continue;
        }
        line.push_back(static_cast<char>(c));
        pending = true;
    }
    if (pending) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        rows.push_back(CutLine(line)); // a last line without its line end
    }
    std::fclose(file);
    return true;
}
