// The grid as a virtual list view: 18 columns (address, the 16 bytes, the characters) over the
// core's grid model, each row formatted when it comes into view, in the "Terminal" OEM font at
// 13 pixels. The address column stays in place while the other columns scroll sideways: it is
// drawn again over the view's left edge after every paint.
#pragma once

#include <string>

#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include "CoreAccess.h"

class GridView : public DataGridObserver {
public:
    GridView(CoreAccess& core, HWND parent, int id, UINT dpi);
    ~GridView() override;
    GridView(const GridView&) = delete;
    GridView& operator=(const GridView&) = delete;

    HWND Handle() const { return m_View; }
    // The font and column widths for a new scale.
    void SetDpi(UINT dpi);

    // While held, rows added and changed are gathered; Release tells the view of them at once
    // (the window holds them during its ticks and releases them at its own pace).
    void Hold(bool hold) { m_Hold = hold; }
    void Release();

    // The parent's notifications for the view; true when handled, with the answer in result.
    bool OnNotify(const NMHDR& header, LRESULT& result);

    // The text of a cell as the view shows it (row 1.. the data rows).
    std::wstring CellText(int row, int column) const;
    // The first data row in view, 1-based.
    int TopRow() const;

    void GridReset() override;
    void GridRowsChanged(int firstRow, int lastRow) override;
    void GridRowsAdded(int firstRow, int lastRow) override;

    static constexpr int COLUMN_COUNT = DataGrid::COLUMN_COUNT;
    static const int COLUMN_WIDTHS[COLUMN_COUNT];
    static constexpr int ROW_HEIGHT = 20;
    static constexpr int FONT_PIXELS = 13;

private:
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
    static LRESULT CALLBACK HeaderSubclass(HWND header, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR self);
    void DrawFixedColumn(HDC dc);
    void Scrolled();
    int Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(m_Dpi), 96); }

    CoreAccess& m_Core;
    HWND m_View = nullptr;
    HFONT m_Font = nullptr;
    HIMAGELIST m_RowHeight = nullptr; // an empty image list of the row's height: the view's rows
    UINT m_Dpi = 96;
    int m_Rows = 0; // rows the view knows of
    bool m_Hold = false;
    bool m_Changed = false;
    int m_LastTopRow = 1;
    int m_LastScrollX = 0;
    mutable std::wstring m_Text; // the text handed to the view, kept until its next request
};
