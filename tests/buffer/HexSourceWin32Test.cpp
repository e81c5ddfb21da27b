// The buffer's file calls on Windows, as HexSourceTest has them on POSIX: the reason a source
// cannot be opened, the temporary folder from TMP, a save that replaces its destination with
// MoveFileExA beside it (also under a name written with backslashes), a file of two hard links
// written in place, a read-only file left alone, and a working copy deleted while it is open.
#include <chrono>
#include <filesystem>
#include <ostream>

#include "BufferTestSupport.h"
#include "HexFile.h"
#include "PlatformFiles.h"

#include <windows.h>

namespace {

using tarnwik_test::DataRecord;
using tarnwik_test::END_RECORD;
using tarnwik_test::FolderEntries;
using tarnwik_test::Lines;
using tarnwik_test::ReadWholeFile;
using tarnwik_test::WriteWholeFile;

class HexSourceWin32Test : public tarnwik_test::TempFolderTest {};

// The file's identity (volume and index): what an inode is on POSIX. 0 when it cannot be told.
unsigned long long FileIdOf(const std::string& path) {
    const HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(handle, &information) != 0;
    ::CloseHandle(handle);
    return known ? (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                       information.nFileIndexLow
                 : 0;
}

TEST_F(HexSourceWin32Test, SourcesThatCannotBeOpenedSayWhy) {
    const std::string plain = WriteHex("plain.hex", END_RECORD + "\r\n");
    const struct {
        const char* name;
        std::string path;
        const char* reason; // nullptr: the system's own text, in the system's language
    } cases[] = {
        {"missing", Path("missing.hex"), nullptr},
        {"a folder", m_Folder, "It is a folder, not a file."},
        {"the null device", "NUL", "It is not a regular file (a pipe or a device)."},
        {"inside a file", plain + "\\x.hex", nullptr},
    };
    for (const auto& c : cases) {
        HexFile file;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(file.Open(c.path.c_str(), FILE_READ)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
        EXPECT_STREQ(file.OpenErrorText(), "Could not open file.") << c.name;
        if (c.reason != nullptr) {
            EXPECT_EQ(file.ErrorReason(), c.reason) << c.name;
        } else {
            EXPECT_FALSE(file.ErrorReason().empty()) << c.name;
            EXPECT_EQ(file.ErrorReason().find("Windows error"), std::string::npos)
                << c.name << ": the system has a text for it: " << file.ErrorReason();
        }
        EXPECT_TRUE(WorkingCopies().empty()) << c.name;
    }
}

TEST_F(HexSourceWin32Test, TemporaryFolderComesFromTmpAndIsNamedWhenItCannotBeWritten) {
    const std::string source = WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD}));
    {
        HexFile file;
        ASSERT_TRUE(file.Open(source.c_str(), FILE_READ)) << file.ErrorReason();
        EXPECT_EQ(WorkingCopies().size(), 1u) << "the working copy lies in the folder TMP names";
    }
    const std::string missing = Path("no-such-folder");
    tarnwik_test::SetVariable("TMP", missing);
    for (const std::uint8_t mode : {FILE_READ, FILE_WRITE}) {
        HexFile file;
        EXPECT_FALSE(file.Open(source.c_str(), mode));
        EXPECT_STREQ(file.OpenErrorText(), "Could not open file.");
        // GetTempPathA ends the folder with a backslash.
        const std::string start = "The temporary folder " + missing + "\\ cannot be written: ";
        EXPECT_EQ(file.ErrorReason().substr(0, start.size()), start) << file.ErrorReason();
        EXPECT_GT(file.ErrorReason().size(), start.size()) << "with the system's reason";
    }
}

