// The grid's model: rows and cell texts as blocks are shown, the observer's notices, and the
// loading while scrolling from a cursor of its own in the working file.
#include "DataGrid.h"
#include "BufferTestSupport.h"
#include <ostream>

using namespace tarnwik_test;

namespace {

// A data row as "address|16 cells|characters", with ".." for an empty cell.
std::string RowText(const DataGrid& grid, int row) {
    // Column 0 holds the address and column 17 the characters, so the cells lie in columns 1 to
    // 16. The "|" marks keep the three parts apart, and a missing address or character text shows
    // as nothing between or after them.
    std::string text = grid.CellText(row, 0) + "|";
    for (int column = 1; column <= 16; ++column) {
        const std::string cell = grid.CellText(row, column);
        // The space goes before every cell but the first, so the text has no stray space next to
        // the "|". An empty cell becomes "..", which keeps a byte that was never given distinct
        // from a real 00 or FF.
        text += (column > 1 ? " " : "") + (cell.empty() ? std::string("..") : cell);
    }
    return text + "|" + grid.CellText(row, 17);
}

// The values count up from first and wrap at 256 through the cast. Bytes(0x41, 255) reaches FF at
// index 190, goes on with 00 at index 191 and ends with 3F, which is why the last row of the
// longest case ends in "3F FF", the FF being filler.
std::vector<std::uint8_t> Bytes(int first, int count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(first + i));
    }
    return bytes;
}

// One call of ShowBlock. The length passed on is the size of bytes, so a case can't state a length
// that disagrees with its data.
struct Shown {
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;
};

// The blocks are shown one after another on the same grid, so their order is part of the case: a
// later block may continue, complete or leave the row before it. The rows are the whole expected
// content from row 1 down.
struct ShowCase {
    const char* name;
    std::vector<Shown> blocks;
    std::vector<std::string> rows;
};

// Test output names the row, not its bytes.
void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs as a test of its own with a fresh grid, so no case depends on the rows of
// another.
class DataGridShowTest : public ::testing::TestWithParam<ShowCase> {};

// Both counts are asserted before the texts are read, so a row too many fails as well as a row too
// few, and the loop never asks for a row that isn't there.
TEST_P(DataGridShowTest, PlacesBlocksIntoRows) {
    DataGrid grid;
    for (const Shown& block : GetParam().blocks) {
        grid.ShowBlock(block.address, static_cast<std::int32_t>(block.bytes.size()), block.bytes.data());
    }
    const std::vector<std::string>& rows = GetParam().rows;
    ASSERT_EQ(grid.LoadedRows(), static_cast<int>(rows.size()));
    // RowCount includes the header, which is row 0, and LoadedRows does not. The same offset of
    // one turns index i of the expected rows into grid row i + 1.
    ASSERT_EQ(grid.RowCount(), static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(RowText(grid, static_cast<int>(i) + 1), rows[i]) << "row " << i + 1;
    }
}

