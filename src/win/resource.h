// The numbers of the Windows window's resources: icons, dialogs and the dialogs' controls.
#pragma once

#define IDI_TARNWIK 1
#define IDI_NEW 101
#define IDI_OPEN 102
#define IDI_SAVE 103
#define IDI_PROGRAM 104
#define IDI_READ 105
#define IDI_WRITE 106
#define IDI_VERIFY 107
#define IDI_ERASE 108
#define IDI_ABORT 109
#define IDI_DOWNLOAD 110
#define IDI_EXECUTE 111
#define IDI_TEST 112

#define IDD_ABOUT 201
#define IDD_VERIFY_RESULTS 202

#define IDC_PANEL1 1001
#define IDC_PROGRAM_ICON 1002
#define IDC_PRODUCT_NAME 1003
#define IDC_VERSION 1004
#define IDC_VERSION_DATE 1005
#define IDC_COPYRIGHT 1006
#define IDC_COMMENTS 1007
#define IDC_LABEL2 1008
#define IDC_BEVEL1 1010
#define IDC_VERIFY_GRID1 1011
