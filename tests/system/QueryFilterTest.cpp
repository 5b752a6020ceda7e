// The query's condition and order, built from the dialog's fields alone.

#include "CaseName.h"
#include "QueryFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FilterCase {
    const char* name;
    QueryFields fields;
    CString filter;
};

void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

QueryFields Fields(const char* sortColumn, int reverse)
{
    QueryFields fields;
    fields.m_strSortColumn = sortColumn;
    fields.m_bReverse = reverse;
    return fields;
}

QueryFields NameAndAddress()
{
    QueryFields fields = Fields("序号", 0);
    fields.m_strName = "公司";
    fields.m_strAddress = "路";
    return fields;
}

// Every field filled, each with its own column's name, to show the order.
QueryFields AllSeven()
{
    QueryFields fields = Fields("电话", 1);
    fields.m_strDocNumber = "7";
    fields.m_strDocType = "6";
    fields.m_strRemarks = "5";
    fields.m_strPhone = "4";
    fields.m_strPostcode = "3";
    fields.m_strAddress = "2";
    fields.m_strName = "1";
    return fields;
}

// The operator's quotes, wildcards and percent signs go in as typed; a
// conversion in a value is text, not a format.
QueryFields OperatorsOwnCharacters()
{
    QueryFields fields = Fields("ID", 1);
    fields.m_strName = "O'Brien";
    fields.m_strRemarks = "50%_x";
    fields.m_strPhone = "%s%d%n";
    return fields;
}

// Only the three fields in the middle are filled: the others add nothing.
QueryFields MiddleOnly()
{
    QueryFields fields = Fields("证件号", 0);
    fields.m_strPostcode = "100";
    fields.m_strPhone = "010";
    fields.m_strRemarks = "欠费";
    return fields;
}

class QueryFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(QueryFilterTest, BuildsTheConditionAndOrder)
{
    EXPECT_EQ(std::string(BuildQueryFilter(GetParam().fields).GetString()), std::string(GetParam().filter.GetString()));
}

INSTANTIATE_TEST_SUITE_P(Fields, QueryFilterTest, testing::Values(
    FilterCase{"defaults", Fields("ID", 1), "1=1 order by ID desc"},
    FilterCase{"nameAndAddressAscending", NameAndAddress(), "1=1 and 名称 like '%公司%' and 地址 like '%路%' order by 序号"},
    FilterCase{"allSevenInOrder", AllSeven(),
               "1=1 and 名称 like '%1%' and 地址 like '%2%' and 邮政编码 like '%3%' and 电话 like '%4%'"
               " and 备注 like '%5%' and 证件名称 like '%6%' and 证件号 like '%7%' order by 电话 desc"},
    FilterCase{"operatorsOwnCharacters", OperatorsOwnCharacters(),
               "1=1 and 名称 like '%O'Brien%' and 电话 like '%%s%d%n%' and 备注 like '%50%_x%' order by ID desc"},
    FilterCase{"middleOnly", MiddleOnly(),
               "1=1 and 邮政编码 like '%100%' and 电话 like '%010%' and 备注 like '%欠费%' order by 证件号"}),
    CaseName());

} // namespace
