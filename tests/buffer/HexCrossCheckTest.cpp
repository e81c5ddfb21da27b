// The buffer against an independent reader: images made by srec_cat (gaps, record sizes from
// 16 to 255 bytes, linear and segment addresses, start addresses) must give the same bytes
// through our blocks, the same byte count and CRC through `info`, and what we write must
// read back through srec_cat as the same bytes.
#include "BufferTestSupport.h"
#include "HexFile.h"
#include "HexImage.h"
#include "Process.h"
#include <ostream>

#include <cstring>
#include <map>

#include <sys/stat.h>

using namespace tarnwik_test;

namespace {

// Two halves of one srec_cat command line. The fixture puts the output file's name between them,
// so generate ends before the "-o" and output follows the format.
struct CrossCase {
    const char* name;
    const char* generate; // srec_cat generators
    const char* output;   // srec_cat Intel HEX output options
};

// Test output names the row, not its bytes.
void PrintTo(const CrossCase& c, std::ostream* os) {
    *os << c.name;
}

// The end of each range is exclusive, so 0 to 0x2000 is 8192 bytes. 255 is the most data a
// record's one-byte count can state. The cases from 0xFF00 and 0xFFE0 run across 0x10000, where
// the address needs more than 16 bits. Random bytes differ from run to run, so nothing may be
// compared with a fixed value.
const CrossCase CROSS_CASES[] = {
    {"Contiguous16", "-generate 0 0x2000 -random", "-obs=16"},
    {"Contiguous32", "-generate 0 0x2000 -random", "-obs=32"},
    {"Contiguous64", "-generate 0 0x2000 -random", "-obs=64"},
    {"Records255", "-generate 0 0x1100 -random", "-obs=255"},
    {"GapsAndOddSizes",
     "-generate 0 0x105 -random -generate 0x115 0x180 -random -generate 0x1000 0x1001 -constant 7 "
     "-generate 0x2003 0x2300 -random",
     "-obs=32"},
    {"LinearAbove64KWithStartAddress",
     "-generate 0xFF00 0x10200 -random -generate 0x30000 0x30100 -random -execution-start-address=0x10000",
     "-obs=32"},
    {"SegmentedWithStartAddress",
     "-generate 0xFFE0 0x10120 -random -generate 0x20000 0x20040 -random -execution-start-address=0x1234",
     "-address-length=3 -obs=16"},
    {"Segmented255", "-generate 0x100 0x20100 -random", "-address-length=3 -obs=255"},
};

// srec_cat's view of a file: the bytes from address 0 with the holes filled with fill.
std::vector<std::uint8_t> SrecBinary(const std::string& hex, const std::string& fill,
                                     const std::string& out) {
    // The fill runs from 0 to the highest address of the same file. That makes an index in the
    // result equal to an address, and gives the same length whatever the fill byte is.
    const CommandResult r = RunShell("srec_cat '" + hex + "' -intel -fill " + fill + " 0 -maximum-address '" +
                                     hex + "' -intel -o '" + out + "' -binary 2>&1");
    EXPECT_EQ(r.exitCode, 0) << "srec_cat could not read " << hex;
    return ReadFileBytes(out);
}

// What srec_cat says about one file. The two vectors have the same length and are indexed by
// address; count and crc cover the data bytes only and leave the holes out.
struct Reference {
    std::vector<std::uint8_t> filled; // holes as 0xFF
    std::vector<bool> data;           // which addresses hold data
    std::uint32_t count = 0;
    std::uint32_t crc = 0;
};

// A binary image doesn't show which bytes are holes, so the file is converted twice with different
// fills. A hole reads FF in one and 00 in the other, while a data byte reads the same in both,
// even if it is itself FF or 00. The scratch path is only a prefix for the two output files.
Reference ReadWithSrec(const std::string& hex, const std::string& scratch) {
    Reference reference;
    reference.filled = SrecBinary(hex, "0xFF", scratch + ".ff.bin");
    const std::vector<std::uint8_t> zeroed = SrecBinary(hex, "0x00", scratch + ".00.bin");
    EXPECT_EQ(reference.filled.size(), zeroed.size());
    reference.data.resize(reference.filled.size());
    // The size check above doesn't stop the function, so the loop is bounded by both sizes to stay
    // inside the shorter image.
    for (std::size_t i = 0; i < reference.filled.size() && i < zeroed.size(); ++i) {
        // A byte is data when it does not depend on the fill.
        reference.data[i] = reference.filled[i] == zeroed[i];
        if (reference.data[i]) {
            ++reference.count;
            // The CRC is carried on one byte at a time in ascending address order, so the gaps
            // neither add to it nor reset it.
            reference.crc = Crc32(reference.crc, &reference.filled[i], 1);
        }
    }
    return reference;
}

// Every test gets its own image: the file is generated and read back by srec_cat before the test
// body runs, and the body compares our reading with m_Reference.
class HexCrossCheckTest : public TempFolderTest, public ::testing::WithParamInterface<CrossCase> {
protected:
    // The base class goes first, since it checks the temporary folder and sets up the work folder
    // before any file is made there.
    void SetUp() override {
        TempFolderTest::SetUp();
        m_Hex = Path("image.hex");
        const CommandResult r = RunShell(std::string("srec_cat ") + GetParam().generate + " -o '" + m_Hex +
                                         "' -intel " + GetParam().output + " 2>&1");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        m_Reference = ReadWithSrec(m_Hex, Path("reference"));
        // An image without data would let the comparisons pass without testing anything.
        ASSERT_GT(m_Reference.count, 0u);
    }