// A data row starts at a multiple of 16. Cells before the first data stay empty only in the grid's
// first row; in a later row they are filled with FF, as the cells after the data are. Twenty bytes
// at 0 give a full row and a second one with 4 bytes and 12 fillers. Each byte takes two places in
// the characters, so those 12 fillers are 24 spaces. Addresses use lower-case hex digits and cells
// upper-case ones.
const ShowCase SHOW_CASES[] = {
    {"TwentyBytesAtZero",
     {{0, Bytes(0x41, 20)}},
     {"0000000|41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50| A B C D E F G H I J K L M N O P",
      "0000010|51 52 53 54 FF FF FF FF FF FF FF FF FF FF FF FF| Q R S T" + std::string(24, ' ')}},
    {"FourBytesAtEight",
     {{8, Bytes(0x41, 4)}},
     {"0000000|.. .. .. .. .. .. .. .. 41 42 43 44 FF FF FF FF|" + std::string(16, ' ') + " A B C D" +
      std::string(8, ' ')}},
    {"GapsTakeNoRows",
     {{0, Bytes(0x30, 16)}, {0x1000, Bytes(0x61, 16)}},
     {"0000000|30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F| 0 1 2 3 4 5 6 7 8 9 : ; < = > ?",
      "0001000|61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70| a b c d e f g h i j k l m n o p"}},
    {"ZeroFFAndSpaceShowAsTwoSpaces",
     {{0x20, {0x00, 0xFF, 0x20, 0x41}}},
     {"0000020|00 FF 20 41 FF FF FF FF FF FF FF FF FF FF FF FF|       A" + std::string(24, ' ')}},
    {"BlockContinuesThePartialLastRow",
     {{0, Bytes(0x41, 8)}, {8, Bytes(0x49, 12)}},
     {"0000000|41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50| A B C D E F G H I J K L M N O P",
      "0000010|51 52 53 54 FF FF FF FF FF FF FF FF FF FF FF FF| Q R S T" + std::string(24, ' ')}},
    {"UnalignedBlockAfterAGapFillsTheRowStart",
     {{0, Bytes(0x41, 16)}, {0x108, Bytes(0x61, 2)}},
     {"0000000|41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50| A B C D E F G H I J K L M N O P",
      "0000100|FF FF FF FF FF FF FF FF 61 62 FF FF FF FF FF FF|" + std::string(16, ' ') + " a b" +
          std::string(12, ' ')}},
    // A block earlier in the last row keeps the bytes shown after it (no filler over them).
    {"EarlierBytesInTheLastRowKeepLaterOnes",
     {{0x1008, Bytes(0x49, 8)}, {0x1000, Bytes(0x41, 8)}},
     {"0001000|41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50| A B C D E F G H I J K L M N O P"}},
    // A block that goes back in address opens a new row instead of overwriting an unrelated one.
    {"GoingBackInAddressNeverOverwritesAnotherRow",
     {{0, Bytes(0x30, 16)}, {0x1000, Bytes(0x61, 16)}, {0x10, Bytes(0x41, 16)}},
     {"0000000|30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F| 0 1 2 3 4 5 6 7 8 9 : ; < = > ?",
      "0001000|61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70| a b c d e f g h i j k l m n o p",
      "0000010|41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50| A B C D E F G H I J K L M N O P"}},
    {"ARecordOf255BytesFillsSixteenRows",
     {{0, Bytes(0x41, 255)}},
     {"0000000|41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50| A B C D E F G H I J K L M N O P",
      "0000010|51 52 53 54 55 56 57 58 59 5A 5B 5C 5D 5E 5F 60| Q R S T U V W X Y Z [ \\ ] ^ _ `",
      "0000020|61 62 63 64 65 66 67 68 69 6A 6B 6C 6D 6E 6F 70| a b c d e f g h i j k l m n o p",
      "0000030|71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F 80| q r s t u v w x y z { | } ~ \x7F \x80",
      "0000040|81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8E 8F 90| \x81 \x82 \x83 \x84 \x85 \x86 \x87 \x88 \x89 "
      "\x8A \x8B \x8C \x8D \x8E \x8F \x90",
      "0000050|91 92 93 94 95 96 97 98 99 9A 9B 9C 9D 9E 9F A0| \x91 \x92 \x93 \x94 \x95 \x96 \x97 \x98 \x99 "
      "\x9A \x9B \x9C \x9D \x9E \x9F \xA0",
      "0000060|A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0| \xA1 \xA2 \xA3 \xA4 \xA5 \xA6 \xA7 \xA8 \xA9 "
      "\xAA \xAB \xAC \xAD \xAE \xAF \xB0",
      "0000070|B1 B2 B3 B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF C0| \xB1 \xB2 \xB3 \xB4 \xB5 \xB6 \xB7 \xB8 \xB9 "
      "\xBA \xBB \xBC \xBD \xBE \xBF \xC0",
      "0000080|C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF D0| \xC1 \xC2 \xC3 \xC4 \xC5 \xC6 \xC7 \xC8 \xC9 "
      "\xCA \xCB \xCC \xCD \xCE \xCF \xD0",
      "0000090|D1 D2 D3 D4 D5 D6 D7 D8 D9 DA DB DC DD DE DF E0| \xD1 \xD2 \xD3 \xD4 \xD5 \xD6 \xD7 \xD8 \xD9 "
      "\xDA \xDB \xDC \xDD \xDE \xDF \xE0",
      "00000a0|E1 E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF F0| \xE1 \xE2 \xE3 \xE4 \xE5 \xE6 \xE7 \xE8 \xE9 "
      "\xEA \xEB \xEC \xED \xEE \xEF \xF0",
      "00000b0|F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF 00| \xF1 \xF2 \xF3 \xF4 \xF5 \xF6 \xF7 \xF8 \xF9 "
      "\xFA \xFB \xFC \xFD \xFE    ",
      "00000c0|01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10| \x01 \x02 \x03 \x04 \x05 \x06 \x07 \x08 \x09 "
      "\x0A \x0B \x0C \x0D \x0E \x0F \x10",
      "00000d0|11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20| \x11 \x12 \x13 \x14 \x15 \x16 \x17 \x18 \x19 "
      "\x1A \x1B \x1C \x1D \x1E \x1F  ",
      "00000e0|21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F 30| ! \" # $ % & ' ( ) * + , - . / 0",
      "00000f0|31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F FF| 1 2 3 4 5 6 7 8 9 : ; < = > ?  "}},
};

