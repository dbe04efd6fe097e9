// Resource ids of TarvoCleanupUtil, shared by the .rc files and the code.
#pragma once

#define IDS_APP_TITLE 103
#define IDC_TARVOCLEANUPUTILITY 109
#define IDI_TARVOCLEANUPUTILITY 107
#define IDI_SMALL 108
#define IDD_ABOUTBOX 103
#define IDD_FINISH 135
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDB_FAILURE 136
#define IDB_SUCCESS 137
#define IDB_WARNING 138
#define IDR_CONFIGXML 133
#define IDR_DIFXAPI_X86 134
#define IDR_DIFXAPI_X64 140
#define IDC_VIEW_REPORT 1000
#define IDC_STATUS_TEXT 1001
