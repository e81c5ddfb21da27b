// The grid's model: the buffer as a hexadecimal dump, one row per 16 bytes with the address,
// the bytes and their characters. The rows shown so far (LoadedRows) are stored compactly
// (address and 16 bytes with the empty cells marked); beyond them, once a loaded file has been
// indexed, every further row of the image is formatted from the working file when it is asked
// for, so that the view's range covers the whole image while the memory stays small. Cell
// texts are formatted on demand by whoever shows them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "HexFile.h"

// Told of every change, so that a view redraws only what changed.
class DataGridObserver {
public:
    virtual ~DataGridObserver() = default;
    virtual void GridReset() = 0;                                // back to the header and one empty row
    virtual void GridRowsChanged(int firstRow, int lastRow) = 0; // rows (1-based, inclusive) rewritten
    virtual void GridRowsAdded(int firstRow, int lastRow) = 0;   // rows appended at the end
};

class DataGrid {
public:
    static constexpr int COLUMN_COUNT = 18; // address, 16 bytes, characters
    static constexpr int GRID_SCROLL_CAPACITY = 16;

    DataGrid();

    // Header row and one empty data row; LoadedRows 0; the scroll position back to the start.
    void Reset();
    // Places count bytes at address into the rows, as the buffer is shown piecewise: a block
    // that continues the last row lands in it, any other block opens a new row after the last,
    // whatever its address (gaps take no rows; the address cells show the jumps).
    void ShowBlock(std::uint32_t address, std::int32_t count, const std::uint8_t* bytes);

    int RowCount() const;   // header row included: the rows shown so far
    int LoadedRows() const; // data rows after the last ShowBlock; 0 after Reset
    // The rows a view covers, header row included: every row of the image once it has been
    // indexed, else the rows shown so far.
    int ViewRowCount() const;

    // Cell texts: row 0 is the header ("00".."0F" in columns 1..16), rows 1.. the data. The
    // characters column (17) holds the bytes themselves, unchanged (values of 0x80 and up
    // included): the view draws them in its fixed-pitch font.
    std::string CellText(int row, int column) const;

    // The beginning of a freshly opened working file, as loading a file shows it: from block 0,
    // blocks of up to 512 bytes until at least 3200 bytes are shown; scrolling then reads on
    // from the block after them. Then the whole image is indexed (IndexRows). False when block
    // 0 cannot be read (the grid stays empty).
    bool ShowFirstBlocks(HexFile& file);
    // The same without the index, for a front end that shows no more than those rows, or that
    // builds the index in steps.
    bool ShowOpeningBlocks(HexFile& file);

    // One pass over the working file from where loading while scrolling goes on, counting every
    // row that scrolling would show and keeping where each run of ROW_CHECKPOINT rows begins:
    // the view's range then covers the whole image, and any row beyond those shown is formatted
    // when asked for by reading from the position nearest before it. The rows read are
    // exactly those that loading while scrolling would add. A line that cannot be read ends the
    // range there. Reset forgets the index.
    void IndexRows(HexFile& file);
    // The same pass in steps, so that a large image does not hold up a window: BeginIndex, then
    // ContinueIndex until it answers true, each call reading at most `blocks` blocks. Nothing
    // else may fill the grid in between. The view's range grows to the whole image once the
    // index is complete; IndexPosition is where the pass has got to in the working file.
    void BeginIndex(HexFile& file);
    bool ContinueIndex(HexFile& file, int blocks);
    long IndexPosition() const { return m_IndexCursor.offset; }
    static constexpr int ROW_CHECKPOINT = 256;
    // What the grid holds in memory for its rows: those shown, the index and the rows formatted
    // last (for measuring; a view's own bookkeeping is not counted).
    std::size_t MemoryBytes() const;

    // Loading while scrolling: topRow is the first data row in view (1-based). When fewer than
    // 200 loaded rows lie from topRow down, reads on from the block after the last one shown
    // (blocks of capacity 16, at most 199 of them), with a cursor of its own in the working
    // file, so that the main read position of an operation is never moved. Stops at the end of
    // the image; a block that cannot be read is tried again at the next event.
    void LoadWhileScrolling(HexFile& file, int topRow);
    // Where loading while scrolling goes on reading: set by whoever fills the grid from the
    // working file (the open-file step after its blocks, the reads after each batch shown).
    // Reset clears it; rows shown after a Reset without it leave nothing to load on from.
    void SetScrollCursor(const HexCursor& cursor);

    void SetObserver(DataGridObserver* observer) { m_Observer = observer; }

    static constexpr int LOOK_AHEAD_ROWS = 200; // loaded rows wanted below the top row

private:
    struct Row {
        std::uint32_t address = 0;
        std::uint16_t emptyMask = 0xFFFF; // bit i set: cell of byte column i+1 is empty
        std::uint16_t shownMask = 0;      // bit i set: the cell shows a byte of a block, not filler
        bool hasAddress = false;
        std::uint8_t bytes[16] = {};
    };
    static bool SameRow(const Row& a, const Row& b) {
        return a.address == b.address && a.emptyMask == b.emptyMask && a.shownMask == b.shownMask &&
               a.hasAddress == b.hasAddress && std::equal(a.bytes, a.bytes + 16, b.bytes);
    }
    // Places a block into rows whose last row is the only one a block can continue (rows empty:
    // the block opens the first row); answers the index of the first row touched.
    static std::size_t PlaceBlock(std::vector<Row>& rows, bool first, std::uint32_t address,
                                  std::int32_t count, const std::uint8_t* bytes);
    static std::string RowText(const Row& data, int column);
    // A row beyond those shown, from the index: nullptr when the image has no such row.
    const Row* IndexedRow(int row) const;

    // Where a run of rows begins: the reading position, and the row that the next block may
    // continue (row number and contents).
    struct Checkpoint {
        HexCursor cursor;
        int row = 0;
        Row last;
    };
    std::vector<Row> m_Rows;      // data rows 1.. (m_Rows[0] is row 1)
    HexFile* m_Indexed = nullptr; // the working file indexed; nullptr: no index
    std::vector<Checkpoint> m_Checkpoints;
    int m_IndexedRows = 0;             // data rows of the whole image
    mutable std::vector<Row> m_Window; // rows m_WindowFirst.. formatted from the working file
    mutable int m_WindowFirst = 0;
    int m_LoadedRows = 0;
    HexCursor m_ScrollCursor;
    bool m_ScrollCursorSet = false;
    // The index pass under way: the rows it holds (the last one, which the next block may
    // continue), the last row shown as the blocks after it complete it, the row number of the
    // first row held, and where the pass reads next.
    void FinishIndex(HexFile& file);
    bool m_Indexing = false;
    std::vector<Row> m_IndexWork;
    Row m_IndexLastShown;
    int m_IndexLast = 0;
    HexCursor m_IndexCursor;
    DataGridObserver* m_Observer = nullptr;
};
