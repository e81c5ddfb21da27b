// Loading and saving the buffer as steps, the grid's reset, and the results file's writer and
// reader.
#include "ProgrammerTestSupport.h"
#include <cstdint>
#include <ostream>

using namespace tarnwik_test;

namespace {

struct BufferSteps : ::testing::Test {
    BufferSteps() { SetUpDataGrid(state); }
    StepResult Open(const std::string& path) {
        return OpenFileStep(state, state.scheduler.Slot(OP_OPEN_FILE), state.scheduler.Message(),
                            path.c_str());
    }
    StepResult Save(const std::string& path) {
        return SaveFileStep(state, state.scheduler.Slot(OP_SAVE_FILE), state.scheduler.Message(),
                            path.c_str());
    }
    std::string Text() const { return state.scheduler.Message().c_str(); }

    TempFolder dir;
    tarnwik_test::RecordingShell shell;
    ProgrammerState state{ProgrammerOptions{}, &shell};
};

TEST_F(BufferSteps, OpenShowsBlocksOf512UntilAtLeast3200Bytes) {
    const std::string path = dir.File("a.hex");
    WriteWholeFile(path, HexText(Bytes(0, 313 * 16)));
    EXPECT_EQ(Open(path), STEP_DONE);
    EXPECT_EQ(Text(), "Done.");
    EXPECT_EQ(state.grid.LoadedRows(), 224);
    EXPECT_EQ(state.grid.CellText(224, 0), "0000df0");
    // Scrolling goes on from the row after the last one shown.
    DataGridTopLeftChanged(state, 25);
    EXPECT_EQ(state.grid.LoadedRows(), 313);
    EXPECT_EQ(state.grid.CellText(225, 0), "0000e00");
    EXPECT_EQ(state.grid.CellText(313, 0), "0001380");
}

// "Could not open file." first, whatever the cause; the file's name and the cause after it.
TEST_F(BufferSteps, OpenFailuresNameTheFileAndTheirCause) {
    const std::vector<std::string> seven = {DataRecord(0, 16),    DataRecord(0x10, 16), DataRecord(0x20, 16),
                                            DataRecord(0x30, 16), DataRecord(0x40, 16), DataRecord(0x50, 16)};
    const struct {
        const char* name;
        const char* file;
        std::string content; // empty: no such file is made
        const char* reason;
    } cases[] = {
        {"missing", "missing.hex", "", "No such file or directory"},
        {"bad line", "bad.hex",
         Lines({RecordLine(0, 0, {1, 2}), RecordLine(0, 2, {3}), ":02000400ZZ", END_RECORD}),
         "Invalid record at line 3."},
        {"bad line 7", "seven.hex", Lines(seven) + ":1000600000\r\n" + END_RECORD,
         "Invalid record at line 7."},
        {"overlap", "overlap.hex", Lines({DataRecord(0, 16), DataRecord(8, 16, 3), END_RECORD}),
         "Overlapping record at line 2."},
        {"binary", "image.bin",
         std::string("\x7F"
                     "ELF\x02\x01\x01\0\0\0",
                     10),
         "not an Intel HEX file"},
        {"text", "notes.hex", "These are my notes.\n" + Lines({DataRecord(0, 16)}), "not an Intel HEX file"},
        {"bad first record", "first.hex", Lines({DataRecord(0, 16).substr(0, 30), END_RECORD}),
         "Invalid record at line 1."},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.file);
        if (!c.content.empty()) {
            WriteWholeFile(path, c.content);
        }
        EXPECT_EQ(Open(path), STEP_FAILED) << c.name;
        EXPECT_EQ(Text(), "Could not open file.\n" + path + ": " + c.reason) << c.name;
        EXPECT_EQ(state.hexFile.FileOpen(), 0) << c.name;
        EXPECT_EQ(state.grid.LoadedRows(), 0) << c.name;
    }
}

