// The grid's model: the buffer as a hexadecimal dump, one row per 16 bytes with the address,
// the bytes and their characters. Rows are stored compactly (address and 16 bytes with the
// empty cells marked); cell texts are formatted on demand by whoever shows them.
#pragma once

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

    int RowCount() const;   // header row included
    int LoadedRows() const; // data rows after the last ShowBlock; 0 after Reset

    // Cell texts: row 0 is the header ("00".."0F" in columns 1..16), rows 1.. the data. The
    // characters column (17) holds the bytes themselves, unchanged (values of 0x80 and up
    // included): the view draws them in its fixed-pitch font.
    std::string CellText(int row, int column) const;

    // The beginning of a freshly opened working file, as loading a file shows it: from block 0,
    // blocks of up to 512 bytes until at least 3200 bytes are shown; scrolling then reads on
    // from the block after them. False when block 0 cannot be read (the grid stays empty).
    bool ShowFirstBlocks(HexFile& file);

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
    std::vector<Row> m_Rows; // data rows 1.. (m_Rows[0] is row 1)
    int m_LoadedRows = 0;
    HexCursor m_ScrollCursor;
    bool m_ScrollCursorSet = false;
    DataGridObserver* m_Observer = nullptr;
};
