// The hex working file: what a load accepts and refuses, the blocks it hands out, the byte
// count, the working copies, writing and saving.
#include "HexFile.h"
#include "BufferTestSupport.h"
#include "HexImage.h"
#include "WorkingCopy.h"
#include <ostream>
#ifndef _WIN32
#include <sys/stat.h>

#include "FileSizeLimit.h"
#endif

#include <cstring>
#include <filesystem>
#include <regex>

using namespace tarnwik_test;

namespace {

// Every call from ReadBlockNumber(0) on, as "address:length" for a block, "end" for true with
// length 0, "none" for false at the end and "invalid@N" for a bad line N.
std::string DescribeBlocks(HexFile& file, int capacity,
                           std::vector<std::vector<std::uint8_t>>* bytes = nullptr) {
    // Reading starts afresh at block 0 on each call of this helper, so a test can describe the
    // same file more than once, or after other reads, and get the same text.
    std::string text;
    // The area is sized by BlockAreaSize, not by the capacity itself, because a block may be
    // longer than the capacity asked for: at capacity 16 a 32-byte record comes back whole as
    // "0:32".
    std::vector<std::uint8_t> area(static_cast<std::size_t>(BlockAreaSize(capacity)));
    // The cap of 200 calls ends the loop even if reading never returns false. A result of length 0
    // does not end it, which is how "end none" comes about for a file holding just an end record.
    for (int call = 0; call < 200; ++call) {
        std::uint32_t address = 0;
        // The length goes in as the capacity and comes out as the size of the block, so it has to
        // be set again before each call.
        int length = capacity;
        const bool ok = call == 0 ? file.ReadBlockNumber(0, address, area.data(), length)
                                  : file.ReadBlock(address, area.data(), length);
        char item[48];
        if (!ok) {
            // False alone does not tell a bad line from the end of the file. LastReadInvalid makes
            // the difference, and ErrorLine is asked for just in that case.
            if (file.LastReadInvalid()) {
                std::snprintf(item, sizeof item, "invalid@%ld", file.ErrorLine());
            } else {
                std::snprintf(item, sizeof item, "none");
            }
        } else if (length == 0) {
            std::snprintf(item, sizeof item, "end");
        } else {
            std::snprintf(item, sizeof item, "%x:%d", address, length);
            // One vector is added per block that has bytes, so bytes[0] is the first block in the
            // text. "end", "none" and "invalid" add nothing.
            if (bytes != nullptr) {
                bytes->emplace_back(area.begin(), area.begin() + length);
            }
        }
        text += (text.empty() ? "" : " ") + std::string(item);
        if (!ok) {
            break;
        }
    }
    return text;
}

// Record i stands at start + i * size and its bytes count up from i, so neighbouring records
// differ: with size 16, record 1 covers 0x10 to 0x1F with the values 1 to 16. The address is cut
// to 16 bits, so the records must stay below 64K to be contiguous.
std::vector<std::string> ContiguousRecords(int records, int size, std::uint16_t start = 0) {
    std::vector<std::string> lines;
    for (int i = 0; i < records; ++i) {
        lines.push_back(DataRecord(static_cast<std::uint16_t>(start + i * size), size, i));
    }
    return lines;
}

// The first list is taken by value and the longer copy is returned, so a caller can keep one list
// and give it different tails.
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

class HexFileTest : public TempFolderTest {};

// ---------------------------------------------------------------------------------------------
// Files that load: their byte count and the blocks they hand out.

struct LoadCase {
    // GoogleTest builds the test's name from this, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char* name;
    std::string content;
    // The capacity decides when a block stops taking records; it does not cut a record. With 512,
    // 32 records of 16 bytes fill a block and the 33rd opens the next one at 0x200.
    int capacity;
    // Counts the distinct addresses that hold data. Filler in a gap is left out: records at 0 and
    // 0x20 give a block of 48 bytes but a count of 32. A repeated identical record adds nothing
    // either, although its block is handed out again.
    std::uint32_t byteCount;
    // Expected text in the form DescribeBlocks produces, with addresses in hexadecimal and lengths
    // in decimal.
    const char* blocks;
};

// Test output names the row, not its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class HexLoadTest : public TempFolderTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(HexLoadTest, CountsAndHandsOutBlocks) {
    const LoadCase& c = GetParam();
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", c.content).c_str(), FILE_READ)) << file.OpenErrorText();
    // Checked before any block is read: the count has to be complete when Open returns, not built
    // up by reading.
    EXPECT_EQ(file.ByteCount(), c.byteCount);
    EXPECT_EQ(DescribeBlocks(file, c.capacity), c.blocks);
}

