/*
 * Lays blocks of the hex file out as rows of 16 bytes and answers the text of each cell. Rows that
 * were shown stay in m_Rows; rows beyond them are only counted by an indexing pass that leaves
 * checkpoints, from which IndexedRow rebuilds a window of rows on demand. ShowFirstBlocks runs the
 * whole path: show the opening blocks, set the scroll cursor, then index from there. Indexing
 * starts from the last shown row and that cursor, so both must be in place first. An observer,
 * when set, hears of resets and of changed or added rows.
 */
#include "DataGrid.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {
constexpr int BYTE_COLUMNS = 16;
constexpr int CHARACTER_COLUMN = 17;
} // namespace

DataGrid::DataGrid() {
    Reset();
}

// Leaves one blank row, so that m_Rows.back() is valid at all times, while m_LoadedRows at 0 tells
// ShowBlock to fill that row instead of adding one. The observer stays attached.
void DataGrid::Reset() {
    m_Rows.assign(1, Row{});
    m_LoadedRows = 0;
    m_ScrollCursor = {};
    m_ScrollCursorSet = false;
    m_Indexed = nullptr;
    m_Checkpoints.clear();
    m_Checkpoints.shrink_to_fit();
    m_IndexedRows = 0;
    m_Window.clear();
    m_WindowFirst = 0;
    m_Indexing = false;
    m_IndexWork.clear();
    if (m_Observer != nullptr) {
        m_Observer->GridReset();
    }
}

// Writes a block into rows and returns the index of the first row touched. Rows must not be empty.
// For address 0x1234 and 20 bytes, the column starts at 4: 12 bytes finish row 0x1230, 8 go into
// row 0x1240, and its last 8 cells get filler.
std::size_t DataGrid::PlaceBlock(std::vector<Row>& rows, bool first, std::uint32_t address,
                                 std::int32_t count, const std::uint8_t* bytes) {
    int column = static_cast<int>(address % BYTE_COLUMNS); // 0-based byte column of the first byte
    std::size_t row = 0;
    if (first) {
        row = 0;
    } else if (rows.back().hasAddress && rows.back().address == (address & ~0xFu)) {
        // The block continues the last row (it starts inside it): its bytes replace the filler.
        row = rows.size() - 1;
    } else {
        // Any other block opens a new row after the last, whatever its address; the cells
        // before its first byte are filled out.
        rows.push_back(Row{});
        row = rows.size() - 1;
        Row& fresh = rows[row];
        for (int i = 0; i < column; ++i) {
            fresh.bytes[i] = 0xFF;
            // Filler clears the empty bit but not sets the shown bit, which is how real bytes are
            // told from filler later.
            fresh.emptyMask &= static_cast<std::uint16_t>(~(1u << i));
        }
    }
    const std::size_t firstTouched = row;
    for (std::int32_t i = 0; i < count; ++i) {
        if (row >= rows.size()) {
            rows.push_back(Row{});
        }
        Row& target = rows[row];
        target.bytes[column] = bytes[i];
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << column);
        target.emptyMask &= static_cast<std::uint16_t>(~bit);
        target.shownMask |= bit;
        target.address = (address + static_cast<std::uint32_t>(i)) & ~0xFu;
        target.hasAddress = true;
        if (++column == BYTE_COLUMNS) {
            column = 0;
            ++row;
        }
    }
    // When the block ended exactly at a row's end, column is 0 and row may already be one past the
    // last, so it must not be used.
    if (column > 0) {
        // The last row is partial: the rest of it is filled out, keeping bytes already shown.
        Row& last = rows[row];
        for (int i = column; i < BYTE_COLUMNS; ++i) {
            const std::uint16_t bit = static_cast<std::uint16_t>(1u << i);
            // Suppose a row holds bytes 8 to 11 and a block then brings bytes 0 to 3: cells 4 to 7
            // and 12 to 15 get filler, and 8 to 11 survive.
            if ((last.shownMask & bit) == 0) {
                last.bytes[i] = 0xFF;
                last.emptyMask &= static_cast<std::uint16_t>(~bit);
            }
        }
    }
    return firstTouched;
}

