// The query, built from any field values, run confined against a record
// file in memory: whatever the operator types, the statement only reads,
// and the file is exactly as it was afterwards.

#include "QueryFilter.h"
#include "RecordFile.h"
#include "Statement.h"

#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

sqlite3* RecordDatabase()
{
    static sqlite3* db = [] {
        sqlite3* made = nullptr;
        OpenDatabase(":memory:", &made);
        CString error;
        if (ExecuteStatement(made, kCreateTableText, &error) != 0)
            abort();
        CString insert;
        insert.Format(kInsertFormat, 1L, "张三", "人民路1号", "100000", "13800000000", "身份证", "110101199001011234", "备注", 1.0);
        if (ExecuteStatement(made, insert, &error) != 0)
            abort();
        return made;
    }();
    return db;
}

// A fingerprint of everything the file holds.
std::string Contents(sqlite3* db)
{
    ResultTable table;
    CString error;
    std::string all;
    QueryTable(db, "select * from sqlite_master", &table, &error);
    for (int row = 1; row <= table.RowCount(); ++row)
        for (int column = 0; column < table.ColumnCount(); ++column)
            all += std::string(table.Cell(row, column) ? table.Cell(row, column) : "<null>") + '\x1f';
    QueryTable(db, "select * from 受理表", &table, &error);
    for (int row = 1; row <= table.RowCount(); ++row)
        for (int column = 0; column < table.ColumnCount(); ++column)
            all += std::string(table.Cell(row, column) ? table.Cell(row, column) : "<null>") + '\x1f';
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // The fields, separated by newlines: name, address, postcode, phone,
    // remarks, document type, document number, sort column, reverse.
    std::vector<std::string> fields(9);
    size_t field = 0;
    for (size_t i = 0; i < size && field < fields.size(); ++i) {
        if (data[i] == '\n')
            ++field;
        else if (data[i] != 0)
            fields[field] += static_cast<char>(data[i]);
    }
    QueryFields query;
    query.m_strName = fields[0];
    query.m_strAddress = fields[1];
    query.m_strPostcode = fields[2];
    query.m_strPhone = fields[3];
    query.m_strRemarks = fields[4];
    query.m_strDocType = fields[5];
    query.m_strDocNumber = fields[6];
    query.m_strSortColumn = fields[7].empty() ? "ID" : fields[7];
    query.m_bReverse = fields[8].empty() ? 1 : 0;
    for (CString* value : {&query.m_strName, &query.m_strAddress, &query.m_strPostcode, &query.m_strPhone,
                           &query.m_strRemarks, &query.m_strDocType, &query.m_strDocNumber}) {
        value->TrimLeft();
        value->TrimRight();
    }

    sqlite3* db = RecordDatabase();
    static const std::string before = Contents(db);
    const int changesBefore = sqlite3_total_changes(db);
    CString sql;
    sql.Format(kSelectWhereFormat, BuildQueryFilter(query).GetString());
    ResultTable table;
    CString error;
    QueryTableConfined(db, sql, 1000, &table, &error);
    if (sqlite3_total_changes(db) != changesBefore || Contents(db) != before)
        abort();
    return 0;
}