// Gaps: a block ending at 0x110 still takes a record at 0x120, 16 bytes on, giving 0x24 = 36
// bytes, while one at 0x121 starts a new block. End records: one closes the block before it, so
// data at 0x10 after it is not joined to the block at 0, and those ahead of the first data are
// skipped. Addresses: a segment value counts 16 bytes a step, 0x1234 * 16 + 0x10 = 0x12350, a
// linear value counts 64K, and a later upper address record replaces the earlier one instead of
// adding to it.
const LoadCase LOAD_CASES[] = {
    {"OnlyEndRecord", Lines({END_RECORD}), 192, 0, "end none"},
    {"EmptyFile", "", 192, 0, "none"},
    {"NoEndRecordEndsAtFileEnd", Lines({DataRecord(0, 16), DataRecord(0x10, 16)}), 192, 32, "0:32 none"},
    {"LastLineWithoutLineEnd", Lines({DataRecord(0, 16)}) + END_RECORD, 192, 16, "0:16 none"},
    {"BlankLineAfterEndRecord", Lines({DataRecord(0, 16), END_RECORD, ""}), 192, 16, "0:16 none"},
    {"DataAfterEndRecordIsDelivered",
     Lines({DataRecord(0, 16), END_RECORD, DataRecord(0x100, 16), END_RECORD}), 192, 32, "0:16 100:16 none"},
    {"EndRecordClosesTheBlockItEnds",
     Lines({DataRecord(0, 16), END_RECORD, DataRecord(0x10, 16), END_RECORD}), 192, 32, "0:16 10:16 none"},
    {"EndRecordsBeforeAnyDataAreSkipped",
     Lines({END_RECORD, END_RECORD, "", DataRecord(0x40, 16), END_RECORD}), 192, 16, "40:16 none"},
    {"IdenticalDuplicateRecordCountsOnce",
     Lines({DataRecord(0, 16), DataRecord(0x10, 16), DataRecord(0, 16), END_RECORD}), 192, 32,
     "0:32 0:16 none"},
    {"JoinedImagesRepeatingTheirBytes",
     Lines({DataRecord(0, 16), DataRecord(0x10, 8), END_RECORD, DataRecord(0, 16), DataRecord(0x10, 8),
            END_RECORD}),
     192, 24, "0:24 0:24 none"},
    {"RowsApartByThirtyTwoJoin", Lines({DataRecord(0, 16), DataRecord(0x20, 16), END_RECORD}), 192, 32,
     "0:48 none"},
    {"RowsApartByFortyEightSplit", Lines({DataRecord(0, 16), DataRecord(0x30, 16), END_RECORD}), 192, 32,
     "0:16 30:16 none"},
    {"GapRuleAt0x120Joins", Lines({DataRecord(0x100, 16), DataRecord(0x120, 4), END_RECORD}), 192, 20,
     "100:36 none"},
    {"GapRuleAt0x121Splits", Lines({DataRecord(0x100, 16), DataRecord(0x121, 4), END_RECORD}), 192, 20,
     "100:16 121:4 none"},
    {"Capacity512Takes32RecordsAndKeepsThe33rd", Lines(With(ContiguousRecords(40, 16), {END_RECORD})), 512,
     640, "0:512 200:128 none"},
    {"Capacity16TakesA32ByteRecordWhole", Lines({DataRecord(0, 32), DataRecord(0x20, 16), END_RECORD}), 16,
     48, "0:32 20:16 none"},
    {"RecordOf255BytesIsReadWhole", Lines({DataRecord(0, 255), DataRecord(0xFF, 1), END_RECORD}), 512, 256,
     "0:255 ff:1 none"},
    {"ZeroUpperAddressChangesNothing", Lines({LinearRecord(0), DataRecord(0, 16), END_RECORD}), 192, 16,
     "0:16 none"},
    {"UpperAddressOne", Lines({LinearRecord(1), DataRecord(0, 16), END_RECORD}), 192, 16, "10000:16 none"},
    {"SegmentAddressTimesSixteen", Lines({SegmentRecord(0x1234), DataRecord(0x10, 16), END_RECORD}), 192, 16,
     "12350:16 none"},
    {"SegmentThenLinearReplaces",
     Lines({SegmentRecord(0x1000), DataRecord(0, 16), LinearRecord(2), DataRecord(0, 16), END_RECORD}), 192,
     32, "10000:16 20000:16 none"},
    {"StartAddressRecordsArePassedOver",
     Lines({RecordLine(3, 0, {0, 0, 1, 0}), DataRecord(0, 16), RecordLine(5, 0, {0, 0, 0x80, 0}),
            DataRecord(0x10, 16), END_RECORD}),
     192, 32, "0:32 none"},
    {"DataRecordWithoutDataIsPassedOver",
     Lines({DataRecord(0, 16), RecordLine(0, 0x10, {}), DataRecord(0x10, 16), END_RECORD}), 192, 32,
     "0:32 none"},
    {"RecordBackInTheRowKeepsTheBlockWhole",
     Lines({DataRecord(0x00, 4), DataRecord(0x08, 8), DataRecord(0x04, 2), END_RECORD}), 192, 14,
     "0:16 none"},
    {"RecordBelowTheBlockStartsAnother", Lines({DataRecord(0x100, 16), DataRecord(0x0F0, 16), END_RECORD}),
     192, 32, "100:16 f0:16 none"},
    {"UpperRecordReadAgainWithTheRecordItMoves",
     Lines({DataRecord(0xFFF0, 16), LinearRecord(1), DataRecord(0x1000, 16), END_RECORD}), 192, 32,
     "fff0:16 11000:16 none"},
    {"RecordRunsOnAcross64KUnderLinearBase", Lines({LinearRecord(1), DataRecord(0xFFF8, 16), END_RECORD}),
     192, 16, "1fff8:16 none"},
    {"ByteCount16ByteRecords",
     Lines({DataRecord(0, 16), DataRecord(0x10, 16), DataRecord(0x20, 16), END_RECORD}), 192, 48,
     "0:48 none"},
    {"ByteCountOne32ByteRecord", Lines({DataRecord(0, 32), END_RECORD}), 192, 32, "0:32 none"},
    {"ByteCountTwo8ByteRecordsInOneRow", Lines({DataRecord(0, 8), DataRecord(8, 8), END_RECORD}), 192, 16,
     "0:16 none"},
};

// The lambda puts the row's name at the end of the test's name, as in
// Files/HexLoadTest.CountsAndHandsOutBlocks/EmptyFile, so a single row can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Files, HexLoadTest, ::testing::ValuesIn(LOAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HexFileTest, GapsInsideABlockReadAs0xFF) {
    HexFile file;
    ASSERT_TRUE(file.Open(
        WriteHex("in.hex", Lines({DataRecord(0, 16, 0x10), DataRecord(0x20, 16, 0x30), END_RECORD})).c_str(),
        FILE_READ));
    std::vector<std::vector<std::uint8_t>> bytes;
    // An assertion, not an expectation: the loop below indexes bytes[0] up to 47 and needs one
    // block of exactly 48 bytes.
    ASSERT_EQ(DescribeBlocks(file, 192, &bytes), "0:48 none");
    for (int i = 0; i < 48; ++i) {
        // Bytes 0 to 15 come from the first record as 0x10 to 0x1F, 16 to 31 are the missing row,
        // and 32 to 47 come from the second record as 0x30 to 0x3F. Byte 33, for example, is 0x31.
        const int expected = i < 16 ? 0x10 + i : i < 32 ? 0xFF : 0x30 + i - 32;
        EXPECT_EQ(bytes[0][static_cast<std::size_t>(i)], expected) << "byte " << i;
    }
}