    // Lays blocks over an image of 0xFF, checking that each lies within srec_cat's image.
    void Place(std::vector<std::uint8_t>& image, std::vector<bool>& covered, std::uint32_t address,
               const std::uint8_t* bytes, int length) {
        // The sum is formed in size_t, and the check comes before any byte is stored. When it
        // fails, only this function returns: the caller goes on with the next block, but nothing
        // is written outside the image.
        ASSERT_LE(address + static_cast<std::size_t>(length), image.size()) << "block past the image";
        for (int i = 0; i < length; ++i) {
            image[address + static_cast<std::size_t>(i)] = bytes[i];
            covered[address + static_cast<std::size_t>(i)] = true;
        }
    }

    // Every transfer block of the file, as Write sends them (pieces of at most 192), laid over an
    // image of 0xFF; compared with srec_cat's.
    void ExpectSrecCatsImageInTransferBlocks(HexFile& file, const char* how) {
        // Starting from FF makes the holes equal to srec_cat's filled image, whether a block
        // carries them as filler or no block touches them.
        std::vector<std::uint8_t> image(m_Reference.filled.size(), 0xFF);
        std::vector<bool> covered(image.size());
        TransferBlockReader reader;
        TransferBlock block;
        TransferBlockReader::Result result;
        // The result is kept outside the loop, so that the check below can tell a regular end of
        // the file from a stop on an error; both end the loop.
        for (bool first = true; (result = reader.Next(file, first, block)) == TransferBlockReader::BLOCK;
             first = false) {
            ASSERT_GT(block.length, 0) << how;
            ASSERT_LE(block.length, TRANSFER_BLOCK_SIZE) << how;
            Place(image, covered, block.address, block.bytes, block.length);
        }
        EXPECT_EQ(result, TransferBlockReader::END) << how;
        ExpectSameImage(image, covered, how);
    }

    // Two checks are needed. Equal bytes alone would miss a data byte of FF that no block
    // delivered, because the image starts as FF. A covered hole is no error, since a block may
    // carry filler.
    void ExpectSameImage(const std::vector<std::uint8_t>& image, const std::vector<bool>& covered,
                         const char* how) {
        // Comparing inside EXPECT_TRUE keeps a failure to one line instead of printing thousands
        // of bytes.
        EXPECT_TRUE(image == m_Reference.filled) << how << ": bytes differ from srec_cat's";
        std::size_t missing = 0;
        for (std::size_t i = 0; i < covered.size(); ++i) {
            missing += m_Reference.data[i] && !covered[i];
        }
        EXPECT_EQ(missing, 0u) << how << ": data bytes in no block";
    }

