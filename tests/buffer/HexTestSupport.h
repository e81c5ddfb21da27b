// Helpers for the buffer's tests: a private temporary folder (also the working copies'
// folder), Intel HEX lines built with their checksums, files written and read whole, and
// programs run with their output (POSIX only). Everything else builds on Windows too.
#pragma once

#include <gtest/gtest.h>

#include "HexRecordText.h"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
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
#endif

inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The variable that names the working copies' folder: TMPDIR, or TMP, which GetTempPathA reads
// first on Windows. Setting it empty unsets it.
#ifdef _WIN32
inline const char* const TEMP_FOLDER_VARIABLE = "TMP";
inline void SetEnvironment(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());
}
#else
inline const char* const TEMP_FOLDER_VARIABLE = "TMPDIR";
inline void SetEnvironment(const char* name, const std::string& value) {
    if (value.empty()) {
        unsetenv(name);
    } else {
        setenv(name, value.c_str(), 1);
    }
}
#endif

// A fresh folder for the test's files, with a folder inside it that TMPDIR (TMP on Windows)
// names, so that working copies left behind can be seen.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<unsigned> s_Count{0};
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::error_code error;
        for (int attempt = 0; attempt < 100 && m_Folder.empty(); ++attempt) {
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() /
                ("tarnwik-hex-test-" + std::to_string(now) + "-" + std::to_string(s_Count++));
            if (std::filesystem::create_directory(folder, error)) {
                m_Folder = folder.string();
            }
        }
        ASSERT_FALSE(m_Folder.empty()) << error.message();
        std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_all, error);
        m_WorkFolder = (std::filesystem::path(m_Folder) / "work").string();
        ASSERT_TRUE(std::filesystem::create_directory(m_WorkFolder, error)) << error.message();
        std::filesystem::permissions(m_WorkFolder, std::filesystem::perms::owner_all, error);
        const char* previous = std::getenv(TEMP_FOLDER_VARIABLE);
        m_PreviousTmpdir = previous != nullptr ? previous : "";
        SetEnvironment(TEMP_FOLDER_VARIABLE, m_WorkFolder);
    }
    void TearDown() override {
        SetEnvironment(TEMP_FOLDER_VARIABLE, m_PreviousTmpdir);
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
    }
    std::string Path(const std::string& name) const {
        return (std::filesystem::path(m_Folder) / name).string();
    }
    std::string WriteHex(const std::string& name, const std::string& content) const {
        WriteFile(Path(name), content);
        return Path(name);
    }
    std::vector<std::string> WorkingCopies() const { return FolderEntries(m_WorkFolder); }

    std::string m_Folder;
    std::string m_WorkFolder;

private:
    std::string m_PreviousTmpdir;
};

} // namespace hextest
