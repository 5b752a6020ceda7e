#pragma once
// The listed records as a spreadsheet's file: comma-separated values.

#include "CString.h"

#include <vector>

class CListCtrl;

enum class ExportResult {
    Written,    // the file holds every row
    Cancelled,  // the operator stopped it; nothing was written
    Failed,     // nothing was written; `reason` says why
};

// Writes the heading row and then `rows` of the list (indices, in this
// order) to a CSV file at `path`: UTF-8 with a byte-order mark, so that
// spreadsheets read the Chinese; fields quoted as RFC 4180 says (a field with
// a quote, comma or line break between double quotes, its quotes doubled);
// each row ended by CR LF; every cell as the list shows it. The file is
// written whole or not at all: it takes the place of `path` only when whole
// and on disk, so a cancelled or failed export leaves no part of a file and
// an existing one as it was. The open record file, its backup and a file
// another program holds open are refused (RefusedFileReason). A progress
// window shows the work while it takes long.
ExportResult ExportRows(const CListCtrl& list,               /* the record list */
                        const std::vector<int>& rows,        /* its rows to write, in order */
                        const std::vector<CString>& headings, /* the heading of each column */
                        const CString& path,                 /* the file to write, CP936 */
                        const CString& recordPath,           /* the open record file, CP936 */
                        CString* reason);                    /* out: why it failed, CP936 */
