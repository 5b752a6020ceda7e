#pragma once
// The resource IDs: commands, menu and icons, dialog templates and their
// controls, and the string table.

#include "AfxRes.h"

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

// Writes the listed records to a spreadsheet's file, and reads records in
// from one. Printing and its preview use the class library's command IDs.
inline constexpr UINT ID_FILE_EXPORT = 32777;
inline constexpr UINT ID_FILE_IMPORT = 32778;

// The register on the office's server: connecting to it, keeping the whole
// of it as a record file, and putting an open record file onto the server.
inline constexpr UINT ID_FILE_CONNECT = 32779;
inline constexpr UINT ID_FILE_SAVE_AS_RECORD_FILE = 32780;
inline constexpr UINT ID_FILE_UPLOAD = 32781;

// Dialog templates.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_USER = 310;
inline constexpr UINT IDD_QUERY = 312;
inline constexpr UINT IDD_CONNECT = 314;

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
// The connect dialog's fields.
inline constexpr int IDC_SERVER_HOST = 1010;
inline constexpr int IDC_SERVER_DATABASE = 1011;
inline constexpr int IDC_SERVER_USER = 1012;
inline constexpr int IDC_SERVER_PASSWORD = 1013;

// The view's record list.
inline constexpr UINT IDC_RECORD_LIST = 101;

// Start-up failures. A command's status-bar prompt is the string with the
// command's own ID.
inline constexpr UINT IDP_OLE_INIT_FAILED = 100;
inline constexpr UINT IDP_SOCKETS_INIT_FAILED = 104;