// A name too long for the text loses its middle; the reason stands whole.
TEST_F(BufferSteps, OpenFailureShortensALongNameInItsMiddle) {
    const std::string path = dir.File(std::string(200, 'a') + "/" + std::string(200, 'b') + ".hex");
    EXPECT_EQ(Open(path), STEP_FAILED);
    const std::string text = Text();
    EXPECT_LT(text.size(), ResultMessage::CAPACITY);
    EXPECT_EQ(text.rfind("Could not open file.\n" + path.substr(0, 20), 0), 0u) << text;
    EXPECT_NE(text.find("...b"), std::string::npos) << text;
    const std::string end = "bbb.hex: No such file or directory";
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
}

TEST_F(BufferSteps, OpenOfAFileWithoutDataGivesAnEmptyGrid) {
    const std::string path = dir.File("empty.hex");
    WriteWholeFile(path, ":00000001FF\r\n"); // the end record before any data: a block of length 0
    EXPECT_EQ(Open(path), STEP_DONE);
    EXPECT_EQ(Text(), "Done.");
    EXPECT_EQ(state.grid.LoadedRows(), 0);
    EXPECT_EQ(state.hexFile.FileOpen(), 1);
}

// A large file loads over ticks, each taking a bounded share of it, with its progress: the file
// copied and checked, then the grid's row index built; the result is the one-tick load's.
TEST_F(BufferSteps, OpenRunsInTicksWithItsProgress) {
    const std::string path = dir.File("large.hex");
    const std::string text = HexText(Bytes(0, 40000));
    WriteWholeFile(path, text);
    // The shares in bytes alone: a busy machine's clock decides nothing here.
    ProgrammerState whole;
    whole.load.sliceMs = 0;
    state.load.sliceMs = 0;
    SetUpDataGrid(whole);
    ASSERT_EQ(
        OpenFileStep(whole, whole.scheduler.Slot(OP_OPEN_FILE), whole.scheduler.Message(), path.c_str()),
        STEP_DONE);

    state.load.sliceBytes = 8192;
    std::vector<std::string> texts;
    std::uint32_t done = 0;
    StepResult result = STEP_BUSY;
    int ticks = 0;
    for (; result == STEP_BUSY && ticks < 1000; ++ticks) {
        result = Open(path);
        if (result != STEP_BUSY) {
            break;
        }
        if (texts.empty() || texts.back() != Text()) {
            texts.push_back(Text());
            done = 0;
        }
        EXPECT_GT(state.scheduler.ProgressDone(), done) << ticks;
        EXPECT_LE(state.scheduler.ProgressDone(), state.scheduler.ProgressTotal()) << ticks;
        done = state.scheduler.ProgressDone();
        if (Text() == "Loading the file...") {
            EXPECT_EQ(state.scheduler.ProgressTotal(), text.size());
            EXPECT_EQ(state.hexFile.FileOpen(), 0);
            EXPECT_EQ(state.grid.LoadedRows(), 0);
        }
    }
    EXPECT_EQ(result, STEP_DONE);
    EXPECT_EQ(Text(), "Done.");
    EXPECT_EQ(texts, (std::vector<std::string>{"Loading the file...", "Laying out the grid..."}));
    EXPECT_GT(ticks, static_cast<int>(text.size() / 8192));
    EXPECT_EQ(state.grid.LoadedRows(), whole.grid.LoadedRows());
    EXPECT_EQ(state.grid.ViewRowCount(), whole.grid.ViewRowCount());
    EXPECT_EQ(state.grid.ViewRowCount(), 40000 / 16 + 1);
    EXPECT_EQ(state.grid.CellText(2500, 0), whole.grid.CellText(2500, 0));
    EXPECT_EQ(state.hexFile.ByteCount(), 40000u);
}