TEST_F(HexFileTest, LineEndsLetterCaseAndCtrlZReadTheSame) {
    // The upper address record is there so that lines other than plain data go through each
    // variant too. The data adds up to 20 * 16 bytes below 64K and 32 more at 0x10040.
    const std::vector<std::string> lines =
        With(ContiguousRecords(20, 16), {LinearRecord(1), DataRecord(0x40, 32, 7), END_RECORD});
    std::string lower = Lines(lines);
    for (char& ch : lower) {
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF. CR, LF, digits and colons pass through unchanged.
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    const struct {
        const char* name;
        std::string content;
    } variants[] = {
        {"CR LF", Lines(lines)},
        {"LF", Lines(lines, "\n")},
        {"lower case", lower},
        {"Ctrl-Z ends the file", Lines(lines) + "\x1A" + "garbage that is never read\r\n"},
        {"CR alone", Lines(lines, "\r")},
        {"CR alone, the last line without one", Lines(lines, "\r").substr(0, Lines(lines, "\r").size() - 1)},
    };
    std::vector<std::vector<std::uint8_t>> reference;
    // The same object is opened again for each variant without a Close between, so state left from
    // the variant before would show up as a difference here.
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("ref.hex", Lines(lines)).c_str(), FILE_READ));
    // The CR LF file sets the reference, and the variants must match it in block layout as well as
    // in the bytes.
    const std::string referenceBlocks = DescribeBlocks(file, 192, &reference);
    for (const auto& v : variants) {
        ASSERT_TRUE(file.Open(WriteHex("v.hex", v.content).c_str(), FILE_READ)) << v.name;
        std::vector<std::vector<std::uint8_t>> bytes;
        EXPECT_EQ(DescribeBlocks(file, 192, &bytes), referenceBlocks) << v.name;
        EXPECT_EQ(bytes, reference) << v.name;
        EXPECT_EQ(file.ByteCount(), 20u * 16 + 32) << v.name;
        // The working copy holds CR LF line ends whatever the file had.
        const std::string copy = ReadWorkingCopy(file.WorkingName());
        const std::string name = v.name;
        // Line ends are made uniform in the copy but letter case is kept, so the lower case
        // variant has to come back in lower case.
        const std::string expected = name == "lower case" ? lower : Lines(lines);
        // A last line without a line end is not given one: the expected copy then lacks the final
        // CR LF, two characters. The name of the variant selects this case, so renaming it changes
        // what is expected.
        EXPECT_EQ(copy, name.find("without") != std::string::npos ? expected.substr(0, expected.size() - 2)
                                                                  : expected)
            << v.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Files that are refused, naming the line; a refused load leaves no working copy.

struct BadCase {
    const char* name;
    std::string content;
    const char* error;
};

// Test output names the row, not its bytes.
void PrintTo(const BadCase& c, std::ostream* os) {
    *os << c.name;
}

class HexBadFileTest : public TempFolderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(HexBadFileTest, RefusesNamingTheLine) {
    const BadCase& c = GetParam();
    HexFile file;
    EXPECT_FALSE(file.Open(WriteHex("bad.hex", c.content).c_str(), FILE_READ));
    EXPECT_STREQ(file.OpenErrorText(), c.error);
    // A refused load must look as if nothing had been opened: no open file, no bytes counted from
    // the good lines before the bad one, and no working copy.
    EXPECT_EQ(file.FileOpen(), 0);
    EXPECT_EQ(file.ByteCount(), 0u);
    EXPECT_TRUE(WorkingCopies().empty());
}

std::string BreakChecksum(std::string line) {
    // The last character is the low digit of the checksum. It is swapped for a different digit
    // that is still valid hexadecimal, so F9 becomes F0 and 40 becomes 41, and the line fails for
    // its sum and not for a bad character. The line must not be empty or carry a line end.
    line.back() = line.back() == '0' ? '1' : '0';
    return line;
}

// When several lines are bad the first one is named, whichever kind it is. An overlap of a single
// byte is enough: 9 bytes at 0x18 reach 0x20, where a record already stands with another value. At
// 0xFFF8, 16 bytes run to 0x10008, which is refused past a segment's 64K and, under linear base
// 0xFFFF, past 2^32; under linear base 1 the same record loads. A blank line is refused between
// data lines but accepted after an end record.
const BadCase BAD_CASES[] = {
    {"WrongChecksumAtFirstLine", Lines({BreakChecksum(DataRecord(0, 16)), END_RECORD}),
     "Invalid record at line 1."},
    {"WrongChecksumAtLine7",
     Lines(With(ContiguousRecords(6, 16), {BreakChecksum(DataRecord(0x60, 16)), END_RECORD})),
     "Invalid record at line 7."},
    {"NotAHexDigit", Lines({DataRecord(0, 16), ":10001000G00102030405060708090A0B0C0D0E0F68", END_RECORD}),
     "Invalid record at line 2."},
    {"NoColon", Lines({DataRecord(0, 16), DataRecord(0x10, 16), DataRecord(0x20, 16).substr(1), END_RECORD}),
     "Invalid record at line 3."},
    {"LineEndsEarly", Lines({DataRecord(0, 16).substr(0, 20), END_RECORD}), "Invalid record at line 1."},
    {"BlankLineBeforeEndRecord", Lines({DataRecord(0, 16), "", DataRecord(0x10, 16), END_RECORD}),
     "Invalid record at line 2."},
    {"UnknownRecordType", Lines({DataRecord(0, 16), RecordLine(6, 0, {1, 2}), END_RECORD}),
     "Invalid record at line 2."},
    {"EndRecordWithData", Lines({DataRecord(0, 16), RecordLine(1, 0, {1}), END_RECORD}),
     "Invalid record at line 2."},
    {"UpperAddressRecordOfWrongLength", Lines({RecordLine(4, 0, {0, 1, 2}), DataRecord(0, 16), END_RECORD}),
     "Invalid record at line 1."},
    {"WrongChecksumBeforeAComment",
     Lines({DataRecord(0, 16), BreakChecksum(DataRecord(0x10, 16)) + " ; ok", END_RECORD}),
     "Invalid record at line 2."},
    {"BlankInsideTheData", Lines({DataRecord(0, 16).insert(20, " "), END_RECORD}),
     "Invalid record at line 1."},
    {"ChecksumCutShortByAComment",
     Lines({DataRecord(0, 16).substr(0, 42) + ";" + DataRecord(0, 16).substr(43), END_RECORD}),
     "Invalid record at line 1."},
    {"CommentWithoutARecord", Lines({DataRecord(0, 16), "; a comment line", END_RECORD}),
     "Invalid record at line 2."},
    {"LinearRecordCutShortBeforeItsChecksum", Lines({":02000004000 ", DataRecord(0, 16), END_RECORD}),
     "Invalid record at line 1."},
    {"RecordPastItsSegment", Lines({SegmentRecord(0x1000), DataRecord(0xFFF8, 16), END_RECORD}),
     "Invalid record at line 2."},
    {"RecordPastFourGigabytes", Lines({LinearRecord(0xFFFF), DataRecord(0xFFF8, 16), END_RECORD}),
     "Invalid record at line 2."},
    {"LineCutInTwo",
     Lines({DataRecord(0, 16), DataRecord(0x10, 64).substr(0, 70), DataRecord(0x10, 64).substr(70),
            END_RECORD}),
     "Invalid record at line 2."},
    {"OverlappingRecords", Lines({DataRecord(0, 16), DataRecord(0x20, 16), DataRecord(0x18, 16), END_RECORD}),
     "Overlapping record at line 3."},
    {"RecordOverlappingOneAboveIt", Lines({DataRecord(0x20, 16), DataRecord(0x18, 9), END_RECORD}),
     "Overlapping record at line 2."},
    {"DuplicateWithOneByteChanged",
     Lines({DataRecord(0, 16), DataRecord(0x10, 16), DataRecord(0x10, 16, 1), END_RECORD}),
     "Overlapping record at line 3."},
    {"ContradictionAfterAnEndRecord",
     Lines({DataRecord(0, 16), END_RECORD, DataRecord(0, 16), DataRecord(8, 4, 9), END_RECORD}),
     "Overlapping record at line 4."},
    {"ContradictionBeforeALaterBadLine",
     Lines({DataRecord(0, 16), DataRecord(0, 16, 2), BreakChecksum(DataRecord(0x10, 16)), END_RECORD}),
     "Overlapping record at line 2."},
    {"GarbageAfterTheEndRecord", Lines({DataRecord(0, 16), END_RECORD, "not a record"}),
     "Invalid record at line 3."},
};

INSTANTIATE_TEST_SUITE_P(Files, HexBadFileTest, ::testing::ValuesIn(BAD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What follows a record's checksum is not read: lines that other tools write with blanks or
// comments after their records load as the same lines without them.

struct TrailingCase {
    const char* name;
    // The end record gets it as well as the data and address records.
    const char* after; // put after the checksum of every line
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay beside
// the struct. Without it a failing row could be printed as raw bytes.
void PrintTo(const TrailingCase& c, std::ostream* os) {
    *os << c.name;
}

class HexTrailingTextTest : public TempFolderTest, public ::testing::WithParamInterface<TrailingCase> {};

TEST_P(HexTrailingTextTest, LoadsAsTheLinesWithoutIt) {
    // A mix of record types, since the place of the checksum is found differently for data and for
    // upper address records. The segment record moves the later data to 0x20020, so an address
    // line misread because of its trailing text would change the blocks.
    const std::vector<std::string> lines = {LinearRecord(1),
                                            DataRecord(0, 16),
                                            DataRecord(0x10, 16, 16),
                                            SegmentRecord(0x2000),
                                            DataRecord(0x20, 32, 7),
                                            RecordLine(5, 0, {0, 0, 1, 0}),
                                            END_RECORD};
    // This object stays open while the second file is loaded, so two working copies exist at once
    // and must not disturb each other.
    HexFile clean;
    ASSERT_TRUE(clean.Open(WriteHex("clean.hex", Lines(lines)).c_str(), FILE_READ));
    std::vector<std::vector<std::uint8_t>> cleanBytes;
    const std::string cleanBlocks = DescribeBlocks(clean, 192, &cleanBytes);

    std::vector<std::string> trailed;
    for (const std::string& line : lines) {
        trailed.push_back(line + GetParam().after);
    }
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("trailed.hex", Lines(trailed)).c_str(), FILE_READ))
        << file.OpenErrorText();
    std::vector<std::vector<std::uint8_t>> bytes;
    EXPECT_EQ(DescribeBlocks(file, 192, &bytes), cleanBlocks);
    EXPECT_EQ(bytes, cleanBytes);
    EXPECT_EQ(file.ByteCount(), clean.ByteCount());
    // Trailing text is passed over silently: it neither fails the load nor leaves a warning.
    EXPECT_TRUE(file.LoadWarnings().empty());
}

// The row with more hexadecimal digits shows that a record ends where its length says and not
// where the digits stop. The one with "#1" needs no blank between the checksum and the comment.
INSTANTIATE_TEST_SUITE_P(Files, HexTrailingTextTest,
                         ::testing::Values(TrailingCase{"Spaces", "   "}, TrailingCase{"Tab", "\t"},
                                           TrailingCase{"SemicolonComment", " ; set by the linker"},
                                           TrailingCase{"SlashComment", "// boot block"},
                                           TrailingCase{"CommentRightAfter", "#1"},
                                           TrailingCase{"MoreHexDigits", "00FF"},
                                           TrailingCase{"ControlCharacters", "\x01\x7F"}),
                         [](const auto& info) { return std::string(info.param.name); });

// An upper address record reads its four digits and its checksum after them whatever its
// length says; what follows is not read.
TEST_F(HexFileTest, UpperAddressRecordIsReadWhateverItsLength) {
    // Each checksum fits the length the line states: 2 + 4 + 1 = 7 gives F9, 0 + 4 + 1 = 5 gives
    // FB and 4 + 4 + 1 = 9 gives F7. A record of length 3 with the data 00 01 02 is refused in the
    // table above for the same reason: 02 is read as its checksum, where F8 would be needed.
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"length 2", ":020000040001F9"},
        {"length 0", ":000000040001FB"},
        {"length 4, text after", ":040000040001F7 0000"},
    };
    for (const auto& c : cases) {
        HexFile file;
        ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({c.line, DataRecord(0x20, 16), END_RECORD})).c_str(),
                              FILE_READ))
            << c.name << ": " << file.OpenErrorText();
        // The upper value 1 stands for 0x10000, to which the record's own 0x20 is added.
        EXPECT_EQ(DescribeBlocks(file, 192), "10020:16 none") << c.name;
    }
}

