#pragma once
// The listed records as an Excel workbook, written by libxlsxwriter a row at
// a time, so that a register of any size is never held whole in memory.

#include "ExportWriter.h"
#include "ListExport.h"

#include <memory>
#include <string>

// A writer of a workbook at `path` whose heading row (written first) is
// `columns`' headings; the sheet is named after `recordPath`. Rows are kept
// in files of libxlsxwriter's own in `scratchFolder` until Finish, which
// writes the workbook; those files have no name, and none is left after
// Finish, a failure or a writer destroyed before it.
std::unique_ptr<ExportWriter> NewWorkbookWriter(const std::string& path,           /* the workbook's file, UTF-8 */
                                                const std::string& scratchFolder,  /* UTF-8 */
                                                const std::vector<ExportColumn>& columns,
                                                const CString& recordPath);        /* the open record file, CP936 */

// The sheet name that Excel takes for the record file at `recordPath`
// (CP936): its name without folder and extension, in UTF-8, with the
// characters a sheet name may not hold ([]:*?/\) as "_", at most 31
// characters, no quote at either end; "Sheet1" for a name left empty.
std::string SheetNameOf(const CString& recordPath);
