#pragma once
// The resource IDs: commands, menu and icons, dialog templates and their
// controls, and the string table.

#include "Resources.h"

// IDs the class library defines, with its names and numbers: the commands
// it handles for us, the status bar and its panes, the dialog buttons and
// the strings its own messages and titles use.
inline constexpr UINT ID_FILE_NEW = 57600;
inline constexpr UINT ID_FILE_OPEN = 57601;
inline constexpr UINT ID_FILE_PRINT_SETUP = 57606;
inline constexpr UINT ID_FILE_PRINT = 57607;
inline constexpr UINT ID_FILE_PRINT_DIRECT = 57608;
inline constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_VIEW_STATUS_BAR = 59393;

// The status bar's window ID is the number of the command that shows and
// hides it.
inline constexpr UINT AFX_IDW_STATUS_BAR = 59393;
inline constexpr UINT ID_SEPARATOR = 0;
inline constexpr UINT ID_INDICATOR_CAPS = 59137;
inline constexpr UINT ID_INDICATOR_NUM = 59138;
inline constexpr UINT ID_INDICATOR_SCRL = 59139;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

inline constexpr UINT AFX_IDS_APP_TITLE = 57344;
inline constexpr UINT AFX_IDS_IDLEMESSAGE = 57345;
inline constexpr UINT AFX_IDS_UNTITLED = 61443;
inline constexpr UINT AFX_IDP_FAILED_TO_CREATE_DOC = 61700;
inline constexpr UINT AFX_IDP_UNREG_DONE = 61707;

// The program's own IDs.

// The main frame: menu, accelerators, main icon and document string share
// one ID. The document icon is what the desktop shows for a record file.
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr UINT IDR_QuorvantelTYPE = 130;

// The record commands.
inline constexpr UINT ID_RECORD_ADD = 32771;
inline constexpr UINT ID_RECORD_MODIFY = 32772;
inline constexpr UINT ID_RECORD_DELETE = 32773;
inline constexpr UINT ID_RECORD_QUERY = 32776;

// Dialog templates.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_USER = 310;
inline constexpr UINT IDD_QUERY = 312;

// Controls. The record dialog and the query dialog give the same field the
// same ID.
inline constexpr int IDC_NAME = 1000;
inline constexpr int IDC_ADDRESS = 1001;
inline constexpr int IDC_PHONE = 1002;
inline constexpr int IDC_POSTCODE = 1003;
inline constexpr int IDC_DOC_TYPE = 1004;
inline constexpr int IDC_DOC_NUMBER = 1005;
inline constexpr int IDC_REMARKS = 1006;
inline constexpr int IDC_SORT_COLUMN = 1007;
inline constexpr int IDC_REVERSE = 1008;
inline constexpr int IDC_SORT_NUMBER = 1009;

// Start-up failures. A command's status-bar prompt is the string with the
// command's own ID.
inline constexpr UINT IDP_OLE_INIT_FAILED = 100;
inline constexpr UINT IDP_SOCKETS_INIT_FAILED = 104;
