#pragma once
// The listed records as a spreadsheet's file: an Excel workbook or
// comma-separated values.

#include "CString.h"

#include <string>
#include <unordered_set>
#include <vector>

class CListCtrl;
class Register;

enum class ExportResult {
    Written,     // the file holds every row
    WrittenCut,  // the file holds every row, those of `cut` only as the list shows them, cut
    Cancelled,   // the operator stopped it; nothing was written
    Failed,      // nothing was written; `reason` says why: the file or its disk
    Refused,     // nothing was written: the rows do not fit the format; `reason` says where
};

// The rows a workbook's sheet holds below its heading row.
inline constexpr size_t kSheetRecords = 1048575;

enum class ExportFormat {
    Workbook,  // an Excel workbook (.xlsx)
    Csv,       // comma-separated values
};

// What a column's cells are in a workbook; CSV writes every cell as listed.
enum class CellKind {
    Text,         // text exactly as listed, even one that looks like a number or a date
    WholeNumber,  // a number where the listed text is a whole number, otherwise text
    Number,       // a number where the listed text is one, read in the C locale, otherwise text
};

struct ExportColumn {
    CString heading;
    CellKind kind = CellKind::Text;
};

// File Export's file types, the first a workbook, the second CSV, and the
// extension a name typed without one gets first.
inline constexpr char kExportFilter[] = "Excel 工作簿 | *.xlsx|逗号分隔文件 | *.csv||";
inline constexpr char kExportDefaultExtension[] = "xlsx";

// The format of an export to a file named with `extension` (without its
// dot) that the operator chose as the file type `fileType` of
// kExportFilter (1 for the first): the extension decides when it is one of
// the two formats', otherwise the type.
ExportFormat ChosenExportFormat(const CString& extension, int fileType);

// Writes the heading row and then `rows` of the list (indices, in this
// order) to a file at `path`, every cell as the list shows it:
// - a workbook has one sheet, named after the record file, with the heading
//   row bold and kept in view; each column as wide as its first screenful
//   of texts; each cell a number or text as its column's kind says;
// - a CSV file is UTF-8 with a byte-order mark, so that spreadsheets read
//   the Chinese; fields quoted as RFC 4180 says (a field with a quote, comma
//   or line break between double quotes, its quotes doubled); each row ended
//   by CR LF.
// Both formats are Unicode: a row the list holds cut (`cutIds`: a value
// with a character CP936 lacks is listed up to it) is written as `file`
// holds it, each value whole, where the file still holds a record that the
// list shows so; otherwise as listed, and its ID goes to `cut`.
// The file is written whole or not at all: it takes the place of `path`
// only when whole and on disk, so a cancelled or failed export leaves no
// part of a file and an existing one as it was. The open record file, its
// backup and a file another program holds open are refused
// (RefusedFileReason); so are, before anything is written, more rows than
// a sheet holds for a workbook, and, as it is written, a text longer than
// a cell holds. A progress window shows the work while it takes long.
ExportResult ExportRows(ExportFormat format,                   /* the file's format */
                        const CListCtrl& list,                 /* the record list */
                        const std::vector<int>& rows,          /* its rows to write, in order */
                        const std::vector<ExportColumn>& columns, /* the list's columns, in order: the record's shown columns */
                        const CString& path,                   /* the file to write, CP936 */
                        const CString& recordPath,             /* the open record file, CP936 */
                        Register& records,                     /* the open register */
                        const std::unordered_set<std::string>& cutIds, /* the ID texts of the rows listed cut, CP936 */
                        CString* reason,                       /* out: why it failed or was refused, CP936 */
                        std::vector<CString>* cut);            /* out: the ID texts of the rows written cut */
