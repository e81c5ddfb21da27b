// The grid's list view.
#include "GridView.h"

#include <algorithm>

#include "Text.h"

// Feeds an owner-data list view from the core's grid, whose row 0 holds the headers, so view item
// n is always grid row n + 1. The view stores no text: it asks for each cell through OnNotify,
// which fetches it with CellText. News of the grid comes in through the observer methods, which
// set the row count or mark rows for redrawing, at once or, while held, at the next Release. The
// two window subclasses let the system act first, then report scrolling to the core and paint the
// address column's cover over the header.
const int GridView::COLUMN_WIDTHS[COLUMN_COUNT] = {99, 37, 34, 36, 34, 34, 34, 34, 36,
                                                   35, 35, 36, 37, 34, 35, 35, 33, 276};

namespace {

constexpr int TEXT_MARGIN = 6; // the view's own margin before a cell's text

// The negative height asks for the height of the characters, not of the cell with its leading. At
// 144 dpi, 13 pixels become 19.5, which MulDiv rounds to 20. The caller owns the font.
HFONT GridFont(UINT dpi) {
    // "Terminal", the OEM fixed-pitch font, at a character height of 13 pixels at 96 dpi.
    return ::CreateFontW(-MulDiv(GridView::FONT_PIXELS, static_cast<int>(dpi), 96), 0, 0, 0, FW_NORMAL, FALSE,
                         FALSE, FALSE, OEM_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         FIXED_PITCH | FF_MODERN, L"Terminal");
}

} // namespace

GridView::GridView(CoreAccess& core, HWND parent, int id, UINT dpi) : m_Core(core), m_Dpi(dpi) {
    m_View = ::CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"",
                               WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | LVS_REPORT |
                                   LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                               0, 0, 100, 100, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               ::GetModuleHandleW(nullptr), nullptr);
    // Without this a click would select and highlight only on the first column.
    ListView_SetExtendedListViewStyle(m_View, LVS_EX_FULLROWSELECT);
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        // Row 0 of the grid gives the header texts. The string is a local copy because pszText
        // needs a writable pointer that stays good until the insert message returns.
        std::wstring header = Wide(m_Core.Door().Grid().CellText(0, column));
        LVCOLUMNW entry{};
        entry.mask = LVCF_WIDTH | LVCF_TEXT | LVCF_FMT;
        entry.fmt = LVCFMT_LEFT;
        entry.cx = Scale(COLUMN_WIDTHS[column]);
        entry.pszText = header.data();
        ::SendMessageW(m_View, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(&entry));
    }
    ::SetWindowSubclass(m_View, &GridView::Subclass, 1, reinterpret_cast<DWORD_PTR>(this));
    ::SetWindowSubclass(ListView_GetHeader(m_View), &GridView::HeaderSubclass, 2,
                        reinterpret_cast<DWORD_PTR>(this));
    // Needs the columns inserted above, since it sets their widths as well as the font and row
    // height.
    SetDpi(dpi);
    m_Core.Door().SetGridObserver(this);
    // Takes over the rows the grid already had before this observer was set.
    GridReset();
}

GridView::~GridView() {
    // Comes first, so that the grid cannot call back into an object whose view and font are being
    // taken down.
    m_Core.Door().SetGridObserver(nullptr);
    // The parent may already have destroyed the view with itself; the subclasses then removed
    // themselves at WM_NCDESTROY.
    if (m_View != nullptr && ::IsWindow(m_View)) {
        ::RemoveWindowSubclass(ListView_GetHeader(m_View), &GridView::HeaderSubclass, 2);
        ::RemoveWindowSubclass(m_View, &GridView::Subclass, 1);
    }
    if (m_Font != nullptr) {
        ::DeleteObject(m_Font);
    }
    if (m_RowHeight != nullptr) {
        ImageList_Destroy(m_RowHeight);
    }
}

void GridView::SetDpi(UINT dpi) {
    m_Dpi = dpi;
    HFONT font = GridFont(dpi);
    ::SendMessageW(m_View, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Deleted only now that the view has been given the new font, as a control goes on using the
    // handle it was last sent. The first call finds none.
    if (m_Font != nullptr) {
        ::DeleteObject(m_Font);
    }
    m_Font = font;
    // A list view's rows are as high as its small images: an empty list of 1-pixel-wide images
    // gives them the grid's row height.
    HIMAGELIST rows = ImageList_Create(1, Scale(ROW_HEIGHT), ILC_COLOR32, 0, 1);
    ListView_SetImageList(m_View, rows, LVSIL_SMALL);
    if (m_RowHeight != nullptr) {
        ImageList_Destroy(m_RowHeight);
    }
    m_RowHeight = rows;
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        ListView_SetColumnWidth(m_View, column, Scale(COLUMN_WIDTHS[column]));
    }
}