TEST_F(HexSourceWin32Test, SaveReplacesAnExistingFileWithANewOneWrittenBesideIt) {
    std::filesystem::create_directory(Path("saved"));
    // Backslashes, as Windows users write names: the new file is made in that folder.
    const std::string destination = m_Folder + "\\saved\\out.hex";
    WriteWholeFile(destination, "old\r\n");
    const unsigned long long before = FileIdOf(destination);
    ASSERT_NE(before, 0u);
    HexFile file;
    ASSERT_TRUE(
        file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD}, "\n")).c_str(), FILE_READ));
    ASSERT_TRUE(file.Save(destination.c_str())) << file.ErrorReason();
    EXPECT_EQ(ReadWholeFile(destination), Lines({DataRecord(0, 16), END_RECORD}));
    EXPECT_NE(FileIdOf(destination), before) << "a new file moved over the old one";
    EXPECT_EQ(FolderEntries(Path("saved")), std::vector<std::string>{"out.hex"}) << "no temporary file left";
    ASSERT_TRUE(file.Save((m_Folder + "\\saved\\new.hex").c_str())) << "a new file too";
    EXPECT_EQ(ReadWholeFile(Path("saved/new.hex")), Lines({DataRecord(0, 16), END_RECORD}));
}

TEST_F(HexSourceWin32Test, SaveWritesAFileOfTwoHardLinksInPlace) {
    const std::string destination = WriteHex("out.hex", "old\r\n");
    const std::string other = Path("other-name.hex");
    ASSERT_TRUE(::CreateHardLinkA(other.c_str(), destination.c_str(), nullptr));
    const unsigned long long before = FileIdOf(destination);
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD})).c_str(), FILE_READ));
    ASSERT_TRUE(file.Save(destination.c_str())) << file.ErrorReason();
    EXPECT_EQ(FileIdOf(destination), before);
    EXPECT_EQ(ReadWholeFile(other), Lines({DataRecord(0, 16), END_RECORD}))
        << "the other link sees the saved file";
    EXPECT_EQ(WorkingCopies().size(), 1u) << "only the working copy; the staged copy is gone";
}

// Windows keeps one permission bit: a read-only file is not saved over, and stays as it was.
TEST_F(HexSourceWin32Test, ReadOnlyFileIsNotSavedOver) {
    const std::string destination = WriteHex("precious.hex", "precious\r\n");
    ASSERT_TRUE(::SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_READONLY));
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD})).c_str(), FILE_READ));
    EXPECT_FALSE(file.Save(destination.c_str()));
    EXPECT_EQ(ReadWholeFile(destination), "precious\r\n");
    EXPECT_EQ(FolderEntries(m_Folder).size(), 3u) << "only in.hex, precious.hex and the working folder";
    ::SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Working copies are open sharing delete, as files are on POSIX: one can be deleted while the
// programmer holds it (it goes once closed), and Close then has nothing left to delete.
TEST_F(HexSourceWin32Test, WorkingCopyCanBeDeletedWhileOpen) {
    HexFile file;
    ASSERT_TRUE(file.Open("", FILE_WRITE));
    const std::uint8_t bytes[16] = {1, 2, 3};
    ASSERT_TRUE(file.WriteData(0, bytes, 16));
    EXPECT_TRUE(::DeleteFileA(file.WorkingName())) << ::GetLastError();
    EXPECT_TRUE(file.Close());
    EXPECT_TRUE(WorkingCopies().empty());
}

// The lock that keeps a file to one writer: a second open of the file is refused it while the
// first holds it, readers are not hindered, and closing lets it go.
TEST_F(HexSourceWin32Test, LockKeepsAFileToOneWriter) {
    const std::string content = "0000010 AA 55\r\n";
    tarnwik_test::ExpectLockKeepsAFileToOneWriter(WriteHex("Verify.dat", content), content);
}

struct FolderCase {
    const char* name;
    const char* path;
    const char* folder;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) {
    return out << c.name;
}

class FolderOfTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfTest, FindsTheFolderByEitherSeparator) {
    EXPECT_EQ(platform::FolderOf(GetParam().path), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FolderOfTest,
    ::testing::Values(FolderCase{"Backslash", "C:\\work\\app.hex", "C:\\work\\"},
                      FolderCase{"Slash", "C:/work/app.hex", "C:/work/"},
                      FolderCase{"Mixed", "work/sub\\app.hex", "work/sub\\"},
                      FolderCase{"DriveOnly", "D:app.hex", "D:"}, FolderCase{"BareName", "app.hex", "."},
                      FolderCase{"Share", "\\\\server\\share\\app.hex", "\\\\server\\share\\"}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

} // namespace