// The case's name becomes the end of the test's name, so it has to be unique in the table and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(Blocks, DataGridShowTest, ::testing::ValuesIn(SHOW_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers the header, whose cells name the offset in the row, and the way back to the empty state.
// Column c shows c - 1 in hex, so column 11 reads "0A"; the address and character columns have no
// heading.
TEST(DataGridTest, HeaderAndResetState) {
    DataGrid grid;
    EXPECT_EQ(grid.CellText(0, 0), "");
    EXPECT_EQ(grid.CellText(0, 1), "00");
    EXPECT_EQ(grid.CellText(0, 11), "0A");
    EXPECT_EQ(grid.CellText(0, 16), "0F");
    EXPECT_EQ(grid.CellText(0, 17), "");
    const std::vector<std::uint8_t> bytes = Bytes(1, 40);
    grid.ShowBlock(0x200, 40, bytes.data());
    // 40 bytes from 0x200 take rows of 16, 16 and 8 bytes. More than one row is needed here, so
    // that the reset has something to take away.
    EXPECT_EQ(grid.LoadedRows(), 3);
    grid.Reset();
    EXPECT_EQ(grid.LoadedRows(), 0);
    // An empty grid still has two rows, the header and a blank row 1, although no row counts as
    // loaded. The blank row has no address either, unlike a row that holds data.
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(RowText(grid, 1), "|.. .. .. .. .. .. .. .. .. .. .. .. .. .. .. ..|");
    // After a reset the next block starts again in row 1, wherever it lies.
    grid.ShowBlock(0x5000, 16, bytes.data());
    EXPECT_EQ(grid.LoadedRows(), 1);
    EXPECT_EQ(grid.CellText(1, 0), "0005000");
}

// Joins the notices into one string, so a single comparison checks their kind, their row ranges
// and their order.
class RecordingObserver : public DataGridObserver {
public:
    // Each notice ends in a space. A search for "added 225-5000 " therefore can't match a longer
    // row number that merely starts with the same digits.
    void GridReset() override { events += "reset "; }
    void GridRowsChanged(int first, int last) override {
        events += "changed " + std::to_string(first) + "-" + std::to_string(last) + " ";
    }
    void GridRowsAdded(int first, int last) override {
        events += "added " + std::to_string(first) + "-" + std::to_string(last) + " ";
    }
    std::string events;
};

