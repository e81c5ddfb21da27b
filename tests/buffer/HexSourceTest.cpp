// What a load says about its source beyond accepting or refusing it: the reason a file cannot be
// opened, a source that is not a regular file refused at once, and the warnings about files
// that load all the same. And where a save writes: beside the destination and renamed over it,
// or into it in place; and the lock that keeps a file to one writer.
#include <chrono>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include "AsNobody.h"
#include "BufferTestSupport.h"
#include "HexFile.h"
#include "PlatformFiles.h"

using namespace tarnwik_test;

namespace {

// Runs HexFile against real files in the fixture's temporary folder. Most tests write a source
// with WriteHex, open it into a fresh HexFile and then check the error texts, the load warnings or
// what Save left on the disk. Open comes before Save, since a save writes the buffer that the load
// filled. Inode numbers taken before and after a save tell a replaced destination from one that
// was overwritten. Where root would pass a permission check that the test relies on, RerunAsNobody
// comes first.
class HexSourceTest : public TempFolderTest {};

TEST_F(HexSourceTest, SourcesThatCannotBeOpenedSayWhy) {
    const std::string fifo = Path("pipe.hex");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A blocking open of a FIFO waits for a writer, and /dev/zero has no end, so both must be
    // refused by their file type before anything is read. The reasons without a full stop are the
    // system's own texts for ENOENT and ENOTDIR; the last case gets ENOTDIR because its path uses
    // a regular file as a folder.
    const struct {
        const char* name;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing", Path("missing.hex"), "No such file or directory"},
        {"a folder", m_Folder, "It is a folder, not a file."},
        {"a FIFO with no writer", fifo, "It is not a regular file (a FIFO, a device or a socket)."},
        {"a device", "/dev/zero", "It is not a regular file (a FIFO, a device or a socket)."},
        {"inside a file", WriteHex("plain.hex", END_RECORD + "\r\n") + "/x.hex", "Not a directory"},
    };
    for (const auto& c : cases) {
        HexFile file;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(file.Open(c.path.c_str(), FILE_READ)) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
        EXPECT_STREQ(file.OpenErrorText(), "Could not open file.") << c.name;
        EXPECT_EQ(file.ErrorReason(), c.reason) << c.name;
        // Checked while the HexFile still exists, so a working copy that is removed only when the
        // object goes would show here.
        EXPECT_TRUE(WorkingCopies().empty()) << c.name;
    }
}

TEST_F(HexSourceTest, UnreadableSourceSaysPermissionDenied) {
    if (RerunAsNobody()) { // root reads every file
        return;
    }
    const std::string path = WriteHex("locked.hex", Lines({DataRecord(0, 16), END_RECORD}));
    chmod(path.c_str(), 0);
    HexFile file;
    EXPECT_FALSE(file.Open(path.c_str(), FILE_READ));
    EXPECT_EQ(file.ErrorReason(), "Permission denied");
}

TEST_F(HexSourceTest, TemporaryFolderThatCannotBeWrittenIsNamed) {
    const std::string source = WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD}));
    const std::string missing = m_Folder + "/no-such-folder";
    // Set after the source is written, so the missing folder affects only the working copy that
    // Open makes. Reading needs such a copy as well as writing, hence both modes below. The last
    // argument replaces a TMPDIR that is already set.
    setenv("TMPDIR", missing.c_str(), 1);
    for (const std::uint8_t mode : {FILE_READ, FILE_WRITE}) {
        HexFile file;
        EXPECT_FALSE(file.Open(source.c_str(), mode));
        EXPECT_STREQ(file.OpenErrorText(), "Could not open file.");
        EXPECT_EQ(file.ErrorReason(),
                  "The temporary folder " + missing + " cannot be written: No such file or directory");
    }
}

// The lock that keeps a file to one writer: a second open of the file is refused it while the
// first holds it, readers are not hindered, and closing lets it go.
TEST_F(HexSourceTest, LockKeepsAFileToOneWriter) {
    const std::string content = "0000010 AA 55\r\n";
    ExpectLockKeepsAFileToOneWriter(WriteHex("Verify.dat", content), content);
}

// The warnings are compared as a whole list, so their number and order count; an empty list means
// that the load must say nothing.
struct WarningCase {
    const char* name;
    std::string content;
    std::vector<std::string> warnings;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const WarningCase& c, std::ostream* os) {
    *os << c.name;
}

class HexWarningTest : public TempFolderTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(HexWarningTest, LoadsAndWarns) {
    const WarningCase& c = GetParam();
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", c.content).c_str(), FILE_READ)) << file.OpenErrorText();
    EXPECT_EQ(file.LoadWarnings(), c.warnings);
}

