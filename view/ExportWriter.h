#pragma once
// What ExportRows hands the rows to: the writer of one file format, which
// puts them into the content of the file under way (a WholeFile).

#include "CString.h"

// Why a file was not written when a listed text has no UTF-8 form.
inline constexpr char kUnconvertibleTextReason[] = "列表里有不能转换为 UTF-8 的文字";

class ExportWriter {
public:
    virtual ~ExportWriter() = default;
    // Adds the next listed row: a text for each column (CP936), one after
    // another, each ended by its zero byte, read only during the call.
    // False on a failure, which Reason tells.
    virtual bool AppendRow(const char* texts) = 0;
    // Adds the next row as the record file holds it, where the list holds
    // it cut: the same texts in UTF-8, each whole.
    virtual bool AppendStoredRow(const char* utf8Texts) = 0;
    // Completes the content after the last row; false on a failure, which
    // Reason tells. A writer destroyed without it leaves nothing behind but
    // the content's file, which its WholeFile drops.
    virtual bool Finish() = 0;
    // Why the last call failed, in the operator's words.
    virtual CString Reason() const = 0;
    // Whether the last call failed for a row's own content, which the
    // format cannot hold, rather than for the file or its disk.
    virtual bool ContentRefused() const = 0;
};