// The blank row 1 exists after a reset, so filling it is reported as a change, while row 2 is new
// and reported as added. A block that spans both gives two notices, the change first.
TEST(DataGridTest, ObserverIsToldWhatChanged) {
    DataGrid grid;
    RecordingObserver observer;
    grid.SetObserver(&observer);
    const std::vector<std::uint8_t> bytes = Bytes(1, 40);
    // The reset comes after the observer is set, so that its own notice is recorded too and the
    // following blocks start from a known row 1.
    grid.Reset();
    grid.ShowBlock(0, 20, bytes.data());      // row 1 filled, row 2 added
    grid.ShowBlock(0x14, 12, bytes.data());   // completes row 2
    grid.ShowBlock(0x1000, 40, bytes.data()); // rows 3 to 5
    EXPECT_EQ(observer.events, "reset changed 1-1 added 2-2 changed 2-2 added 3-5 ");
}

// ---------------------------------------------------------------------------------------------
// Loading while scrolling.

// Records of size bytes from 0 up, each byte being the low 8 bits of its address.
std::string AddressPatternFile(int records, int size) {
    // The 16-bit cast makes addresses wrap once records * size passes 0x10000. With 16-byte
    // records, number 4096 is at address 0 again. The byte pattern goes on undisturbed, because
    // 0x10000 is a multiple of 256.
    std::vector<std::string> lines;
    for (int i = 0; i < records; ++i) {
        lines.push_back(DataRecord(static_cast<std::uint16_t>(i * size), size, i * size));
    }
    lines.push_back(END_RECORD);
    return Lines(lines);
}

// Holds only for an image without gaps that starts at address 0 and stays below the wrap: row r
// must begin at (r - 1) * 16. A lost, doubled or misplaced block shifts every later address, and
// the first wrong row stops the check.
void ExpectEveryRowInOrder(const DataGrid& grid, int rows) {
    ASSERT_EQ(grid.LoadedRows(), rows);
    char text[16];
    for (int row = 1; row <= rows; ++row) {
        std::snprintf(text, sizeof text, "%07x", (row - 1) * 16);
        ASSERT_EQ(grid.CellText(row, 0), text) << "row " << row;
        for (int column = 1; column <= 16; ++column) {
            // The expected byte is the low 8 bits of the cell's address. Row 2, column 3 is
            // address 16 + 2, so it reads "12"; from row 17 on the values start again at "00".
            std::snprintf(text, sizeof text, "%02X", ((row - 1) * 16 + column - 1) & 0xFF);
            ASSERT_EQ(grid.CellText(row, column), text) << "row " << row << " column " << column;
        }
    }
}

class DataGridScrollTest : public TempFolderTest {};

// Rows below the view are counted as loaded rows less the top row. With 224 loaded, top row 24
// leaves 200 and loads nothing, while top row 25 leaves 199 and does.
TEST_F(DataGridScrollTest, LoadsTheRestOnceFewerThan200RowsLieBelowTheView) {
    HexFile file;
    // 313 records of 16 bytes make 313 rows, 89 more than the first load shows. That is few enough
    // for the single call at top row 25 to bring in all of them.
    ASSERT_TRUE(file.Open(WriteHex("in.hex", AddressPatternFile(313, 16)).c_str(), FILE_READ));
    DataGrid grid;
    ASSERT_TRUE(grid.ShowFirstBlocks(file));
    ASSERT_EQ(grid.LoadedRows(), 224);
    for (int top = 1; top <= 24; ++top) {
        grid.LoadWhileScrolling(file, top);
        ASSERT_EQ(grid.LoadedRows(), 224) << "top row " << top;
    }
    grid.LoadWhileScrolling(file, 25);
    EXPECT_EQ(grid.LoadedRows(), 313);
    // Going on past the last row must neither add rows nor repeat any, which the check of the
    // exact row count below would show.
    for (int top = 26; top <= 320; ++top) {
        grid.LoadWhileScrolling(file, top);
    }
    ExpectEveryRowInOrder(grid, 313);
}

// Each record fills two rows here, so 300 records make 600. Any load that stopped or resumed in
// the middle of a record would lose or repeat half of it and break the order of the addresses.
TEST_F(DataGridScrollTest, RecordsOf32BytesShowEveryByteInOrder) {
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", AddressPatternFile(300, 32)).c_str(), FILE_READ));
    DataGrid grid;
    ASSERT_TRUE(grid.ShowFirstBlocks(file));
    ASSERT_EQ(grid.LoadedRows(), 224);
    for (int top = 1; top <= 600; ++top) {
        grid.LoadWhileScrolling(file, top);
    }
    ExpectEveryRowInOrder(grid, 600);
}

