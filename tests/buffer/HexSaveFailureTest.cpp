// A save that fails in the middle (the disk fills up): the user's file is as it was, no half
// written copy is left beside it or in the temporary folder, and the working copy still holds the
// whole buffer, so that the next save, with room again, writes all of it. POSIX only: the full
// disk is a file-size limit on this process.
#include <algorithm>
#include <ostream>
#include <unistd.h>

#include "BufferTestSupport.h"
#include "FileSizeLimit.h"
#include "HexFile.h"

using namespace tarnwik_test;

namespace {

enum class Destination {
    NONE,      // a new file
    ONE_LINK,  // a file of one link: a copy is written beside it and renamed over it
    TWO_LINKS, // a file of two links: a copy staged in the temporary folder, then written in place
};

struct FailedSaveCase {
    const char* name;
    Destination destination;
    bool staged; // the failure comes while the copy is staged in the temporary folder
};

void PrintTo(const FailedSaveCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedSave : public TempFolderTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, LeavesNoCopyAndLosesNothing) {
    const FailedSaveCase& c = GetParam();
    std::vector<std::uint8_t> bytes(4096);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    const std::string image = HexText(0, bytes); // some 11 KB of text
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", image).c_str(), FILE_READ)) << file.OpenErrorText();
    const std::string destination = Path("out.hex");
    const std::string old = Lines({DataRecord(0, 16, 0x42), END_RECORD});
    if (c.destination != Destination::NONE) {
        WriteHex("out.hex", old);
    }
    if (c.destination == Destination::TWO_LINKS) {
        ASSERT_EQ(link(destination.c_str(), Path("other-name.hex").c_str()), 0);
    }
    std::vector<std::string> folder = FolderEntries(m_Folder);
    std::sort(folder.begin(), folder.end());

    bool saved = true;
    {
        FileSizeLimit full(4096);
        saved = file.Save(destination.c_str());
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(file.ErrorReason(), c.staged ? "The temporary folder " + m_WorkFolder + " cannot take the file."
                                           : "The file could not be written completely.");
    std::vector<std::string> after = FolderEntries(m_Folder);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, folder) << "no copy beside the destination, and no destination made";
    EXPECT_EQ(WorkingCopies().size(), 1u) << "no staged copy left in the temporary folder";
    if (c.destination != Destination::NONE) {
        EXPECT_EQ(ReadWholeFile(destination), old);
    }
    if (c.destination == Destination::TWO_LINKS) {
        EXPECT_EQ(ReadWholeFile(Path("other-name.hex")), old);
    }

    // With room again the same working copy saves the whole buffer.
    ASSERT_TRUE(file.Save(destination.c_str())) << file.ErrorReason();
    EXPECT_EQ(ReadWholeFile(destination), image);
    EXPECT_EQ(WorkingCopies().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(DiskFull, FailedSave,
                         ::testing::Values(FailedSaveCase{"NewFile", Destination::NONE, false},
                                           FailedSaveCase{"FileOfOneLink", Destination::ONE_LINK, false},
                                           FailedSaveCase{"FileOfTwoLinks", Destination::TWO_LINKS, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
