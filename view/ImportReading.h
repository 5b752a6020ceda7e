#pragma once
// File > Import's reading: the records of a CSV file as spreadsheets save
// it, each value checked as the record dialog checks what is typed. Needs
// neither the toolkit nor SQLite, so that the fuzz target takes it whole.
//
// The file is UTF-8, with or without a byte-order mark; UTF-16 with one;
// or else GBK, as code page 936 and GB18030 write it. Its values are
// separated by commas, or by semicolons or tabs when the heading row has no
// comma; quoted as RFC 4180 says, with line breaks inside quoted values. The
// heading row names the columns, with the list's headings or the record
// file's own column names; a line that holds no value between records (only
// blanks and separators) is passed over.

#include "CString.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The seven texts of a record, in the INSERT's order: 名称, 地址, 邮政编码,
// 电话, 证件名称, 证件号, 备注.
inline constexpr int kImportTextCount = 7;
// The length of a text whose column the file does not have: stored as NULL.
inline constexpr std::uint32_t kNoText = UINT32_MAX;

// One record read: its texts lie one after another in ImportedRecords::texts
// from `offset` on, in the INSERT's order, trimmed as the record dialog
// trims them; the sort number, 0 when the file has no such column.
struct ImportedRecord {
    std::uint64_t offset;
    std::uint32_t lengths[kImportTextCount];
    double sortNumber;
};

struct ImportedRecords {
    std::string texts;                    // every record's texts, UTF-8
    std::vector<ImportedRecord> records;  // in the file's order
};

// Why a file is not imported.
struct ImportProblem {
    int line = 0;     // the line where the record at fault starts, from 1; 0 when it is the file as a whole
    CString column;   // the heading of the column at fault, as the file writes it; empty when it is the whole line
    CString reason;   // CP936, to follow the line and column in a sentence
};

enum class ImportRead {
    Read,     // every record is in `records`, one at least
    Refused,  // `problem` says why; `records` is to be thrown away
    Stopped,  // the progress callback said stop
};

// Reads the whole file, `length` bytes at `bytes`. `progress` is told every
// so often how many of how many bytes are read; false from it stops.
ImportRead ReadImportFile(const char* bytes,                                         /* the file's bytes */
                          size_t length,                                             /* how many */
                          const std::function<bool(size_t, size_t)>& progress,       /* (done, total); false stops */
                          ImportedRecords* records,                                  /* out: the records read */
                          ImportProblem* problem);                                   /* out: why the file is refused */