// The same file is read twice by the same reader, first alone and then with scrolling between the
// blocks. If the grid moved the file's shared read position, the second list would skip or repeat
// addresses.
TEST_F(DataGridScrollTest, ScrollingNeverMovesAnOperationsReadPosition) {
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", AddressPatternFile(1000, 16)).c_str(), FILE_READ));
    DataGrid grid;
    ASSERT_TRUE(grid.ShowFirstBlocks(file));
    std::vector<std::uint32_t> uninterrupted;
    std::vector<std::uint32_t> interleaved;
    TransferBlockReader reader;
    TransferBlock block;
    // Passing first as true makes the reader start over at the beginning of the file, which is
    // what lets the second loop be compared with this one.
    for (bool first = true; reader.Next(file, first, block) == TransferBlockReader::BLOCK; first = false) {
        uninterrupted.push_back(block.address);
    }
    int top = 1;
    for (bool first = true; reader.Next(file, first, block) == TransferBlockReader::BLOCK; first = false) {
        interleaved.push_back(block.address);
        // The 16000 bytes need at least 84 blocks of at most 192, so steps of 40 rows take the
        // view past the end of the image well before the reading is done.
        top += 40;
        grid.LoadWhileScrolling(file, top); // between two blocks, as a tick would allow
    }
    EXPECT_EQ(interleaved, uninterrupted);
    // Without this the test would also pass if scrolling had loaded nothing and so had never
    // touched the file.
    EXPECT_GT(grid.LoadedRows(), 224);
}

// Stands in for a read from the board: 8000 bytes in 40 batches, of which only the first 16 are
// shown. Those give 200 rows; the other 300 have to come from the file once the view scrolls.
TEST_F(DataGridScrollTest, ReadFromTheBoardGoesOnFromItsLastShownBatch) {
    HexFile file;
    ASSERT_TRUE(file.Open("", FILE_WRITE));
    DataGrid grid;
    std::vector<std::uint8_t> bytes(16 * 500);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    // Batches of 200 bytes: shown while the grid has fewer than 200 rows, then only written.
    for (std::size_t offset = 0; offset < bytes.size(); offset += 200) {
        const int count = static_cast<int>(std::min<std::size_t>(200, bytes.size() - offset));
        ASSERT_TRUE(file.WriteData(static_cast<std::uint32_t>(offset), &bytes[offset], count));
        // After 15 batches there are 188 data rows and RowCount is 189, so batch 16 is still
        // shown. It brings RowCount to 201 and ends the showing.
        if (grid.RowCount() < 200) {
            grid.ShowBlock(static_cast<std::uint32_t>(offset), count, &bytes[offset]);
            // The position is taken after the batch was written, so it points just behind the last
            // batch shown. Moving this out of the condition would push the cursor past batches
            // that are only in the file, and their rows would never appear.
            grid.SetScrollCursor(file.Tell());
        }
    }
    // The write without data follows the last batch and comes before any scrolling reads the file
    // back.
    ASSERT_TRUE(file.WriteData(0, nullptr, 0));
    for (int top = 1; top <= 600; ++top) {
        grid.LoadWhileScrolling(file, top);
    }
    ExpectEveryRowInOrder(grid, 500);
}

// The file is opened and closed again before the scrolling, and the grid never had a first load.
// The call must then leave the grid empty rather than read from the closed file.
TEST_F(DataGridScrollTest, NothingLoadsWithoutAWorkingFile) {
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", AddressPatternFile(10, 16)).c_str(), FILE_READ));
    DataGrid grid;
    file.Close();
    grid.LoadWhileScrolling(file, 1);
    EXPECT_EQ(grid.LoadedRows(), 0);
}

// ---------------------------------------------------------------------------------------------
// The view's range: every row of the image from the load on.

