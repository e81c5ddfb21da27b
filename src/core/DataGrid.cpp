/*
 * Holds a grid of one blank row with nothing loaded: after Reset, RowCount answers 2 and every
 * cell text is empty. Showing and loading blocks change nothing; only the scroll cursor can be
 * set.
 */
#include "DataGrid.h"
// Placeholder until the grid model lands.
DataGrid::DataGrid() {
    Reset();
}
void DataGrid::Reset() {
    m_Rows.assign(1, Row{});
    m_LoadedRows = 0;
    m_ScrollCursor = {};
    m_ScrollCursorSet = false;
}
void DataGrid::ShowBlock(std::uint32_t, std::int32_t, const std::uint8_t*) {}
int DataGrid::RowCount() const {
    return static_cast<int>(m_Rows.size()) + 1;
}
int DataGrid::LoadedRows() const {
    return m_LoadedRows;
}
std::string DataGrid::CellText(int, int) const {
    return {};
}
void DataGrid::LoadWhileScrolling(HexFile&, int) {}
void DataGrid::SetScrollCursor(const HexCursor& cursor) {
    m_ScrollCursor = cursor;
    m_ScrollCursorSet = true;
}
