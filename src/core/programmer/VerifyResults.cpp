// The results file "Verify.dat": written line by line as a Verify records its mismatches, read
// back into three columns for the results dialog.
#include "VerifyResults.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PlatformFiles.h"

VerifyResultsWriter::~VerifyResultsWriter() {
    Close();
}

namespace {

// Open flags that not every platform has; where one is missing, what it guards against does
// not arise there.
#if defined(O_NOFOLLOW)
constexpr int OPEN_NO_FOLLOW = O_NOFOLLOW;
#else
constexpr int OPEN_NO_FOLLOW = 0;
#endif
#if defined(O_NONBLOCK)
constexpr int OPEN_NON_BLOCKING = O_NONBLOCK;
#else
constexpr int OPEN_NON_BLOCKING = 0;
#endif
#if defined(O_CLOEXEC)
constexpr int OPEN_CLOSE_ON_EXEC = O_CLOEXEC;
#else
constexpr int OPEN_CLOSE_ON_EXEC = 0;
#endif
#if defined(O_BINARY)
constexpr int OPEN_BINARY = O_BINARY;
#else
constexpr int OPEN_BINARY = 0;
#endif

const char* const TEXT_SYMBOLIC_LINK = "It is a symbolic link; results are never written through one.";
const char* const TEXT_NOT_REGULAR = "It is not a regular file.";
const char* const TEXT_IN_USE = "Another run of the programmer in this folder is using it.";

} // namespace

bool VerifyResultsWriter::Open(const char* path) {
    Close();
    m_Problem.clear();
    m_InUse = false;
    m_Begun = false;
    m_Path = path != nullptr ? path : "";
    m_Recorded.clear();
    m_RecordedCount = 0;
    m_LinesWritten = 0;
    m_BytesWritten = 0;
    m_WriteProblem.clear();
    // Not truncated here: the earlier results are emptied only once the operation starts. The
    // open does not wait for a reader (a FIFO without one fails at once), and a link is not
    // followed, so nothing outside the current folder is ever written.
    const int fd = ::open(
        m_Path.c_str(),
        O_WRONLY | O_CREAT | OPEN_NO_FOLLOW | OPEN_NON_BLOCKING | OPEN_CLOSE_ON_EXEC | OPEN_BINARY, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) {
            m_Problem = TEXT_SYMBOLIC_LINK;
        } else if (error == ENXIO || error == EISDIR) {
            m_Problem = TEXT_NOT_REGULAR;
        } else {
            m_Problem = std::strerror(error);
        }
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        m_Problem = TEXT_NOT_REGULAR;
        return false;
    }
    // Binary mode with the line end written out: CR LF as the tool's text files are written.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        m_Problem = std::strerror(errno);
        ::close(fd);
        return false;
    }
    // One run at a time: two runs in one folder would mix their lines. Where the file system
    // takes no locks the file is used as before.
    if (platform::LockForWriting(file) == platform::LockResult::HELD_ELSEWHERE) {
        std::fclose(file);
        m_InUse = true;
        m_Problem = TEXT_IN_USE;
        return false;
    }
    m_File = file;
    return true;
}

bool VerifyResultsWriter::Begin() {
    if (m_File == nullptr || m_Begun) {
        return true;
    }
    m_Begun = true;
    std::rewind(m_File);
    return std::fflush(m_File) == 0 && ::ftruncate(::fileno(m_File), 0) == 0;
}

void VerifyResultsWriter::WriteFailed(int error) {
    if (m_WriteProblem.empty()) {
        m_WriteProblem = error != 0 ? std::strerror(error) : "the write failed";
    }
}

bool VerifyResultsWriter::AddMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received) {
    ++m_RecordedCount;
    if (m_Recorded.size() < RECORDS_KEPT) {
        m_Recorded.push_back({address, expected, received});
    }
    if (m_File == nullptr) {
        return false; // nothing is written through a file that is not open
    }
    if (!m_WriteProblem.empty()) {
        return false; // the file already ends with the last line that could be written whole
    }
    if (!Begin()) {
        // Never a line over the start of an earlier file's contents.
        WriteFailed(errno);
        return false;
    }
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%.7X %.2X %.2X\r\n", address, expected, received);
    // Each line is complete on disk at once: the dialog may read the file while Verify runs.
    errno = 0;
    const bool written =
        std::fwrite(line, 1, static_cast<std::size_t>(length), m_File) == static_cast<std::size_t>(length) &&
        std::fflush(m_File) == 0;
    if (!written) {
        WriteFailed(errno);
        // A line cut short would shift the dialog's columns: the file ends with the last whole
        // line. The stream's own buffer is let go with it.
        ::ftruncate(::fileno(m_File), m_BytesWritten);
        std::fclose(m_File);
        m_File = nullptr;
        return false;
    }
    ++m_LinesWritten;
    m_BytesWritten += length;
    return true;
}

bool VerifyResultsWriter::Close() {
    if (m_File != nullptr) {
        errno = 0;
        if (std::fclose(m_File) != 0) {
            WriteFailed(errno);
        }
        m_File = nullptr;
    }
    return Whole();
}

std::string VerifyResultsWriter::IncompleteText() const {
    if (Whole()) {
        return {};
    }
    char counts[96];
    std::snprintf(counts, sizeof counts, "it holds %zu of the %zu mismatches.", m_LinesWritten,
                  m_RecordedCount);
    return m_Path + " could not be written whole (" + m_WriteProblem + "): " + counts;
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
