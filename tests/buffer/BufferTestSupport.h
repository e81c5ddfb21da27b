// The buffer's test fixture: a private temporary folder for the test's files, with a folder
// inside it that the working copies are made in (TMPDIR, or TMP on Windows, names it while the
// test runs), so that working copies left behind can be seen. Builds on Windows too.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Files.h"
#include "HexRecordText.h"
#include "PlatformFiles.h"
#include "TempFolder.h"
#include "WorkingCopy.h"

namespace tarnwik_test {

// The variable that names the working copies' folder: TMPDIR, or TMP, which GetTempPathA reads
// first on Windows.
#ifdef _WIN32
inline const char* const TEMP_FOLDER_VARIABLE = "TMP";
#else
inline const char* const TEMP_FOLDER_VARIABLE = "TMPDIR";
#endif

// The lock that keeps a file to one writer, tried on the file at path, which holds content: a
// second open of the file is refused it while the first holds it, readers are not hindered, and
// closing lets it go. The same on every platform, so each platform's tests run this one check.
inline void ExpectLockKeepsAFileToOneWriter(const std::string& path, const std::string& content) {
    std::FILE* first = std::fopen(path.c_str(), "r+b");
    std::FILE* second = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(platform::LockForWriting(first), platform::LockResult::LOCKED);
    EXPECT_EQ(platform::LockForWriting(second), platform::LockResult::HELD_ELSEWHERE);
    EXPECT_EQ(ReadWholeFile(path), content) << "a reader reads on";
    std::fclose(first);
    EXPECT_EQ(platform::LockForWriting(second), platform::LockResult::LOCKED);
    std::fclose(second);
}

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_Temp.Ok()) << "no temporary folder";
        m_Folder = m_Temp.Path();
        m_WorkFolder = m_Temp.File("work");
        std::error_code error;
        ASSERT_TRUE(std::filesystem::create_directory(m_WorkFolder, error)) << error.message();
        std::filesystem::permissions(m_WorkFolder, std::filesystem::perms::owner_all, error);
        m_WorkVariable.emplace(TEMP_FOLDER_VARIABLE, m_WorkFolder);
    }
    void TearDown() override { m_WorkVariable.reset(); }

    std::string Path(const std::string& name) const { return m_Temp.File(name); }
    // Writes content as the file name in the folder; answers its path.
    std::string WriteHex(const std::string& name, const std::string& content) const {
        WriteWholeFile(Path(name), content);
        return Path(name);
    }
    // The working copies made in the work folder and still there: the names in it and, on
    // POSIX, the copies without a name that this process still holds open.
    std::vector<std::string> WorkingCopies() const {
        std::vector<std::string> copies = FolderEntries(m_WorkFolder);
#ifndef _WIN32
        for (const std::string& held : UnlinkedFilesHeld("self", m_WorkFolder)) {
            copies.push_back(held);
        }
#endif
        return copies;
    }

    std::string m_Folder;
    std::string m_WorkFolder;

private:
    TempFolder m_Temp{"tarnwik-buffer-test"};
    std::optional<ScopedVariable> m_WorkVariable;
};

} // namespace tarnwik_test