const WarningCase WARNING_CASES[] = {
    {"CompleteFile", Lines({DataRecord(0, 16), END_RECORD}), {}},
    {"CtrlZAfterTheEndRecord", Lines({DataRecord(0, 16), END_RECORD}) + "\x1A", {}},
    {"CtrlZThenBlanks", Lines({DataRecord(0, 16), END_RECORD}) + "\x1A\r\n  \x1A", {}},
    {"NoEndRecord", Lines({DataRecord(0, 16)}), {"Warning: the file has no end record."}},
    {"CutByCtrlZ",
     Lines({DataRecord(0, 16)}) + "\x1A" + Lines({DataRecord(0x10, 16), END_RECORD}),
     {"Warning: a Ctrl-Z character ends the file at line 2; what follows it is not read.",
      "Warning: the file has no end record."}},
    {"DataAfterTheEndRecord",
     Lines({DataRecord(0, 16), END_RECORD, DataRecord(0x100, 16), END_RECORD}),
     {"Warning: the file has an end record before its last data (data at line 3)."}},
    {"RecordAfterAChecksum",
     Lines({DataRecord(0, 16), DataRecord(0x10, 16) + " " + DataRecord(0x20, 16), END_RECORD}),
     {"Warning: line 2 holds another record after its checksum; that record is not read."}},
};

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique
// in the suite.
INSTANTIATE_TEST_SUITE_P(Files, HexWarningTest, ::testing::ValuesIn(WARNING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Where a save writes.

ino_t InodeOf(const std::string& path) {
    struct stat info {};
    // Follows symbolic links; 0 stands for a failed stat.
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(HexSourceTest, SaveRenamesOverAFileOfOneLink) {
    const std::string destination = WriteHex("out.hex", "old\r\n");
    const ino_t before = InodeOf(destination);
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD})).c_str(), FILE_READ));
    ASSERT_TRUE(file.Save(destination.c_str()));
    EXPECT_EQ(ReadWholeFile(destination), Lines({DataRecord(0, 16), END_RECORD}));
    // The old file still exists while the new one is written beside it, so the two cannot share an
    // inode number.
    EXPECT_NE(InodeOf(destination), before) << "a new file renamed over the old one";
}

// A file that no one may write is not replaced, by its owner or by root: it stays as it was.
TEST_F(HexSourceTest, SaveLeavesAReadOnlyFileAlone) {
    const std::string destination = WriteHex("precious.hex", "precious\r\n");
    // Mode 0444 does not stop root, and a rename needs write access only to the folder, so the
    // refusal has to come from looking at the file's permission bits. That is why this test needs
    // no RerunAsNobody.
    ASSERT_EQ(chmod(destination.c_str(), 0444), 0);
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD})).c_str(), FILE_READ));
    EXPECT_FALSE(file.Save(destination.c_str()));
    EXPECT_EQ(file.ErrorReason(), "It is read-only.");
    EXPECT_EQ(ReadWholeFile(destination), "precious\r\n");
    EXPECT_EQ(FolderEntries(m_Folder).size(), 3u) << "only in.hex, precious.hex and the working folder";
}

TEST_F(HexSourceTest, SaveWritesAFileOfTwoLinksInPlace) {
    const std::string destination = WriteHex("out.hex", "old\r\n");
    const std::string other = Path("other-name.hex");
    // A rename over out.hex would leave the old content under the second name and split the two
    // links.
    ASSERT_EQ(link(destination.c_str(), other.c_str()), 0);
    chmod(destination.c_str(), 0640);
    const ino_t before = InodeOf(destination);
    HexFile file;
    // The source has bare line feeds, but the result is compared with the default line ends of
    // Lines: Save writes the records anew and does not copy the source's bytes.
    ASSERT_TRUE(
        file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD}, "\n")).c_str(), FILE_READ));
    ASSERT_TRUE(file.Save(destination.c_str()));
    EXPECT_EQ(InodeOf(destination), before);
    EXPECT_EQ(ReadWholeFile(other), Lines({DataRecord(0, 16), END_RECORD}))
        << "the other link sees the saved file";
    struct stat info {};
    ASSERT_EQ(stat(destination.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(WorkingCopies().size(), 1u) << "only the working copy; the staged copy is gone";
}

TEST_F(HexSourceTest, SaveThroughASymbolicLinkKeepsTheLink) {
    const std::string target = WriteHex("target.hex", "old\r\n");
    const std::string linkName = Path("link.hex");
    ASSERT_EQ(symlink(target.c_str(), linkName.c_str()), 0);
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD})).c_str(), FILE_READ));
    ASSERT_TRUE(file.Save(linkName.c_str()));
    struct stat info {};
    // lstat looks at the link itself, where stat would report the target. A rename over link.hex
    // would have put a regular file here and left target.hex old.
    ASSERT_EQ(lstat(linkName.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadWholeFile(target), Lines({DataRecord(0, 16), END_RECORD}));
}

TEST_F(HexSourceTest, SaveIntoAFolderThatCannotBeWrittenGoesInPlace) {
    if (RerunAsNobody()) { // root writes into every folder
        return;
    }
    const std::string folder = Path("locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string destination = folder + "/out.hex";
    WriteWholeFile(destination, "old\r\n");
    // Without write permission on the folder no entry can be added or renamed, but out.hex itself
    // can still be written.
    chmod(folder.c_str(), 0500);
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD})).c_str(), FILE_READ));
    // The result is kept and asserted only after the folder's mode is restored, because a failing
    // ASSERT returns at once and would leave a folder that cannot be emptied.
    const bool saved = file.Save(destination.c_str());
    // A name that does not exist yet needs a new folder entry, so there is nothing to write in
    // place.
    EXPECT_FALSE(file.Save((folder + "/new.hex").c_str())) << "no new file in that folder";
    chmod(folder.c_str(), 0700);
    ASSERT_TRUE(saved) << file.ErrorReason();
    EXPECT_EQ(ReadWholeFile(destination), Lines({DataRecord(0, 16), END_RECORD}));
}

} // namespace