std::wstring GridView::CellText(int row, int column) const {
    const std::string text = m_Core.Door().Grid().CellText(row, column);
    // The choice goes by column alone: the last one, the characters, is turned into glyphs by
    // OemGlyphs, all others by Wide.
    if (column == COLUMN_COUNT - 1) {
        return OemGlyphs(text);
    }
    return Wide(text);
}

int GridView::TopRow() const {
    return ListView_GetTopIndex(m_View) + 1;
}

// Only messages sent by the list view itself are taken; for others, result is left untouched and
// the parent goes on with them.
bool GridView::OnNotify(const NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != m_View) {
        return false;
    }
    switch (header.code) {
    case LVN_GETDISPINFOW: {
        // The view reads the answer from the same structure, so the const of the parameter has to
        // be cast away.
        auto& info = reinterpret_cast<NMLVDISPINFOW&>(const_cast<NMHDR&>(header));
        if ((info.item.mask & LVIF_TEXT) != 0 && info.item.pszText != nullptr && info.item.cchTextMax > 0) {
            m_Text = CellText(info.item.iItem + 1, info.item.iSubItem);
            // One place is kept for the terminator: with cchTextMax 260, at most 259 characters
            // are copied and a longer text is cut.
            const std::size_t room = static_cast<std::size_t>(info.item.cchTextMax - 1);
            const std::size_t length = std::min(m_Text.size(), room);
            std::copy(m_Text.begin(), m_Text.begin() + static_cast<std::ptrdiff_t>(length),
                      info.item.pszText);
            info.item.pszText[length] = L'\0';
        }
        result = 0;
        return true;
    }
    case NM_CUSTOMDRAW: {
        const auto& draw = reinterpret_cast<const NMLVCUSTOMDRAW&>(header);
        if (draw.nmcd.dwDrawStage == CDDS_PREPAINT) {
            // Without this answer the view would send no CDDS_POSTPAINT, and the address column
            // would not be drawn over the scrolled cells.
            result = CDRF_NOTIFYPOSTPAINT;
        } else if (draw.nmcd.dwDrawStage == CDDS_POSTPAINT) {
            DrawFixedColumn(draw.nmcd.hdc);
            result = CDRF_DODEFAULT;
        } else {
            result = CDRF_DODEFAULT;
        }
        return true;
    }
    default:
        return false;
    }
}

void GridView::DrawFixedColumn(HDC dc) {
    const int scrollX = ::GetScrollPos(m_View, SB_HORZ);
    if (scrollX <= 0) {
        return; // the address column stands in its own place
    }
    const int width = ListView_GetColumnWidth(m_View, 0);
    const int top = ListView_GetTopIndex(m_View);
    // The page count covers only whole rows, so one more is added for a row cut off at the bottom.
    // With top 10 and 20 rows a page, items 10 to 30 are drawn, fewer if the rows end sooner.
    const int last = std::min(top + ListView_GetCountPerPage(m_View) + 1, m_Rows);
    const HGDIOBJ oldFont = ::SelectObject(dc, m_Font);
    ::SetBkMode(dc, TRANSPARENT);
    const bool focused = ::GetFocus() == m_View;
    for (int item = top; item < last; ++item) {
        RECT bounds{};
        if (!ListView_GetItemRect(m_View, item, &bounds, LVIR_BOUNDS)) {
            continue;
        }
        // Only the height comes from the item's bounds: their left edge moves with the scrolling,
        // while this cell stays at 0.
        RECT cell{0, bounds.top, width, bounds.bottom};
        const bool selected = ListView_GetItemState(m_View, item, LVIS_SELECTED) != 0;
        // The view keeps showing its selection without the focus (LVS_SHOWSELALWAYS), so the
        // colours follow the focus here too, to match the rest of the row.
        const int back = selected ? (focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE) : COLOR_WINDOW;
        ::FillRect(dc, &cell, ::GetSysColorBrush(back));
        ::SetTextColor(dc, ::GetSysColor(selected && focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const std::wstring text = CellText(item + 1, 0);
        RECT inner = cell;
        inner.left += Scale(TEXT_MARGIN);
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        // The edge where the scrolled columns pass under the address column.
        RECT edge{width - 1, bounds.top, width, bounds.bottom};
        ::FillRect(dc, &edge, ::GetSysColorBrush(COLOR_BTNSHADOW));
    }
    ::SelectObject(dc, oldFont);
}

// Compares the view's position with the last one seen, so it may be called after any message that
// might have scrolled; when nothing moved it does nothing.
void GridView::Scrolled() {
    const int scrollX = ::GetScrollPos(m_View, SB_HORZ);
    if (scrollX != m_LastScrollX) {
        // The view moved its pixels sideways, the address column with them: drawn anew.
        m_LastScrollX = scrollX;
        RECT column{};
        ::GetClientRect(m_View, &column);
        // Narrows the client area to the strip at the left edge, which is all that has to be
        // repainted.
        column.right = ListView_GetColumnWidth(m_View, 0);
        ::InvalidateRect(m_View, &column, FALSE);
        ::InvalidateRect(ListView_GetHeader(m_View), nullptr, FALSE);
    }
    const int top = TopRow();
    if (top != m_LastTopRow) {
        m_LastTopRow = top;
        m_Core.Door().GridScrolled(top);
    }
}

LRESULT CALLBACK GridView::Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(window, &GridView::Subclass, 1); // before the view is gone
        return ::DefSubclassProc(window, message, wParam, lParam);
    }
    // The view handles the message first, so that Scrolled reads the new position and not the old
    // one.
    const LRESULT result = ::DefSubclassProc(window, message, wParam, lParam);
    switch (message) {
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_KEYDOWN:
    // A change of size can move the view as well, for instance when a wider window leaves less to
    // scroll.
    case WM_SIZE:
    case LVM_ENSUREVISIBLE:
    case LVM_SCROLL:
        reinterpret_cast<GridView*>(self)->Scrolled();
        break;
    default:
        break;
    }
    return result;
}