    std::string m_Hex;
    Reference m_Reference;
};

// Reads the same file in three ways, as transfer blocks and as blocks of two other capacities, and
// expects srec_cat's bytes each time. ByteCount must equal the data bytes, not the size of the
// image with its holes.
TEST_P(HexCrossCheckTest, BlocksDeliverSrecCatsBytes) {
    HexFile file;
    ASSERT_TRUE(file.Open(m_Hex.c_str(), FILE_READ)) << file.OpenErrorText();
    EXPECT_EQ(file.ByteCount(), m_Reference.count);

    ExpectSrecCatsImageInTransferBlocks(file, "transfer blocks");

    // The grid's and the loading's capacities.
    for (int capacity : {16, 512}) {
        std::vector<std::uint8_t> again(m_Reference.filled.size(), 0xFF);
        std::vector<bool> againCovered(again.size());
        std::vector<std::uint8_t> area(static_cast<std::size_t>(BlockAreaSize(capacity)));
        std::uint32_t address = 0;
        // The length is passed in as the capacity and comes back as the number of bytes read. It
        // has to be set again before each call, or a short block would limit all the blocks after
        // it.
        int length = capacity;
        bool ok = file.ReadBlockNumber(0, address, area.data(), length);
        // A successful read of length 0 is the end of the data, and a failed read ends the loop
        // too.
        while (ok && length > 0) {
            Place(again, againCovered, address, area.data(), length);
            length = capacity;
            ok = file.ReadBlock(address, area.data(), length);
        }
        // Makes sure that the reading came to its end and didn't stop at a record it couldn't
        // read.
        EXPECT_FALSE(file.LastReadInvalid());
        ExpectSameImage(again, againCovered, capacity == 16 ? "capacity 16" : "capacity 512");
    }
}

// srec_cat's file with a comment after every record, as some tools write them: the same bytes.
TEST_P(HexCrossCheckTest, TextAfterEveryChecksumIsNotRead) {
    std::string commented;
    const std::string text = ReadWholeFile(m_Hex);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline runs to the end of the text; start then passes the end and
        // the loop stops.
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        // The carriage return is taken off and put back behind the comment, so the added text lies
        // between the checksum and the line ending and the file keeps its kind of line ending.
        const bool crLf = !line.empty() && line.back() == '\r';
        if (crLf) {
            line.pop_back();
        }
        // The number is the line's offset in the text, which makes each comment different and adds
        // digits that a reader going past the checksum might take for data.
        commented += line + "\t; line " + std::to_string(start) + (crLf ? "\r\n" : "\n");
        start = end + 1;
    }
    HexFile file;
    ASSERT_TRUE(file.Open(WriteHex("commented.hex", commented).c_str(), FILE_READ)) << file.OpenErrorText();
    EXPECT_EQ(file.ByteCount(), m_Reference.count);
    ExpectSrecCatsImageInTransferBlocks(file, "commented file");
}

// The count and the CRC come from srec_cat's reading, so they check the command against an
// independent source. The block lines come from our own reader and check that the command prints
// the blocks a transfer would use.
TEST_P(HexCrossCheckTest, InfoPrintsCountCrcAndTheTransferBlocks) {
    HexFile file;
    ASSERT_TRUE(file.Open(m_Hex.c_str(), FILE_READ));
    char line[64];
    std::snprintf(line, sizeof line, "bytes: %u\ncrc32: %08X\n", m_Reference.count, m_Reference.crc);
    std::string expected = line;
    TransferBlockReader reader;
    TransferBlock block;
    for (bool first = true; reader.Next(file, first, block) == TransferBlockReader::BLOCK; first = false) {
        std::snprintf(line, sizeof line, "block: %07x %d\n", block.address, block.length);
        expected += line;
    }
    const CommandResult printed = RunShell(std::string(TARNWIK_CLI_EXE) + " info '" + m_Hex + "'");
    EXPECT_EQ(printed.exitCode, 0);
    // The whole output is compared, so an extra line or another order fails as well.
    EXPECT_EQ(printed.out, expected);
}