TEST_F(HexFileTest, FileThatCannotBeOpenedLeavesNothingBehind) {
    // One object takes all three failures in turn, so each Open must set its own result after a
    // failed one.
    HexFile file;
    EXPECT_FALSE(file.Open(Path("missing.hex").c_str(), FILE_READ));
    EXPECT_STREQ(file.OpenErrorText(), "Could not open file.");
    EXPECT_FALSE(file.Open(m_Folder.c_str(), FILE_READ)); // a folder cannot be copied
    EXPECT_STREQ(file.OpenErrorText(), "Could not open file.");
    EXPECT_FALSE(file.Open("/dev/zero", FILE_READ)); // nor a device without end
    EXPECT_STREQ(file.OpenErrorText(), "Could not open file.");
    EXPECT_TRUE(WorkingCopies().empty());
}

// ---------------------------------------------------------------------------------------------
// A load in pieces gives what a load in one call gives, wherever the pieces are cut (inside a
// CR LF, a line, a Ctrl-Z's neighbourhood): the same verdict, count, blocks and texts.

std::string DescribeLoad(HexFile& file, bool opened) {
    // Blocks are read only after a successful load. A refusal is described by its two texts
    // instead, so that whole and piecewise loads can be compared as strings in either case.
    if (!opened) {
        return std::string("refused: ") + file.OpenErrorText() + " / " + file.OpenFailureReason();
    }
    std::string warnings;
    for (const std::string& warning : file.LoadWarnings()) {
        warnings += " | " + warning;
    }
    // The warnings come last, each after a bar, so a load that differs only in its warnings still
    // gives a different text.
    return std::to_string(file.ByteCount()) + " bytes: " + DescribeBlocks(file, 192) + warnings;
}

