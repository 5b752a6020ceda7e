#include "RecordFile.h"

#include "Encoding.h"
#include "ResultTable.h"

#include <sqlite3.h>

#include <string>
#include <vector>

int FindRecordColumns(int columns, const char* const* names, RecordColumns* found)
{
    // The names as SQLite gives them back, converted once.
    static const std::vector<std::string> utf8Names = [] {
        std::vector<std::string> converted;
        for (const char* name : kRecordColumnNames)
            converted.push_back(ConvertEncoding(name, TextDirection::ToUtf8));
        return converted;
    }();

    for (int column = 0; column < kRecordColumnCount; ++column) {
        found->at[column] = -1;
        for (int i = 0; i < columns && found->at[column] < 0; ++i)
            if (sqlite3_stricmp(names[i], utf8Names[static_cast<size_t>(column)].c_str()) == 0)
                found->at[column] = i;
        if (found->at[column] < 0)
            return column;
    }
    return -1;
}

int FindRecordColumns(const ResultTable& table, RecordColumns* found)
{
    std::vector<const char*> names(static_cast<size_t>(table.ColumnCount()));
    for (int i = 0; i < table.ColumnCount(); ++i)
        names[static_cast<size_t>(i)] = table.Cell(0, i);
    return FindRecordColumns(table.ColumnCount(), names.data(), found);
}