// Tells the observer row numbers from 1, since row 0 is the heading. With 5 rows before and a
// block that continues the fifth and adds two, it reports 5 to 5 changed and 6 to 7 added.
void DataGrid::ShowBlock(std::uint32_t address, std::int32_t count, const std::uint8_t* bytes) {
    if (count < 1 || bytes == nullptr) {
        return;
    }
    const int rowsBefore = static_cast<int>(m_Rows.size());
    const std::size_t firstTouched = PlaceBlock(m_Rows, m_LoadedRows == 0, address, count, bytes);
    m_LoadedRows = static_cast<int>(m_Rows.size());
    if (m_Observer != nullptr) {
        const int firstChanged = static_cast<int>(firstTouched) + 1;
        if (firstChanged <= rowsBefore) {
            m_Observer->GridRowsChanged(firstChanged, rowsBefore);
        }
        if (m_LoadedRows > rowsBefore) {
            m_Observer->GridRowsAdded(rowsBefore + 1, m_LoadedRows);
        }
    }
}

int DataGrid::RowCount() const {
    return static_cast<int>(m_Rows.size()) + 1;
}

// m_IndexedRows counts from the first row and includes the shown ones, so the larger count is
// taken, not the sum.
int DataGrid::ViewRowCount() const {
    return std::max(static_cast<int>(m_Rows.size()), m_IndexedRows) + 1;
}

int DataGrid::LoadedRows() const {
    return m_LoadedRows;
}

std::string DataGrid::CellText(int row, int column) const {
    char text[16];
    if (column < 0 || column >= COLUMN_COUNT || row < 0 || row >= ViewRowCount()) {
        return {};
    }
    // The heading row numbers the byte columns 00 to 0F and leaves the address and character
    // columns blank.
    if (row == 0) {
        if (column >= 1 && column <= BYTE_COLUMNS) {
            std::snprintf(text, sizeof text, "%.2X", column - 1);
            return text;
        }
        return {};
    }
    if (static_cast<std::size_t>(row - 1) < m_Rows.size()) {
        return RowText(m_Rows[static_cast<std::size_t>(row - 1)], column);
    }
    const Row* indexed = IndexedRow(row);
    return indexed != nullptr ? RowText(*indexed, column) : std::string();
}

std::string DataGrid::RowText(const Row& data, int column) {
    char text[16];
    if (column == 0) {
        if (!data.hasAddress) {
            return {};
        }
        std::snprintf(text, sizeof text, "%07x", data.address);
        return text;
    }
    if (column <= BYTE_COLUMNS) {
        if (data.emptyMask & (1u << (column - 1))) {
            return {};
        }
        std::snprintf(text, sizeof text, "%02X", data.bytes[column - 1]);
        return text;
    }
    // The characters: a space and the byte for each cell, two spaces for 0x00, 0xFF and empty.
    if (!data.hasAddress) {
        return {};
    }
    std::string characters(static_cast<std::size_t>(2 * BYTE_COLUMNS), ' ');
    for (int i = 0; i < BYTE_COLUMNS; ++i) {
        const std::uint8_t byte = data.bytes[i];
        if ((data.emptyMask & (1u << i)) == 0 && byte != 0x00 && byte != 0xFF) {
            // Byte 3 lands at index 7. The string is 32 characters long whatever the bytes are, so
            // the positions stay aligned.
            characters[(2 * static_cast<std::size_t>(i)) + 1] = static_cast<char>(byte);
        }
    }
    static_assert(CHARACTER_COLUMN == COLUMN_COUNT - 1);
    return characters;
}

void DataGrid::IndexRows(HexFile& file) {
    BeginIndex(file);
    while (!ContinueIndex(file, INT_MAX)) {
    }
}

// Drops the previous index first, so an early return leaves just the rows in m_Rows visible.
// Without a scroll cursor it is unknown where in the file those rows stop, and no indexing starts.
void DataGrid::BeginIndex(HexFile& file) {
    m_Indexed = nullptr;
    m_Checkpoints.clear();
    m_IndexedRows = 0;
    m_Window.clear();
    m_Indexing = false;
    m_IndexWork.clear();
    if (file.FileOpen() == 0 || m_LoadedRows == 0 || !m_ScrollCursorSet) {
        return;
    }
    // Only the last row can be continued by the next block: the rest are counted and let go.
    m_IndexWork.assign(1, m_Rows.back());
    m_IndexLastShown = m_Rows.back();
    m_IndexLast = m_LoadedRows; // row number of m_IndexWork[0]
    m_IndexCursor = m_ScrollCursor;
    m_Indexing = true;
}