TEST_F(HexFileTest, LoadInPiecesGivesWhatOpenGives) {
    const std::vector<std::string> lines =
        With(ContiguousRecords(40, 16), {LinearRecord(2), DataRecord(0, 32, 3)});
    // Refused files are included because the verdict and line number must not depend on the cuts.
    // In "overlap" the upper address 2 is still in force, so the record at 0x18 means 0x20018,
    // where the value 3 + 0x18 = 27 is already stored and not 9. The file without a last line end
    // is made by dropping the final CR LF.
    const struct {
        const char* name;
        std::string content;
    } files[] = {
        {"CR LF", Lines(With(lines, {END_RECORD}))},
        {"LF", Lines(With(lines, {END_RECORD}), "\n")},
        {"CR alone", Lines(With(lines, {END_RECORD}), "\r")},
        {"no end record, no last line end", Lines(lines).substr(0, Lines(lines).size() - 2)},
        {"Ctrl-Z then text", Lines(lines) + "\x1A" + Lines({DataRecord(0x10, 16)})},
        {"bad line 30",
         Lines(With(ContiguousRecords(29, 16), {BreakChecksum(DataRecord(0x1D0, 16)), END_RECORD}))},
        {"overlap", Lines(With(lines, {DataRecord(0x18, 4, 9), END_RECORD}))},
        {"not a HEX file", "plain text\r\n" + Lines(lines)},
        {"blank first line", "\r\n" + Lines(lines)},
    };
    for (const auto& f : files) {
        const std::string path = WriteHex("in.hex", f.content);
        HexFile whole;
        const std::string expected = DescribeLoad(whole, whole.Open(path.c_str(), FILE_READ));
        // Pieces of 1 byte cut at each position there is, 7 falls at shifting places within the
        // lines, and 4096 is more than any of these files holds.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096}}) {
            HexFile file;
            // BeginLoad succeeds even for the files that are refused, because the lines are
            // checked later, in ContinueLoad.
            ASSERT_TRUE(file.BeginLoad(path.c_str())) << f.name;
            // The size is that of the source file, including text after a Ctrl-Z, not that of the
            // working copy with its CR LF line ends.
            EXPECT_EQ(file.LoadSize(), f.content.size()) << f.name;
            HexFile::LoadStep step = HexFile::LoadStep::BUSY;
            int pieces = 0;
            // The limit ends the loop should the load stay BUSY forever. These files are about
            // 2000 bytes long, so even pieces of one byte stay far below it.
            while (step == HexFile::LoadStep::BUSY && pieces < 1000000) {
                EXPECT_TRUE(file.Loading());
                EXPECT_EQ(file.FileOpen(), 0) << "not open before the whole file is checked";
                step = file.ContinueLoad(piece);
                ++pieces;
            }
            EXPECT_FALSE(file.Loading());
            // No piece took more than it was given.
            EXPECT_GE(static_cast<std::uint64_t>(pieces) * piece, file.LoadDone()) << f.name << ", " << piece;
            EXPECT_EQ(DescribeLoad(file, step == HexFile::LoadStep::DONE), expected)
                << f.name << ", " << piece;
        }
    }
}

TEST_F(HexFileTest, CloseGivesUpALoadUnderWay) {
    const std::string path = WriteHex("in.hex", Lines(With(ContiguousRecords(100, 16), {END_RECORD})));
    HexFile file;
    ASSERT_TRUE(file.BeginLoad(path.c_str()));
    // The file is 100 lines of 45 bytes and an end record of 13, 4513 bytes in all, so 100 bytes
    // leave the load well short of its end.
    EXPECT_EQ(file.ContinueLoad(100), HexFile::LoadStep::BUSY);
    EXPECT_EQ(file.LoadDone(), 100u);
    // The working copy exists from the start of a load, not just after its success, so Close has
    // to remove it here too.
    EXPECT_EQ(WorkingCopies().size(), 1u);
    file.Close();
    EXPECT_FALSE(file.Loading());
    EXPECT_EQ(file.FileOpen(), 0);
    EXPECT_TRUE(WorkingCopies().empty());
    // With no load under way the answer is FAILED and not BUSY, so a caller looping while BUSY
    // comes to an end.
    EXPECT_EQ(file.ContinueLoad(100), HexFile::LoadStep::FAILED);
}

