// Building the main window's controls: the menu bar and the accelerator table from the command
// table, the toolbar's panel (buttons, the hidden memory buttons, the port selector and its
// status), the status bar with its progress bar, the tooltips, and their layout.
#include <algorithm>

#include "SDIMain.h"
#include "Text.h"
#include "resource.h"

namespace {

constexpr int PANEL_ID = 100;
constexpr int TOOLBAR_ID = 101;
constexpr int PORT_SEL_ID = 102;
constexpr int PORT_STATUS_ID = 103;
constexpr int PORT_SELECTION_ID = 104;
constexpr int PRIMARY_ID = 105;
constexpr int SECONDARY_ID = 106;
constexpr int STATUS_BAR_ID = 107;
constexpr int PROGRESS_ID = 108;

constexpr int PICTURE_SIZE = 24;    // the toolbar's pictures at 100 %
constexpr int PORT_SEL_WIDTH = 200; // the port selector's box; its list is as wide as its labels
constexpr int PORT_STATUS_WIDTH = 90;
constexpr int PANEL_MARGIN = 4;

HWND Child(HWND parent, const wchar_t* type, const wchar_t* text, DWORD style, int id, HFONT font) {
    HWND child = ::CreateWindowExW(0, type, text, WS_CHILD | style, 0, 0, 10, 10, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

} // namespace

void TSDIAppForm::BuildMenus() {
    m_Menu = ::CreateMenu();
    const struct {
        MenuId id;
        const wchar_t* caption;
    } menus[] = {{MenuId::File, L"&File"}, {MenuId::Operation, L"&Operation"}, {MenuId::Help, L"&Help"}};
    // The Tools menu is hidden for the program's life: it is not put on the bar at all, and its
    // shortcuts reach the window through the accelerator table alone.
    for (const auto& menu : menus) {
        HMENU popup = ::CreatePopupMenu();
        for (int row = 0; row < COMMAND_COUNT; ++row) {
            const CommandEntry& entry = COMMANDS[row];
            if (entry.menu != menu.id || entry.hidden) {
                continue;
            }
            if (entry.separatorBefore) {
                ::AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
            }
            ::AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(entry.id), Wide(entry.caption).c_str());
        }
        ::AppendMenuW(m_Menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), menu.caption);
    }
    ::SetMenu(m_Window, m_Menu);

    std::vector<ACCEL> keys;
    for (int row = 0; row < COMMAND_COUNT; ++row) {
        const CommandEntry& entry = COMMANDS[row];
        if (entry.key != 0) {
            keys.push_back({static_cast<BYTE>(FVIRTKEY | (entry.control ? FCONTROL : 0)), entry.key,
                            static_cast<WORD>(entry.id)});
        }
    }
    m_Accelerators = ::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size()));
}

void TSDIAppForm::LoadPictures() {
    const int size = Scale(PICTURE_SIZE);
    HIMAGELIST pictures = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, TOOLBAR_COUNT, 0);
    for (int i = 0; i < TOOLBAR_COUNT; ++i) {
        const CommandEntry* entry = FindCommand(TOOLBAR_ORDER[i]);
        // The icon file holds the picture at each scale; the system picks the nearest size.
        auto icon = static_cast<HICON>(::LoadImageW(
            ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(entry->picture), IMAGE_ICON, size, size, 0));
        ImageList_AddIcon(pictures, icon);
        ::DestroyIcon(icon);
    }
    ::SendMessageW(m_Toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(pictures));
    if (m_Pictures != nullptr) {
        ImageList_Destroy(m_Pictures);
    }
    m_Pictures = pictures;
}

void TSDIAppForm::BuildToolbar() {
    m_SpeedPanel = ::CreateWindowExW(
        0, L"TSpeedPanel", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10, 10, m_Window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(PANEL_ID)), ::GetModuleHandleW(nullptr), nullptr);
    // Flat buttons with pictures and tooltips, in a panel of their own: the toolbar sizes
    // itself to its buttons, and the port's controls sit beside it.
    m_Toolbar = ::CreateWindowExW(0, TOOLBARCLASSNAMEW, L"",
                                  WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                      CCS_NOPARENTALIGN | CCS_NODIVIDER,
                                  0, 0, 10, 10, m_SpeedPanel,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(TOOLBAR_ID)),
                                  ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_Toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    LoadPictures();
    std::vector<TBBUTTON> buttons;
    for (int i = 0; i < TOOLBAR_COUNT; ++i) {
        const CommandEntry* entry = FindCommand(TOOLBAR_ORDER[i]);
        TBBUTTON button{};
        button.iBitmap = i;
        button.idCommand = static_cast<int>(entry->id);
        // Hidden buttons stay enabled and disabled with the busy state, which does not show them.
        button.fsState = static_cast<BYTE>(TBSTATE_ENABLED | (entry->buttonHidden ? TBSTATE_HIDDEN : 0));
        button.fsStyle = BTNS_BUTTON;
        buttons.push_back(button);
    }
    ::SendMessageW(m_Toolbar, TB_ADDBUTTONSW, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));

    // The memory selection's radio buttons: hidden for the program's life.
    m_PrimaryMemoryButton =
        Child(m_SpeedPanel, WC_BUTTONW, L"Primary OR", BS_AUTORADIOBUTTON, PRIMARY_ID, m_UiFont);
    m_SecondaryMemoryButton =
        Child(m_SpeedPanel, WC_BUTTONW, L"Secondary Memory", BS_AUTORADIOBUTTON, SECONDARY_ID, m_UiFont);
    m_PortSelection = Child(m_SpeedPanel, WC_STATICW, L"Port:", WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE,
                            PORT_SELECTION_ID, m_UiFont);
    // A drop-down list that cannot be typed into; its entries stay in the order of the ports'
    // numbers (COM2 before COM10), which a sorting by text would not keep.
    m_PortSel = Child(m_SpeedPanel, WC_COMBOBOXW, L"",
                      WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, PORT_SEL_ID, m_UiFont);
    m_PortStatus = Child(m_SpeedPanel, WC_STATICW, L"Not Available",
                         WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOTIFY, PORT_STATUS_ID, m_UiFont);
}