// Indexes at most the given number of blocks, so the work can be spread over several calls. True
// means finished, or that no indexing was under way.
bool DataGrid::ContinueIndex(HexFile& file, int blocks) {
    if (!m_Indexing) {
        return true;
    }
    std::vector<Row>& rows = m_IndexWork;
    std::uint8_t area[BlockAreaSize(GRID_SCROLL_CAPACITY)];
    for (int block = 0; block < blocks; ++block) {
        if (m_Checkpoints.empty() || m_IndexLast - m_Checkpoints.back().row >= ROW_CHECKPOINT) {
            // Taken before the read, so that cursor, row number and last row describe the same
            // point and PlaceBlock can resume from them. The first one stands at the last shown
            // row.
            m_Checkpoints.push_back({m_IndexCursor, m_IndexLast, rows.back()});
        }
        std::uint32_t address = 0;
        int length = GRID_SCROLL_CAPACITY;
        // A failed read ends the pass just as the end of the data does; the rows counted so far
        // stand.
        if (!file.ReadBlockAt(m_IndexCursor, address, area, length) || length == 0) {
            FinishIndex(file);
            return true;
        }
        PlaceBlock(rows, false, address, length, area);
        // While m_IndexLast equals m_LoadedRows, the front row is still the last shown one. Once a
        // second row opens, no later block can continue it.
        if (rows.size() > 1 && m_IndexLast == m_LoadedRows) {
            m_IndexLastShown = rows.front(); // the last row shown, as the blocks after it complete it
        }
        // With m_IndexLast at 40 and three rows in work, the last is row 42; the two before it are
        // then dropped.
        m_IndexLast += static_cast<int>(rows.size()) - 1;
        rows.erase(rows.begin(), rows.end() - 1);
    }
    return false;
}

void DataGrid::FinishIndex(HexFile& file) {
    m_Indexing = false;
    // No block opened a further row, so the copy was not taken in ContinueIndex.
    if (m_IndexLast == m_LoadedRows) {
        m_IndexLastShown = m_IndexWork.front();
    }
    m_IndexWork.clear();
    m_IndexWork.shrink_to_fit();
    // The last row shown may be continued by the blocks after it: it shows what they complete.
    if (!SameRow(m_IndexLastShown, m_Rows.back())) {
        m_Rows.back() = m_IndexLastShown;
        if (m_Observer != nullptr) {
            m_Observer->GridRowsChanged(m_LoadedRows, m_LoadedRows);
        }
    }
    m_IndexedRows = m_IndexLast;
    // Only the pointer is kept, so the file must outlive the index, until Reset or BeginIndex
    // clears it. It is set before GridRowsAdded, so an observer asking for the new cells at once
    // finds them.
    m_Indexed = &file;
    if (m_Observer != nullptr && m_IndexedRows > static_cast<int>(m_Rows.size())) {
        m_Observer->GridRowsAdded(static_cast<int>(m_Rows.size()) + 1, m_IndexedRows);
    }
}

std::size_t DataGrid::MemoryBytes() const {
    return m_Rows.capacity() * sizeof(Row) + m_Checkpoints.capacity() * sizeof(Checkpoint) +
           m_Window.capacity() * sizeof(Row);
}