// ---------------------------------------------------------------------------------------------
// Working copies.

// A working copy is made as "~vt..." in the temporary folder, for the user alone, and no end of
// the program can leave it there: on POSIX its name is gone as soon as it is open, on Windows
// it goes with its handle. Close, a new Open and destruction let it go.
TEST_F(HexFileTest, WorkingCopyIsPrivateAndLeavesNothingBehind) {
    const std::string source = WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD}));
    {
        // The inner scope is part of the test: the object is destroyed at its end without a Close,
        // and the folder is checked after that.
        HexFile file;
        ASSERT_TRUE(file.Open(source.c_str(), FILE_READ));
        const std::string made = std::filesystem::path(file.WorkingName()).filename().string();
        EXPECT_EQ(made.rfind("~vt", 0), 0u) << made;
        EXPECT_EQ(std::filesystem::path(file.WorkingName()).parent_path(),
                  std::filesystem::path(m_WorkFolder));
        // WorkingName must keep leading to the contents through the helper, even where the name
        // itself is already gone from the folder.
        EXPECT_EQ(ReadWorkingCopy(file.WorkingName()), Lines({DataRecord(0, 16), END_RECORD}));
#ifdef _WIN32
        // The name GetTempFileNameA makes: the prefix, up to four hexadecimal digits, ".tmp". It
        // stays in the folder while the copy is open (deleted on close).
        EXPECT_TRUE(std::regex_match(made, std::regex("~vt[0-9A-Fa-f]{1,4}\\.tmp"))) << made;
        EXPECT_EQ(WorkingCopies(), std::vector<std::string>{made});
#else
        EXPECT_TRUE(FolderEntries(m_WorkFolder).empty()) << "the working copy keeps no name";
        // With no name left in the folder, the copy is found through the files this process holds
        // open, and its mode is read from there.
        const std::vector<std::string> held = UnlinkedFilesHeld("self", m_WorkFolder);
        ASSERT_EQ(held.size(), 1u);
        struct stat info {};
        ASSERT_EQ(stat(held[0].c_str(), &info), 0);
        // Read and write for the owner and nothing for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // A link count of 0 means no directory entry is left, so the system frees the file once
        // its last handle closes, however the program ends.
        EXPECT_EQ(info.st_nlink, 0u);
#endif
        // Opening again replaces the working copy; Close lets it go.
        ASSERT_TRUE(file.Open(source.c_str(), FILE_READ));
        // The name is kept as a string of its own because it is used after Close.
        const std::string second = file.WorkingName();
        file.Close();
        EXPECT_EQ(OpenWorkingCopy(second), nullptr);
        EXPECT_TRUE(WorkingCopies().empty());
        // An empty name with FILE_WRITE starts a new image, which has a working copy as well. It
        // is left open on purpose so that destruction has something to let go.
        ASSERT_TRUE(file.Open("", FILE_WRITE));
        EXPECT_EQ(WorkingCopies().size(), 1u);
    }
    EXPECT_TRUE(WorkingCopies().empty());
    EXPECT_EQ(ReadWholeFile(source), Lines({DataRecord(0, 16), END_RECORD})); // the user's file is untouched
}

// ---------------------------------------------------------------------------------------------
// Reading positions.

TEST_F(HexFileTest, ReadAtACursorOfItsOwnLeavesTheMainPositionAlone) {
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines(With(ContiguousRecords(100, 16), {END_RECORD}))).c_str(),
                          FILE_READ));
    // Describing reads to the end, which is why the test goes back with ReadBlockNumber(0) before
    // it starts to interleave.
    const std::string uninterrupted = DescribeBlocks(file, 192);

    std::uint8_t area[BlockAreaSize(192)];
    std::uint32_t address = 0;
    int length = 192;
    ASSERT_TRUE(file.ReadBlockNumber(0, address, area, length));
    std::string interleaved = "0:" + std::to_string(length);
    // A new cursor stands at the start of the file, so its first read gives address 0 whatever the
    // main position is.
    HexCursor other;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t small[BlockAreaSize(16)];
        std::uint32_t otherAddress = 0;
        int otherLength = 16;
        ASSERT_TRUE(file.ReadBlockAt(other, otherAddress, small, otherLength));
        // The other cursor moves by its own blocks of 16 bytes while the main one moves by 192:
        // after four rounds it has read addresses 0, 0x10, 0x20 and 0x30.
        EXPECT_EQ(otherAddress, static_cast<std::uint32_t>(16 * i));
        length = 192;
        const bool ok = file.ReadBlock(address, area, length);
        char item[32];
        std::snprintf(item, sizeof item, " %x:%d", address, length);
        interleaved += ok ? item : " stop";
    }
    // Only the first five blocks are read here, so they are compared with the start of the full
    // text. A failed read adds " stop", which cannot match.
    EXPECT_EQ(uninterrupted.substr(0, interleaved.size()), interleaved);
}