// Every cell of one row, and of every row the grid can give.
std::string RowCells(const DataGrid& grid, int row) {
    // Unlike RowText this takes all columns alike and leaves empty cells empty, so two grids can
    // be compared without any formatting of the test's own between them.
    std::string text;
    for (int column = 0; column < DataGrid::COLUMN_COUNT; ++column) {
        text += grid.CellText(row, column) + "|";
    }
    return text;
}

// Row r is at index r - 1, since the header is left out. Rows are asked for from the top down,
// which makes this the forward pass when it is used on the grid under test.
std::vector<std::string> AllRows(const DataGrid& grid, int rows) {
    std::vector<std::string> texts;
    for (int row = 1; row <= rows; ++row) {
        texts.push_back(RowCells(grid, row));
    }
    return texts;
}

// The content is the text of the HEX file itself; the test writes it to its temporary folder
// before opening it.
struct RangeCase {
    const char* name;
    std::string content;
};

// Keeps the file's text, thousands of records in some cases, out of the test output.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << c.name;
}

// Mixes the layouts that make rows hard to count: records of two sizes, rows shared by two
// records, gaps inside and between rows, and a second run under another upper address.
std::string GappedFile() {
    std::vector<std::string> lines;
    for (int i = 0; i < 900; ++i) {
        // Runs of records with gaps of 16 and 48 bytes, and records that start inside a row.
        const int address = i * 24 + (i / 100) * 48;
        // Records start 24 bytes apart, so an 8-byte one leaves 16 bytes free behind it and a
        // 16-byte one leaves 8. Every hundredth record moves everything after it up by 48 more.
        // Record 1 covers addresses 24 to 39, the end of one row and the start of the next.
        lines.push_back(DataRecord(static_cast<std::uint16_t>(address), i % 3 == 0 ? 8 : 16, i));
    }
    lines.push_back(LinearRecord(3));
    for (int i = 0; i < 700; ++i) {
        // 700 records of 32 bytes without gaps give 1400 full rows. Their 16-bit addresses start
        // at 0 again, and only the record before them sets them apart from the first run.
        lines.push_back(DataRecord(static_cast<std::uint16_t>(i * 32), 32, i));
    }
    lines.push_back(END_RECORD);
    return Lines(lines);
}

// 8-byte records from 0x8: the load's blocks of 512 end in the middle of a row, which the next
// block completes.
std::string UnalignedEightByteRecords() {
    // The first 512 bytes cover addresses 8 to 519 and so end halfway through the row at 0x200.
    // The whole image ends at 4807, which makes 301 rows with the first and the last only half
    // covered by data.
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) {
        lines.push_back(DataRecord(static_cast<std::uint16_t>(8 + i * 8), 8, i));
    }
    lines.push_back(END_RECORD);
    return Lines(lines);
}

// The parameter comes in through WithParamInterface because TempFolderTest already derives from
// the test base class; TestWithParam would bring in a second copy of it.
class DataGridRangeTest : public TempFolderTest, public ::testing::WithParamInterface<RangeCase> {};

