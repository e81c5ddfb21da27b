// The About box and the verification results dialog.
#include "Dialogs.h"

#include "Text.h"
#include "resource.h"

namespace {

// Client area and controls of the results dialog, in pixels at 100 %.
constexpr int RESULTS_WIDTH = 407;
constexpr int RESULTS_HEIGHT = 179;
// A RECT holds edges, not sizes, so each right and bottom is written as position plus size: this
// one ends at 319 and 169. Place takes the differences again.
constexpr RECT BEVEL1 = {8, 8, 8 + 311, 8 + 161};
constexpr RECT VERIFY_GRID1 = {13, 13, 13 + 293, 13 + 144};
constexpr RECT OK_BUTTON = {326, 8, 326 + 75, 8 + 25};
constexpr int RESULT_WIDTHS[3] = {93, 94, 82};
constexpr int RESULT_ROW_HEIGHT = 24;
const wchar_t* const RESULT_HEADERS[3] = {L"Address", L"Expected Data", L"Received Data"};

// 96 dots per inch is 100 %. MulDiv rounds to the nearest pixel instead of cutting off: at 150 %
// (144) a width of 93 gives 139.5 and so 140.
int Scale(HWND window, int pixels) {
    return MulDiv(pixels, static_cast<int>(::GetDpiForWindow(window)), 96);
}

// Puts the dialog in the middle of the work area of the screen that holds its owner.
void CentreOnScreen(HWND dialog) {
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the structure's size is filled in first.
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(::GetParent(dialog) != nullptr ? ::GetParent(dialog) : dialog,
                                          MONITOR_DEFAULTTOPRIMARY),
                      &monitor);
    RECT frame{};
    ::GetWindowRect(dialog, &frame);
    const RECT& area = monitor.rcWork;
    // The area's own left edge is added because a second screen does not start at zero: on one
    // from 1920 to 3840, a frame 420 wide goes to 1920 + (1920 - 420) / 2 = 2670.
    const int x = area.left + ((area.right - area.left) - (frame.right - frame.left)) / 2;
    const int y = area.top + ((area.bottom - area.top) - (frame.bottom - frame.top)) / 2;
    ::SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// OK, Escape and the close box all end a dialog with OK.
bool Closes(HWND dialog, WPARAM wParam) {
    // The low word is the control's id. Escape and the close box arrive as IDCANCEL, even without
    // such a button.
    if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) {
        return false;
    }
    ::EndDialog(dialog, IDOK);
    return true;
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // The version and its date are set here, so the box always shows the build it belongs to.
        ::SetDlgItemTextW(dialog, IDC_VERSION, L"Version 1.20.10");
        ::SetDlgItemTextW(dialog, IDC_VERSION_DATE, L"Nov 15 2001");
        CentreOnScreen(dialog);
        // TRUE lets the system give the focus to the first control that can take it.
        return TRUE;
    case WM_COMMAND:
        if (Closes(dialog, wParam)) {
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

void Place(HWND dialog, int id, const RECT& at) {
    ::MoveWindow(::GetDlgItem(dialog, id), Scale(dialog, at.left), Scale(dialog, at.top),
                 Scale(dialog, at.right - at.left), Scale(dialog, at.bottom - at.top), FALSE);
}

// What ShowVerifyResults hands to the dialog procedure. The rows are borrowed from the caller; the
// image list is made in FillResults and kept here for WM_DESTROY.
struct ResultsData {
    const std::vector<VerifyResultRow>* rows;
    HIMAGELIST rowHeight = nullptr;
};

void FillResults(HWND dialog, ResultsData& data) {
    HWND grid = ::GetDlgItem(dialog, IDC_VERIFY_GRID1);
    ListView_SetExtendedListViewStyle(grid, LVS_EX_GRIDLINES | LVS_EX_HEADERDRAGDROP | LVS_EX_FULLROWSELECT);
    for (int column = 0; column < 3; ++column) {
        LVCOLUMNW entry{};
        entry.mask = LVCF_WIDTH | LVCF_TEXT;
        entry.cx = Scale(dialog, RESULT_WIDTHS[column]);
        // The field is not const because the same structure also serves to read a column back;
        // inserting only reads the text.
        entry.pszText = const_cast<wchar_t*>(RESULT_HEADERS[column]);
        ::SendMessageW(grid, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                       reinterpret_cast<LPARAM>(&entry));
    }
    // Rows of 24 pixels: a list view's rows are as high as its small images.
    data.rowHeight = ImageList_Create(1, Scale(dialog, RESULT_ROW_HEIGHT), ILC_COLOR32, 0, 1);
    // The list holds no pictures. It is one pixel wide and serves only for its height, 36 at 150
    // %.
    ListView_SetImageList(grid, data.rowHeight, LVSIL_SMALL);
    const std::vector<VerifyResultRow>& rows = *data.rows;
    // The header and one empty row when the file holds no lines.
    const std::size_t shown = rows.empty() ? 1 : rows.size();
    for (std::size_t row = 0; row < shown; ++row) {
        const std::string cells[3] = {rows.empty() ? "" : rows[row].address,
                                      rows.empty() ? "" : rows[row].expected,
                                      rows.empty() ? "" : rows[row].received};
        // Kept in a named variable because the item holds only a pointer, which must stay valid
        // until the message has been handled.
        std::wstring first = Wide(cells[0]);
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = static_cast<int>(row);
        item.pszText = first.data();
        ::SendMessageW(grid, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // Inserting an item sets the text of column 0 alone, so the others follow one by one, once
        // the row exists.
        for (int column = 1; column < 3; ++column) {
            std::wstring text = Wide(cells[column]);
            LVITEMW cell{};
            cell.iSubItem = column;
            cell.pszText = text.data();
            ::SendMessageW(grid, LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&cell));
        }
    }
}

INT_PTR CALLBACK ResultsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        // The pointer given to DialogBoxParamW comes with this message only, so it is also stored
        // in the dialog for WM_DESTROY.
        auto* data = reinterpret_cast<ResultsData*>(lParam);
        ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // The client area and the controls in pixels, as the dialog was drawn.
        RECT frame{0, 0, Scale(dialog, RESULTS_WIDTH), Scale(dialog, RESULTS_HEIGHT)};
        ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                                   static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE)),
                                   ::GetDpiForWindow(dialog));
        ::SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOMOVE | SWP_NOZORDER);
        Place(dialog, IDC_BEVEL1, BEVEL1);
        Place(dialog, IDC_VERIFY_GRID1, VERIFY_GRID1);
        Place(dialog, IDOK, OK_BUTTON);
        FillResults(dialog, *data);
        // Centred last, since the position depends on the frame's final size.
        CentreOnScreen(dialog);
        return TRUE;
    }
    case WM_COMMAND:
        if (Closes(dialog, wParam)) {
            return TRUE;
        }
        break;
    case WM_DESTROY: {
        auto* data = reinterpret_cast<ResultsData*>(::GetWindowLongPtrW(dialog, DWLP_USER));
        // The stored pointer is still null if the dialog is destroyed before WM_INITDIALOG has set
        // it.
        if (data != nullptr && data->rowHeight != nullptr) {
            ImageList_Destroy(data->rowHeight);
            data->rowHeight = nullptr;
        }
        break;
    }
    default:
        break;
    }
    return FALSE;
}

} // namespace

void ShowAboutBox(HWND owner) {
    ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ABOUT), owner, &AboutProc, 0);
}

// The data can live on the stack because DialogBoxParamW returns only after the dialog has ended.
// Messages are still handled meanwhile, so the caller's rows must not change until then.
void ShowVerifyResults(HWND owner, const std::vector<VerifyResultRow>& rows) {
    ResultsData data{&rows};
    ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_VERIFY_RESULTS), owner, &ResultsProc,
                      reinterpret_cast<LPARAM>(&data));
}