// The command line shows no grid: its load builds no row index.
TEST_F(BufferSteps, OpenWithoutTheGridsIndex) {
    const std::string path = dir.File("a.hex");
    WriteWholeFile(path, HexText(Bytes(0, 313 * 16)));
    state.load.indexesGrid = false;
    EXPECT_EQ(Open(path), STEP_DONE);
    EXPECT_EQ(Text(), "Done.");
    EXPECT_EQ(state.grid.LoadedRows(), 224);
    EXPECT_EQ(state.grid.ViewRowCount(), 225);
    EXPECT_EQ(state.hexFile.ByteCount(), 313u * 16);
}

// A file without any block (a Ctrl-Z and blanks after it) keeps the text that stood before the
// load, however many ticks the load took.
TEST_F(BufferSteps, OpenOfAFileWithoutDataInTicksKeepsTheTextBefore) {
    const std::string path = dir.File("nothing.hex");
    WriteWholeFile(path, "\x1A" + std::string(300, ' '));
    state.scheduler.Message().Set("Memory erased.");
    state.load.sliceBytes = 16;
    StepResult result = STEP_BUSY;
    int ticks = 0;
    while (result == STEP_BUSY && ticks++ < 1000) {
        result = Open(path);
    }
    EXPECT_GT(ticks, 2);
    EXPECT_EQ(result, STEP_DONE);
    EXPECT_EQ(Text(), "Memory erased.");
}

// An abort between two ticks of a load gives the load up: no half-checked working file stays.
TEST_F(BufferSteps, AbortInTheMiddleOfALoad) {
    const std::string path = dir.File("large.hex");
    WriteWholeFile(path, HexText(Bytes(0, 20000)));
    state.load.sliceBytes = 4096;
    state.fileName = path;
    ASSERT_TRUE(RequestOperation(state, OP_OPEN_FILE));
    OnMainTimer(state);
    ASSERT_EQ(state.scheduler.Current(), OP_OPEN_FILE);
    EXPECT_TRUE(state.hexFile.Loading());
    RequestAbort(state);
    OnMainTimer(state);
    EXPECT_EQ(state.scheduler.Current(), OP_NONE);
    EXPECT_EQ(shell.LastStatus(), "Operation aborted");
    EXPECT_FALSE(state.hexFile.Loading());
    EXPECT_EQ(state.hexFile.FileOpen(), 0);
    EXPECT_EQ(state.grid.LoadedRows(), 0);
    // The next load starts afresh; without a limit on its ticks' work (a sanitizer's build is
    // slow enough to run out of any time limit) it ends in one tick.
    state.load.sliceBytes = SIZE_MAX;
    state.load.sliceMs = 0;
    ASSERT_TRUE(RequestOperation(state, OP_OPEN_FILE));
    OnMainTimer(state);
    EXPECT_EQ(Text(), "Done.");
    EXPECT_EQ(state.hexFile.ByteCount(), 20000u);
}

TEST_F(BufferSteps, SaveTexts) {
    EXPECT_EQ(Save(dir.File("out.hex")), STEP_FAILED);
    EXPECT_EQ(Text(), "File not open");

    const std::string path = dir.File("a.hex");
    const Image image = Bytes(0x100, 40);
    WriteWholeFile(path, HexText(image));
    ASSERT_EQ(Open(path), STEP_DONE);
    EXPECT_EQ(Save(dir.File("no-folder/out.hex")), STEP_FAILED);
    EXPECT_EQ(Text(), "Failed to save the file.");
    EXPECT_EQ(Save(dir.File("out.hex")), STEP_DONE);
    EXPECT_EQ(Text(), "Saved.");
    HexFile copy;
    ASSERT_TRUE(copy.Open(dir.File("out.hex").c_str(), FILE_READ));
    EXPECT_EQ(ImageOf(copy), image);
}