void TSDIAppForm::BuildStatusBar() {
    m_StatusBar = ::CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0,
                                    0, m_Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(STATUS_BAR_ID)),
                                    ::GetModuleHandleW(nullptr), nullptr);
    SetStatusParts(false);
    ::SendMessageW(m_StatusBar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"StatusInformation"));
    ::SendMessageW(m_StatusBar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"File Size"));
    // Shown beside the panels while an operation runs.
    m_ProgressBar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | PBS_SMOOTH, 0, 0, 10, 10,
                                      m_StatusBar, reinterpret_cast<HMENU>(static_cast<INT_PTR>(PROGRESS_ID)),
                                      ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_ProgressBar, PBM_SETRANGE32, 0, 1000);
}

void TSDIAppForm::BuildTooltips() {
    m_Tooltips = ::CreateWindowExW(
        WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_Window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_Tooltips, TTM_SETMAXTIPWIDTH, 0, Scale(400));
    static wchar_t selectPort[] = L"Select Communication Port";
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_Window;
    tool.uId = reinterpret_cast<UINT_PTR>(m_PortSel);
    tool.lpszText = selectPort;
    ::SendMessageW(m_Tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // The port status says why the last opening failed.
    tool.uId = reinterpret_cast<UINT_PTR>(m_PortStatus);
    tool.lpszText = m_PortReasonWide.data();
    ::SendMessageW(m_Tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void TSDIAppForm::Layout() {
    if (m_SpeedPanel == nullptr || m_StatusBar == nullptr || m_Grid == nullptr) {
        return;
    }
    RECT client{};
    ::GetClientRect(m_Window, &client);
    SIZE buttons{};
    ::SendMessageW(m_Toolbar, TB_GETMAXSIZE, 0, reinterpret_cast<LPARAM>(&buttons));
    RECT comboBox{};
    ::GetWindowRect(m_PortSel, &comboBox);
    const int comboHeight = comboBox.bottom - comboBox.top;
    const int panelHeight = std::max<int>(buttons.cy, comboHeight) + 2 * Scale(PANEL_MARGIN);
    ::MoveWindow(m_SpeedPanel, 0, 0, client.right, panelHeight, TRUE);
    ::MoveWindow(m_Toolbar, Scale(PANEL_MARGIN), (panelHeight - buttons.cy) / 2, buttons.cx, buttons.cy,
                 TRUE);
    int x = Scale(PANEL_MARGIN) + buttons.cx + Scale(12);
    HDC dc = ::GetDC(m_PortSelection);
    const HGDIOBJ old = ::SelectObject(dc, m_UiFont);
    SIZE label{};
    ::GetTextExtentPoint32W(dc, L"Port:", 5, &label);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_PortSelection, dc);
    ::MoveWindow(m_PortSelection, x, (panelHeight - comboHeight) / 2, label.cx + Scale(2), comboHeight, TRUE);
    x += label.cx + Scale(6);
    ::MoveWindow(m_PortSel, x, (panelHeight - comboHeight) / 2, Scale(PORT_SEL_WIDTH), Scale(240), TRUE);
    x += Scale(PORT_SEL_WIDTH) + Scale(6);
    ::MoveWindow(m_PortStatus, x, (panelHeight - comboHeight) / 2, Scale(PORT_STATUS_WIDTH), comboHeight,
                 TRUE);

    ::SendMessageW(m_StatusBar, WM_SIZE, 0, 0);
    RECT status{};
    ::GetWindowRect(m_StatusBar, &status);
    const int statusHeight = status.bottom - status.top;
    ::MoveWindow(m_Grid->Handle(), 0, panelHeight, client.right,
                 std::max(0L, client.bottom - panelHeight - statusHeight), TRUE);
    SetStatusParts(m_ProgressShown);
}

void TSDIAppForm::DpiChanged(UINT dpi, const RECT& suggested) {
    m_Dpi = dpi;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi);
    HFONT font = ::CreateFontIndirectW(&metrics.lfMessageFont);
    for (HWND control :
         {m_PortSelection, m_PortSel, m_PortStatus, m_PrimaryMemoryButton, m_SecondaryMemoryButton}) {
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (m_UiFont != nullptr) {
        ::DeleteObject(m_UiFont);
    }
    m_UiFont = font;
    LoadPictures();
    ::SendMessageW(m_Toolbar, TB_AUTOSIZE, 0, 0);
    m_Grid->SetDpi(dpi);
    ::SetWindowPos(m_Window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
}