// The address column has no header text: while the other columns are scrolled sideways, the
// headers passing under it are covered too.
LRESULT CALLBACK GridView::HeaderSubclass(HWND header, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self) {
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(header, &GridView::HeaderSubclass, 2);
        return ::DefSubclassProc(header, message, wParam, lParam);
    }
    const LRESULT result = ::DefSubclassProc(header, message, wParam, lParam);
    const auto* grid = reinterpret_cast<const GridView*>(self);
    if (message == WM_PAINT && ::GetScrollPos(grid->m_View, SB_HORZ) > 0) {
        // The view scrolls its header by moving it left: the address column's place in the
        // header is where the view's own left edge is.
        RECT headerFrame{};
        RECT viewArea{};
        ::GetWindowRect(header, &headerFrame);
        ::GetClientRect(grid->m_View, &viewArea);
        ::MapWindowPoints(grid->m_View, nullptr, reinterpret_cast<POINT*>(&viewArea), 2);
        RECT cell{};
        ::GetClientRect(header, &cell);
        // Both edges are in screen coordinates, so their difference is a position within the
        // header. Scrolled by 80 pixels, the header starts 80 to the left of the view, and a
        // 99-pixel column is covered from 80 to 179.
        cell.left = viewArea.left - headerFrame.left;
        cell.right = cell.left + ListView_GetColumnWidth(grid->m_View, 0);
        // The header's own painting has already validated its area, so a device context from
        // BeginPaint would be clipped to nothing; GetDC draws regardless.
        HDC dc = ::GetDC(header);
        ::FillRect(dc, &cell, ::GetSysColorBrush(COLOR_BTNFACE));
        ::DrawEdge(dc, &cell, BDR_RAISEDINNER, BF_RIGHT | BF_BOTTOM);
        ::ReleaseDC(header, dc);
    }
    return result;
}

// Takes effect even while held. The row count is read afresh and everything is redrawn, so changes
// gathered earlier have nothing left to tell and the flag is cleared.
void GridView::GridReset() {
    m_Changed = false;
    m_Rows = (m_Core.Door().Grid().ViewRowCount() - 1);
    ListView_SetItemCountEx(m_View, m_Rows, 0);
    m_LastTopRow = 1;
    ::InvalidateRect(m_View, nullptr, TRUE);
}

void GridView::GridRowsChanged(int firstRow, int lastRow) {
    // The range is not kept: Release redraws the whole view instead.
    if (m_Hold) {
        m_Changed = true;
        return;
    }
    // Turns grid rows into items and keeps them within the view's. Rows 0 to 3 become items 0 to
    // 2; the header row alone gives last = -1, and nothing is redrawn.
    const int first = std::max(firstRow - 1, 0);
    const int last = std::min(lastRow - 1, m_Rows - 1);
    if (first <= last) {
        ListView_RedrawItems(m_View, first, last);
    }
}

void GridView::GridRowsAdded(int firstRow, int lastRow) {
    (void)firstRow;
    (void)lastRow;
    // Set even when not held, because Release returns at once without it. The range is not needed,
    // as Release reads the count from the grid.
    m_Changed = true;
    if (!m_Hold) {
        Release();
    }
}

// Does not look at m_Hold, so the owner can bring the view up to date and go on holding.
// Hold(false) alone shows nothing of what was gathered.
void GridView::Release() {
    if (!m_Changed) {
        return;
    }
    m_Changed = false;
    const int rows = (m_Core.Door().Grid().ViewRowCount() - 1);
    if (rows != m_Rows) {
        m_Rows = rows;
        // The flags keep the scroll position where the user left it and leave the repainting to
        // the call below, which also runs when rows only changed and does not erase first, to
        // limit flicker.
        ListView_SetItemCountEx(m_View, rows, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
    }
    ::InvalidateRect(m_View, nullptr, FALSE);
}