// The range counts exactly the rows that scrolling to the end would load, and every row beyond
// those shown reads as scrolling would have shown it, in whatever order the rows are asked for.
TEST_P(DataGridRangeTest, CoversEveryRowScrollingWouldLoad) {
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", GetParam().content).c_str(), FILE_READ));
    // This grid is the reference: it gets its rows by real scrolling to the end. The grid under
    // test later gets only the first load and must give the same texts.
    DataGrid scrolled;
    ASSERT_TRUE(scrolled.ShowFirstBlocks(file));
    // The bound is read anew on every pass and grows as rows load, so the loop ends only when the
    // top row has passed the last row of the image.
    for (int top = 1; top <= scrolled.LoadedRows(); ++top) {
        scrolled.LoadWhileScrolling(file, top);
    }
    const int rows = scrolled.LoadedRows();

    DataGrid grid;
    ASSERT_TRUE(grid.ShowFirstBlocks(file));
    const int shown = grid.LoadedRows();
    // ViewRowCount covers the whole image plus the header right after the first load, whereas
    // RowCount covers only the rows shown so far. For a file shorter than the first load the two
    // are equal.
    EXPECT_EQ(grid.ViewRowCount(), rows + 1);
    EXPECT_EQ(grid.RowCount(), shown + 1) << "the rows shown are still those of the load";
    const std::vector<std::string> expected = AllRows(scrolled, rows);
    // From the end backwards, then forwards, then jumping about.
    for (int row = rows; row >= 1; --row) {
        // Starting at the last row means the grid can't rely on having formatted the rows before
        // it.
        ASSERT_EQ(RowCells(grid, row), expected[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_EQ(AllRows(grid, rows), expected);
    // The remainder plus 1 stays within 1 and rows, so each step asks for a valid row. With 2000
    // rows, row 1 leads to 7932 % 2000 + 1, which is row 1933, far from the one before.
    for (int step = 0, row = 1; step < 200; ++step, row = (row * 7919 + 13) % rows + 1) {
        ASSERT_EQ(RowCells(grid, row), expected[static_cast<std::size_t>(row - 1)]) << "row " << row;
    }
    EXPECT_EQ(grid.CellText(rows + 1, 0), "") << "nothing past the last row";
    // Asking for rows beyond those shown must leave the loaded rows as they were; only scrolling
    // adds to them.
    EXPECT_EQ(grid.LoadedRows(), shown) << "formatting rows in view loads nothing";
}

// The cases give 2000 and 3000 plain rows, an image the first load shows whole, gaps, a last shown
// row that later data completes, and data that goes on from address 0 after an end record.
const RangeCase RANGE_CASES[] = {
    {"Contiguous16", AddressPatternFile(2000, 16)},
    {"Contiguous32", AddressPatternFile(1500, 32)},
    {"FewerRowsThanTheLoadShows", AddressPatternFile(20, 16)},
    {"GapsAndRowsContinued", GappedFile()},
    {"LastShownRowContinuedAfterTheLoad", UnalignedEightByteRecords()},
    {"DataAfterAnEndRecord", Lines({DataRecord(0, 16), END_RECORD}) + AddressPatternFile(600, 16)},
};

INSTANTIATE_TEST_SUITE_P(Files, DataGridRangeTest, ::testing::ValuesIn(RANGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Checks that a reset drops the range along with the shown rows, and that a new load of the same
// file builds it again.
TEST_F(DataGridScrollTest, RangeAndIndexGoWithReset) {
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("in.hex", AddressPatternFile(5000, 16)).c_str(), FILE_READ));
    DataGrid grid;
    RecordingObserver observer;
    grid.SetObserver(&observer);
    ASSERT_TRUE(grid.ShowFirstBlocks(file));
    EXPECT_EQ(grid.ViewRowCount(), 5001);
    // The first load shows rows 1 to 224 and reports the remaining rows of the image as added in
    // one notice, before any scrolling.
    EXPECT_NE(observer.events.find("added 225-5000 "), std::string::npos) << observer.events;
    // Record 4999 would lie at 79984; less 65536 that is 14448, or 0x3870. The row is far beyond
    // those shown, so its text comes from the range.
    EXPECT_EQ(grid.CellText(5000, 0), "0003870"); // 16-bit addresses: the records wrap round
    grid.Reset();
    // Only the header and the blank row are left, and row 5000, readable a moment ago, must now
    // give an empty text instead of data from before the reset.
    EXPECT_EQ(grid.ViewRowCount(), 2);
    EXPECT_EQ(grid.CellText(5000, 0), "");
    // Scrolling then loads rows the range already held: no rows are added to the view.
    ASSERT_TRUE(grid.ShowFirstBlocks(file));
    observer.events.clear();
    // Top row 100 leaves 124 of the 224 rows below it, fewer than 200, so this call does load.
    // ViewRowCount must not move, because it counted those rows from the start.
    grid.LoadWhileScrolling(file, 100);
    EXPECT_GT(grid.LoadedRows(), 224);
    EXPECT_EQ(grid.ViewRowCount(), 5001);
}

} // namespace