// Answers from the window when it can, otherwise rebuilds it from the nearest checkpoint at or
// before the row. The returned pointer is good only until the window is next replaced.
const DataGrid::Row* DataGrid::IndexedRow(int row) const {
    constexpr int WINDOW_AHEAD = 128; // rows formatted beyond the one asked for
    if (m_Indexed == nullptr || row > m_IndexedRows || m_Checkpoints.empty() ||
        row < m_Checkpoints.front().row) {
        return nullptr;
    }
    if (row >= m_WindowFirst && row - m_WindowFirst < static_cast<int>(m_Window.size())) {
        return &m_Window[static_cast<std::size_t>(row - m_WindowFirst)];
    }
    // With checkpoints at rows 200 and 800, row 700 finds 800 and steps back to 200. The guard
    // against rows before the first checkpoint keeps that step inside the vector.
    auto checkpoint = std::upper_bound(m_Checkpoints.begin(), m_Checkpoints.end(), row,
                                       [](int r, const Checkpoint& c) { return r < c.row; });
    --checkpoint;
    std::vector<Row> rows{checkpoint->last};
    HexCursor cursor = checkpoint->cursor;
    std::uint8_t area[BlockAreaSize(GRID_SCROLL_CAPACITY)];
    bool atEnd = false;
    // For row 300 this reads on until the last row built is beyond 428, so the row asked for is
    // still there after the last one is dropped.
    while (checkpoint->row + static_cast<int>(rows.size()) - 1 <= row + WINDOW_AHEAD) {
        std::uint32_t address = 0;
        int length = GRID_SCROLL_CAPACITY;
        if (!m_Indexed->ReadBlockAt(cursor, address, area, length) || length == 0) {
            atEnd = true;
            break;
        }
        PlaceBlock(rows, false, address, length, area);
    }
    if (!atEnd) {
        rows.pop_back(); // the next block may still continue it
    }
    m_Window = std::move(rows);
    m_WindowFirst = checkpoint->row;
    // The file gave fewer rows this time than were counted; CellText then shows an empty cell.
    if (row - m_WindowFirst >= static_cast<int>(m_Window.size())) {
        return nullptr;
    }
    return &m_Window[static_cast<std::size_t>(row - m_WindowFirst)];
}

void DataGrid::LoadWhileScrolling(HexFile& file, int topRow) {
    if (file.FileOpen() == 0) {
        return;
    }
    int wanted = m_LoadedRows - topRow;
    if (wanted >= LOOK_AHEAD_ROWS) {
        return; // enough rows are loaded below the view
    }
    // With nothing loaded yet, the default cursor is the start of the file and loading may go
    // ahead.
    if (!m_ScrollCursorSet && m_LoadedRows > 0) {
        return; // rows were shown by someone who did not say where they stopped
    }
    HexCursor cursor = m_ScrollCursor;
    std::uint8_t area[BlockAreaSize(GRID_SCROLL_CAPACITY)];
    for (;;) {
        const HexCursor before = cursor;
        std::uint32_t address = 0;
        int length = GRID_SCROLL_CAPACITY;
        if (!file.ReadBlockAt(cursor, address, area, length)) {
            cursor = before; // the next event tries this block again
            break;
        }
        if (length == 0) {
            break;
        }
        ShowBlock(address, length, area);
        // Tested after the block is shown, so at least one block is tried even when wanted is zero
        // or negative.
        if (--wanted <= 0) {
            break;
        }
    }
    m_ScrollCursor = cursor;
    m_ScrollCursorSet = true;
}

bool DataGrid::ShowFirstBlocks(HexFile& file) {
    if (!ShowOpeningBlocks(file)) {
        return false;
    }
    // Must follow ShowOpeningBlocks, which supplies the rows and the cursor that BeginIndex
    // requires.
    IndexRows(file);
    return true;
}

// Answers false only when block 0 cannot be read; a later failure just ends the showing.
bool DataGrid::ShowOpeningBlocks(HexFile& file) {
    constexpr int OPEN_BLOCK_CAPACITY = 512;
    constexpr int OPEN_SHOW_BYTES = 3200;
    std::uint8_t area[BlockAreaSize(OPEN_BLOCK_CAPACITY)];
    std::uint32_t address = 0;
    int length = OPEN_BLOCK_CAPACITY;
    if (!file.ReadBlockNumber(0, address, area, length)) {
        return false;
    }
    int shown = 0;
    while (length > 0) {
        ShowBlock(address, length, area);
        shown += length;
        // If every block is full, six make 3072 bytes, so a seventh is shown and the total is
        // 3584.
        if (shown >= OPEN_SHOW_BYTES) {
            break;
        }
        length = OPEN_BLOCK_CAPACITY;
        if (!file.ReadBlock(address, area, length)) {
            break;
        }
    }
    SetScrollCursor(file.Tell());
    return true;
}

// Whoever shows rows through ShowBlock directly must call this too, or scrolling and indexing will
// not continue after them.
void DataGrid::SetScrollCursor(const HexCursor& cursor) {
    m_ScrollCursor = cursor;
    m_ScrollCursorSet = true;
}