// Goes both ways out of the buffer: data written piece by piece and then saved, and a loaded file
// saved again. In both, srec_cat must find the same bytes and the same holes.
TEST_P(HexCrossCheckTest, WhatWeWriteReadsBackThroughSrecCat) {
    // The image's runs of data, written as a read from the board would write them.
    HexFile written;
    ASSERT_TRUE(written.Open("", FILE_WRITE));
    const Reference& r = m_Reference;
    // Finds the longest runs of data, from i up to but not including end. In the case with gaps
    // the first run is 0 to 0x104, written as one piece of 261 bytes, and the next starts at
    // 0x115.
    for (std::size_t i = 0; i < r.data.size();) {
        if (!r.data[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < r.data.size() && r.data[end]) {
            ++end;
        }
        ASSERT_TRUE(
            written.WriteData(static_cast<std::uint32_t>(i), &r.filled[i], static_cast<int>(end - i)));
        i = end;
    }
    ASSERT_TRUE(written.WriteData(0, nullptr, 0));
    EXPECT_EQ(written.ByteCount(), r.count);
    ASSERT_TRUE(written.Save(Path("written.hex").c_str()));
    const Reference back = ReadWithSrec(Path("written.hex"), Path("written"));
    EXPECT_TRUE(back.filled == r.filled);
    // Equal filled images wouldn't show a hole saved as real FF bytes; the map of data addresses
    // does.
    EXPECT_TRUE(back.data == r.data);

    // And a loaded file saved again.
    HexFile loaded;
    ASSERT_TRUE(loaded.Open(m_Hex.c_str(), FILE_READ));
    ASSERT_TRUE(loaded.Save(Path("saved.hex").c_str()));
    const Reference saved = ReadWithSrec(Path("saved.hex"), Path("saved"));
    EXPECT_TRUE(saved.filled == r.filled);
    EXPECT_TRUE(saved.data == r.data);
}

// The joined file has end records in its middle and gives the first image twice. Since the
// repeated bytes are the same, the result must equal a merge of the two different images.
TEST_P(HexCrossCheckTest, JoinedImagesReadAsTheUnionOfTheirParts) {
    // The image, another one above it, and the image again: what `cat` makes of three files.
    const std::string other = Path("other.hex");
    // The second image takes 1024 bytes from 0x80000, above the highest address in any case, so it
    // never overlaps the first one.
    ASSERT_EQ(
        RunShell("srec_cat -generate 0x80000 0x80400 -random -o '" + other + "' -intel -obs=32").exitCode, 0);
    const std::string joined =
        WriteHex("joined.hex", ReadWholeFile(m_Hex) + ReadWholeFile(other) + ReadWholeFile(m_Hex));
    const std::string both = Path("both.hex");
    ASSERT_EQ(
        RunShell("srec_cat '" + m_Hex + "' -intel '" + other + "' -intel -o '" + both + "' -intel").exitCode,
        0);
    const Reference reference = ReadWithSrec(both, Path("both"));

    HexFile file;
    ASSERT_TRUE(file.Open(joined.c_str(), FILE_READ)) << file.OpenErrorText();
    // The bytes of the repeated image are counted once, because the reference counts addresses
    // that hold data.
    EXPECT_EQ(file.ByteCount(), reference.count);
    std::vector<std::uint8_t> image(reference.filled.size(), 0xFF);
    std::vector<bool> covered(image.size());
    TransferBlockReader reader;
    TransferBlock block;
    for (bool first = true; reader.Next(file, first, block) == TransferBlockReader::BLOCK; first = false) {
        // The blocks are laid out here rather than by the fixture's helper, because that compares
        // with the first image alone and this reference covers both.
        ASSERT_LE(block.address + static_cast<std::size_t>(block.length), image.size());
        for (int i = 0; i < block.length; ++i) {
            image[block.address + static_cast<std::size_t>(i)] = block.bytes[i];
            covered[block.address + static_cast<std::size_t>(i)] = true;
        }
    }
    EXPECT_TRUE(image == reference.filled);
    for (std::size_t i = 0; i < covered.size(); ++i) {
        ASSERT_TRUE(covered[i] || !reference.data[i]) << "data byte at " << i << " in no block";
    }

    char expected[64];
    std::snprintf(expected, sizeof expected, "bytes: %u\ncrc32: %08X\n", reference.count, reference.crc);
    const CommandResult printed =
        RunShell(std::string(TARNWIK_CLI_EXE) + " info '" + joined + "' 2>" + Path("info.err"));
    EXPECT_EQ(printed.exitCode, 0);
    // Only the start is compared, the count and the CRC; the block lines that follow aren't
    // checked here.
    EXPECT_EQ(printed.out.substr(0, std::strlen(expected)), expected);
    // The warning goes to the error output and leaves the exit code at 0, so a script that reads
    // the standard output isn't disturbed by it.
    EXPECT_NE(
        ReadWholeFile(Path("info.err")).find("Warning: the file has an end record before its last data"),
        std::string::npos)
        << ReadWholeFile(Path("info.err"));
}

INSTANTIATE_TEST_SUITE_P(SrecCatImages, HexCrossCheckTest, ::testing::ValuesIn(CROSS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that can't be loaded gives exit code 1 and a message with the path, the reason and the
// line of the bad record.
TEST(InfoCommandTest, RefusedFileExitsOneWithTheLoadsText) {
    const TempFolder dir;
    ASSERT_TRUE(dir.Ok());
    const std::string bad = dir.File("bad.hex");
    WriteWholeFile(bad, Lines({DataRecord(0, 16), DataRecord(0x10, 16), DataRecord(0x20, 16).substr(0, 30),
                               END_RECORD}));
    // The order of the redirections matters: the error output is first sent to where the result is
    // captured, and then the standard output is discarded. The other way round both would be lost.
    const CommandResult printed =
        RunShell(std::string(TARNWIK_CLI_EXE) + " info '" + bad + "' 2>&1 >/dev/null");
    EXPECT_EQ(printed.exitCode, 1);
    EXPECT_EQ(printed.out, "Could not open file.\n" + bad + ": Invalid record at line 3.\n");
    EXPECT_EQ(
        RunShell(std::string(TARNWIK_CLI_EXE) + " info '" + dir.File("missing.hex") + "' 2>&1").exitCode, 1);
}

// Each case compares the complete error output and the exit code. A refused file gives 1; a file
// that loads with warnings still gives 0.
TEST_F(TempFolderTest, InfoSaysWhyAndWarns) {
    const std::string fifo = Path("pipe.hex");
    // The FIFO has no writer, so an ordinary open for reading would wait without end. The command
    // has to recognise the kind of file and refuse it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // In the Ctrl-Z case the end record lies behind the cut and isn't read, so two warnings are
    // expected, in this order. The complete file must print nothing at all.
    const struct {
        const char* name;
        std::string path;
        int status;
        std::string err;
    } cases[] = {
        {"missing", Path("missing.hex"), 1,
         "Could not open file.\n" + Path("missing.hex") + ": No such file or directory\n"},
        {"a FIFO", fifo, 1,
         "Could not open file.\n" + fifo + ": It is not a regular file (a FIFO, a device or a socket).\n"},
        {"no end record", WriteHex("open.hex", Lines({DataRecord(0, 16)})), 0,
         "Warning: the file has no end record.\n"},
        {"cut by Ctrl-Z",
         WriteHex("cut.hex", Lines({DataRecord(0, 16)}) + "\x1A" + Lines({DataRecord(0x10, 16), END_RECORD})),
         0,
         "Warning: a Ctrl-Z character ends the file at line 2; what follows it is not read.\n"
         "Warning: the file has no end record.\n"},
        {"complete", WriteHex("complete.hex", Lines({DataRecord(0, 16), END_RECORD})), 0, ""},
    };
    for (const auto& c : cases) {
        // The error output goes to a file that each pass overwrites, so no case sees the text of
        // the one before.
        const CommandResult r =
            RunShell(std::string(TARNWIK_CLI_EXE) + " info '" + c.path + "' >/dev/null 2>" + Path("err"));
        EXPECT_EQ(r.exitCode, c.status) << c.name;
        EXPECT_EQ(ReadWholeFile(Path("err")), c.err) << c.name;
    }
}

} // namespace