TEST_F(HexFileTest, BadLineWhileReadingIsToldFromTheEnd) {
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines(With(ContiguousRecords(30, 16), {END_RECORD}))).c_str(),
                          FILE_READ));
    // 30 records of 16 bytes are 480 bytes: two blocks of 192, which is 12 records each, and a
    // remainder of 96.
    EXPECT_EQ(DescribeBlocks(file, 192), "0:192 c0:192 180:96 none");
    TransferBlockReader reader;
    TransferBlock block;
    int blocks = 0;
    // The flag is true for the first call only; it makes the reader start from the beginning, and
    // later calls go on from there.
    for (bool first = true;; first = false) {
        const TransferBlockReader::Result result = reader.Next(file, first, block);
        if (result != TransferBlockReader::BLOCK) {
            EXPECT_EQ(result, TransferBlockReader::END);
            break;
        }
        ++blocks;
    }
    EXPECT_EQ(blocks, 3);

    // The working copy is damaged at line 20 after the load checked it.
    std::FILE* copy = OpenWorkingCopy(file.WorkingName(), "r+b");
    ASSERT_NE(copy, nullptr);
    // A 16-byte data line has 43 characters: the colon, 8 digits of header, 32 of data and 2 of
    // checksum. With CR LF that is 45.
    const long lineLength = static_cast<long>(DataRecord(0, 16).size() + 2);
    std::fseek(copy, 19 * lineLength + 12, SEEK_SET);
    std::fputc('X', copy);
    // Closing flushes the change, so the reads below see it through the file's own handle.
    std::fclose(copy);
    EXPECT_EQ(DescribeBlocks(file, 192), "0:192 invalid@20");
    EXPECT_EQ(reader.Next(file, true, block), TransferBlockReader::BLOCK);
    // The transfer reader must pass the failure on as INVALID. If it said END, a caller would take
    // a damaged image for a complete one.
    EXPECT_EQ(reader.Next(file, false, block), TransferBlockReader::INVALID);
}

TEST_F(HexFileTest, TransferBlocksSplitALongRecordIntoPiecesOf192) {
    HexFile file;
    ASSERT_TRUE(file.Open(
        WriteHex("in.hex", Lines({DataRecord(0x1000, 255, 1), DataRecord(0x10FF, 16), END_RECORD})).c_str(),
        FILE_READ));
    TransferBlockReader reader;
    TransferBlock block;
    std::string seen;
    for (bool first = true; reader.Next(file, first, block) == TransferBlockReader::BLOCK; first = false) {
        // The addresses are in decimal here: 4096 is 0x1000, 192 bytes on is 4288, and the
        // remaining 63 bytes end at 4351, which is 0x10FF, where the second record begins its own
        // block.
        seen += std::to_string(block.address) + ":" + std::to_string(block.length) + " ";
        // Checks that a later piece starts at the right place inside the record: the one at 4288
        // must begin with 1 + 192 = 193.
        EXPECT_EQ(block.bytes[0], block.address < 0x10FF
                                      ? static_cast<std::uint8_t>(1 + block.address - 0x1000)
                                      : static_cast<std::uint8_t>(0));
    }
    EXPECT_EQ(seen, "4096:192 4288:63 4351:16 ");
}

// ---------------------------------------------------------------------------------------------
// Writing and saving.

TEST_F(HexFileTest, WritesRecordsAcross64KAsTheyAreRead) {
    HexFile file;
    ASSERT_TRUE(file.Open("", FILE_WRITE));
    std::uint8_t bytes[20];
    for (int i = 0; i < 20; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    // The first record takes 16 bytes from 0x1FFF8 and runs past 0x20000 under upper address 1
    // without being split. The last 4 bytes begin at 0x20008, so a new upper address record comes
    // before them.
    ASSERT_TRUE(file.WriteData(0x1FFF8, bytes, 20));
    // Writing no bytes succeeds, even with a null pointer, and leaves neither a record nor a
    // change in the count.
    ASSERT_TRUE(file.WriteData(0, nullptr, 0));
    EXPECT_EQ(file.ByteCount(), 20u);
    ASSERT_TRUE(file.Save(Path("out.hex").c_str()));
    // The end record is in the saved file although EndImage was not called before Save.
    EXPECT_EQ(ReadWholeFile(Path("out.hex")),
              Lines({":020000040001F9", DataRecord(0xFFF8, 16), ":020000040002F8", DataRecord(0x0008, 4, 16),
                     END_RECORD}));
    std::vector<std::vector<std::uint8_t>> blocks;
    // After Save the image can still be read, and the two records come back joined as one block
    // across the 64K border.
    EXPECT_EQ(DescribeBlocks(file, 192, &blocks), "1fff8:20 none");
    EXPECT_EQ(blocks[0], std::vector<std::uint8_t>(bytes, bytes + 20));
}

TEST_F(HexFileTest, SaveRightAfterWritingHoldsEveryLine) {
    HexFile file;
    ASSERT_TRUE(file.Open("", FILE_WRITE));
    std::vector<std::uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    ASSERT_TRUE(file.WriteData(0x400, bytes.data(), static_cast<int>(bytes.size())));
    // Nothing is closed or read between the writing and the save, so lines still waiting in a
    // buffer would be missing from the file if Save did not write them out first.
    ASSERT_TRUE(file.Save(Path("out.hex").c_str()));
    const std::string saved = ReadWholeFile(Path("out.hex"));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), (5000 + 15) / 16);
    HexFile again;
    // Loading the saved file checks its lines and checksums as well, not just their number.
    ASSERT_TRUE(again.Open(Path("out.hex").c_str(), FILE_READ)) << again.OpenErrorText();
    EXPECT_EQ(again.ByteCount(), 5000u);
}

TEST_F(HexFileTest, TellWhileWritingIsWhereTheNextLinesAreRead) {
    HexFile file;
    ASSERT_TRUE(file.Open("", FILE_WRITE));
    std::vector<std::uint8_t> bytes(96000, 0x11); // more lines than one read of the working copy takes
    ASSERT_TRUE(file.WriteData(0, bytes.data(), static_cast<int>(bytes.size())));
    std::uint8_t area[BlockAreaSize(16)];
    std::uint32_t address = 0;
    int length = 16;
    HexCursor elsewhere;
    // This read moves to the start of the working copy. The position told next must still be the
    // end of what was written, not where this read stopped.
    ASSERT_TRUE(file.ReadBlockAt(elsewhere, address, area, length)); // a read between writes
    // Taken before the next write, so it must point ahead of the upper address record that write
    // adds. A position after that record would give the data the wrong base.
    HexCursor cursor = file.Tell();
    const std::uint8_t more[16] = {0x42};
    ASSERT_TRUE(file.WriteData(0x20000, more, 16)); // needs an upper address record
    length = 16;
    ASSERT_TRUE(file.ReadBlockAt(cursor, address, area, length));
    EXPECT_EQ(address, 0x20000u);
    EXPECT_EQ(length, 16);
    // 0x42 occurs only in the later write, as the first one is all 0x11, so this shows that the
    // new lines were read.
    EXPECT_EQ(area[0], 0x42);
}

