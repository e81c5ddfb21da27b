// The two companion dialogs of the Windows window, from their dialog resources: the About box
// (TAboutBox) and the verification results (TVerifyResultDlg). Both are modal and centred on
// the screen; both run a nested message loop in which the main window's timer goes on.
#pragma once

#include <vector>

#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>

#include "CoreAccess.h"

void ShowAboutBox(HWND owner);
// Lists the rows (one empty row when there are none) with the headers "Address", "Expected
// Data" and "Received Data".
void ShowVerifyResults(HWND owner, const std::vector<VerifyResultRow>& rows);

// The window classes' captions, by which the tests find the open dialogs.
constexpr const wchar_t* ABOUT_CAPTION = L"About";
constexpr const wchar_t* VERIFY_RESULTS_CAPTION = L"Verification Results";
