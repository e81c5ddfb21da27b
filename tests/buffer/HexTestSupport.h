// Helpers for the buffer's tests: a private temporary folder (also the working copies'
// folder), Intel HEX lines built with their checksums, files written and read whole, and
// programs run with their output.
#pragma once

#include <gtest/gtest.h>

#include "HexRecordText.h"
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hextest {

inline std::string Record(int type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    return tarnwik_test::RecordLine(type, address, data);
}

// A data record of count bytes first, first + 1, ... at address.
inline std::string Data(std::uint16_t address, int count, int first = 0) {
    std::vector<std::uint8_t> data;
    for (int i = 0; i < count; ++i) {
        data.push_back(static_cast<std::uint8_t>(first + i));
    }
    return Record(0, address, data);
}

inline std::string Linear(std::uint16_t upper) {
    return Record(4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
}

inline std::string Segment(std::uint16_t segment) {
    return Record(2, 0, {static_cast<std::uint8_t>(segment >> 8), static_cast<std::uint8_t>(segment)});
}

inline const std::string END = ":00000001FF";

// Lines joined with CR LF, each ended.
inline std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string text;
    for (const std::string& line : lines) {
        text += line + end;
    }
    return text;
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return {text.begin(), text.end()};
}

// Runs a shell command; its standard output, and its exit status in status.
inline std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int raw = pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// A fresh folder for the test's files, with a folder inside it that TMPDIR names, so that
// working copies left behind can be seen.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarnwik-hex-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        m_WorkFolder = m_Folder + "/work";
        ASSERT_EQ(mkdir(m_WorkFolder.c_str(), 0700), 0);
        const char* previous = std::getenv("TMPDIR");
        m_HadTmpdir = previous != nullptr;
        if (m_HadTmpdir) {
            m_PreviousTmpdir = previous;
        }
        setenv("TMPDIR", m_WorkFolder.c_str(), 1);
    }
    void TearDown() override {
        if (m_HadTmpdir) {
            setenv("TMPDIR", m_PreviousTmpdir.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        int status = 0;
        RunCommand("rm -rf '" + m_Folder + "'", status);
    }
    std::string Path(const std::string& name) const { return m_Folder + "/" + name; }
    std::string WriteHex(const std::string& name, const std::string& content) const {
        WriteFile(Path(name), content);
        return Path(name);
    }
    std::vector<std::string> WorkingCopies() const { return FolderEntries(m_WorkFolder); }

    std::string m_Folder;
    std::string m_WorkFolder;

private:
    bool m_HadTmpdir = false;
    std::string m_PreviousTmpdir;
};

} // namespace hextest