TEST_F(HexFileTest, FailedSaveLeavesTheDestinationAsItWas) {
    const std::string destination = WriteHex("precious.hex", "precious contents\r\n");
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16), END_RECORD})).c_str(), FILE_READ));
    // The destination's folder does not exist, so the save has to fail without creating anything.
    EXPECT_FALSE(file.Save(Path("no-such-folder/out.hex").c_str()));
#ifndef _WIN32
    {
        // A disk that fills up in the middle of the copy: the old file stays as it was.
        ASSERT_TRUE(file.Open(WriteHex("in.hex", HexText(0, std::vector<std::uint8_t>(4000, 0x5A))).c_str(),
                              FILE_READ));
        // Set after Open, since the working copy of 4000 bytes as text is itself longer than the
        // limit. The inner scope lifts it again before the checks that follow.
        const FileSizeLimit limit(1000);
        EXPECT_FALSE(file.Save(destination.c_str()));
    }
#endif
    EXPECT_EQ(ReadWholeFile(destination), "precious contents\r\n");
    // Counting the entries shows that the failed saves left no partial file beside the
    // destination.
    const std::vector<std::string> left = FolderEntries(m_Folder);
    EXPECT_EQ(left.size(), 3u) << "only in.hex, precious.hex and the working folder";
    file.Close();
    HexFile closed;
    // A file that was never opened has nothing to save, and must refuse without touching the
    // destination.
    EXPECT_FALSE(closed.Save(destination.c_str()));
}

// After a save that failed, the image is kept in a new file beside the destination, never over a
// file that is there.
TEST_F(HexFileTest, SaveAsideMakesANewFileBesideTheDestination) {
    HexFile file;
    ASSERT_TRUE(file.Open("", FILE_WRITE));
    const std::uint8_t bytes[16] = {1, 2, 3, 4};
    ASSERT_TRUE(file.WriteData(0x100, bytes, 16));
    // Ends the image before it is set aside, and the expected contents include the end record.
    ASSERT_TRUE(file.EndImage());
    const std::string image =
        Lines({RecordLine(0, 0x100, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), END_RECORD});
    // The first name SaveAside would take is occupied, so it must move on to "-unsaved-2" and
    // leave this file alone. The second call then finds that one taken as well and makes
    // "-unsaved-3".
    WriteHex("board-unsaved.hex", "someone's\r\n");
    std::string kept;
    ASSERT_TRUE(file.SaveAside(Path("board.hex").c_str(), kept));
    // The path handed back is absolute, so it stays valid if the current folder changes.
    EXPECT_EQ(std::filesystem::path(kept), std::filesystem::absolute(Path("board-unsaved-2.hex")));
    EXPECT_EQ(ReadWholeFile(kept), image);
    EXPECT_EQ(ReadWholeFile(Path("board-unsaved.hex")), "someone's\r\n");
    ASSERT_TRUE(file.SaveAside(Path("board.hex").c_str(), kept));
    EXPECT_EQ(std::filesystem::path(kept), std::filesystem::absolute(Path("board-unsaved-3.hex")));
    // Reading goes on from where it was, the save aside notwithstanding.
    EXPECT_EQ(DescribeBlocks(file, 192), "100:16 none");
}

TEST_F(HexFileTest, SaveReplacesTheDestinationKeepingItsMode) {
    const std::string destination = WriteHex("out.hex", "old\n");
#ifndef _WIN32
    // Group read without access for others differs from the usual mode of a new file, so a save
    // that put a fresh file in place without carrying the mode over would be noticed.
    chmod(destination.c_str(), 0640);
#endif
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", Lines({DataRecord(0, 16)}, "\n")).c_str(), FILE_READ));
    ASSERT_TRUE(file.Save(destination.c_str()));
    // The source has LF line ends and no end record. The saved file has CR LF, and no end record
    // is added to a file that was loaded without one.
    EXPECT_EQ(ReadWholeFile(destination), Lines({DataRecord(0, 16)}));
#ifdef _WIN32
    // Windows keeps one permission bit; a writable file stays writable (a read-only one is not
    // saved over: HexSourceWin32Test).
    const auto permissions = std::filesystem::status(destination).permissions();
    EXPECT_NE(permissions & std::filesystem::perms::owner_write, std::filesystem::perms::none);
#else
    struct stat info {};
    ASSERT_EQ(stat(destination.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
#endif
}

TEST(HexRecordTest, ParsesFieldsAndRefusesBadRecords) {
    HexRecord record;
    // The bytes 04 + 01 + 00 + 00 + 01 + 02 + 03 + 04 add up to 0x0F, and F1 brings the sum to
    // 0x100, whose low byte is 0. The line end after the checksum is accepted.
    ASSERT_TRUE(HexFile::ParseRecord(":0401000001020304F1\r\n", record));
    EXPECT_EQ(record.length, 4);
    EXPECT_EQ(record.address, 0x0100);
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.data[3], 4);
    ASSERT_TRUE(HexFile::ParseRecord(":020000040001F9", record));
    // The upper address is given as stored in the record, 1, not as the 0x10000 it stands for.
    EXPECT_EQ(record.extendedAddress, 1);
    // The same record as the first with its checksum one too high.
    EXPECT_FALSE(HexFile::ParseRecord(":0401000001020304F2", record));
    EXPECT_FALSE(HexFile::ParseRecord("", record));
    // A null line is refused like an empty one and is not read.
    EXPECT_FALSE(HexFile::ParseRecord(nullptr, record));
}

TEST(Crc32Test, MatchesTheStandardCheckValue) {
    const char* text = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    // The value used as a check for the common CRC-32, which is the result for the nine digits
    // "123456789".
    EXPECT_EQ(Crc32(0, bytes, 9), 0xCBF43926u);
    // The first argument is the result so far, 0 at the start, so a CRC taken over 4 bytes and
    // then the other 5 must equal the one taken in a single call.
    EXPECT_EQ(Crc32(Crc32(0, bytes, 4), bytes + 4, 5), 0xCBF43926u);
}

} // namespace