TEST_F(BufferSteps, ResetBufferViewEmptiesTheGridNameAndTitle) {
    const std::string path = dir.File("a.hex");
    WriteWholeFile(path, HexText(Bytes(0, 64)));
    state.fileName = path;
    ASSERT_EQ(Open(path), STEP_DONE);
    ASSERT_EQ(state.grid.LoadedRows(), 4);
    ResetBufferView(state);
    EXPECT_EQ(state.grid.LoadedRows(), 0);
    EXPECT_EQ(state.grid.RowCount(), 2);
    EXPECT_TRUE(state.fileName.empty());
    EXPECT_EQ(shell.title, std::string(BASE_CAPTION) + " - Untitled");
    EXPECT_EQ(state.hexFile.FileOpen(), 1); // the working file stays, as after File New
}

TEST(VerifyResultsFile, LinesAreFourteenCharactersWithCrLf) {
    TempFolder dir;
    const std::string path = dir.File("Verify.dat");
    VerifyResultsWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str()));
    EXPECT_TRUE(writer.AddMismatch(0x1234, 0xAB, 0x00));
    EXPECT_TRUE(writer.AddMismatch(0x120, 0x0F, 0xCD));
    // The dialog may read while the verification runs: each line is on disk at once.
    EXPECT_EQ(ReadWholeFile(path), "0001234 AB 00\r\n0000120 0F CD\r\n");
    writer.Close();
    EXPECT_FALSE(writer.AddMismatch(1, 2, 3)); // nothing through a closed file
    EXPECT_EQ(ReadWholeFile(path), "0001234 AB 00\r\n0000120 0F CD\r\n");
    ASSERT_TRUE(writer.Open(path.c_str()));
    EXPECT_EQ(ReadWholeFile(path), "0001234 AB 00\r\n0000120 0F CD\r\n"); // kept until the start
    EXPECT_TRUE(writer.Begin());
    writer.Close();
    EXPECT_EQ(ReadWholeFile(path), ""); // the start empties it
    // A line recorded right after opening still starts a file of its own.
    WriteWholeFile(path, "0000000 00 00\r\n0000010 11 11\r\n");
    ASSERT_TRUE(writer.Open(path.c_str()));
    EXPECT_TRUE(writer.AddMismatch(0x20, 0x22, 0x00));
    writer.Close();
    EXPECT_EQ(ReadWholeFile(path), "0000020 22 00\r\n");
}

struct ReaderCase {
    const char* name;
    const char* content;
    std::vector<std::vector<std::string>> rows;
};

// Test output names the row, not its bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class VerifyResultsReader : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(VerifyResultsReader, CutsEachLineByPosition) {
    const ReaderCase& c = GetParam();
    TempFolder dir;
    const std::string path = dir.File("Verify.dat");
    WriteWholeFile(path, c.content);
    std::vector<VerifyResultRow> rows;
    ASSERT_TRUE(ReadVerifyResults(path.c_str(), rows));
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].address, c.rows[i][0]) << i;
        EXPECT_EQ(rows[i].expected, c.rows[i][1]) << i;
        EXPECT_EQ(rows[i].received, c.rows[i][2]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyResultsReader,
    ::testing::Values(ReaderCase{"CrLf",
                                 "0000120 AB CD\r\n0001234 AB 00\r\n",
                                 {{"0000120 ", "AB", "CD"}, {"0001234 ", "AB", "00"}}},
                      ReaderCase{"Lf",
                                 "0000120 AB CD\n0001234 AB 00\n",
                                 {{"0000120 ", "AB", "CD"}, {"0001234 ", "AB", "00"}}},
                      ReaderCase{"NoLines", "", {}},
                      ReaderCase{"LastLineUnended", "0000120 AB CD", {{"0000120 ", "AB", "CD"}}},
                      ReaderCase{"WideAddressShiftsNoLaterRow",
                                 "10000000 11 22\r\n0000120 AB CD\r\n",
                                 {{"10000000 ", "11", "22"}, {"0000120 ", "AB", "CD"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerifyResultsFile, MissingFileIsNotRead) {
    TempFolder dir;
    std::vector<VerifyResultRow> rows;
    EXPECT_FALSE(ReadVerifyResults(dir.File("none.dat").c_str(), rows));
}

} // namespace
