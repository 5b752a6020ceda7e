/*
 * Joins the query fields into one condition-and-order text: a base condition that is always true,
 * one substring match for each non-empty text field in a fixed order, then the sort column.
 */
#include "QueryFilter.h"

CString BuildQueryFilter(const QueryFields& fields)
{
    // Starting with a condition that is always true lets each added condition begin with " and",
    // and a query with every field empty matches every row.
    CString filter("1=1");
    CString part;
    if (!fields.m_strName.IsEmpty()) {
        // In the format, %% gives a literal %, so a name of ab yields " and <column> like '%ab%'".
        part.Format(" and 名称 like '%%%s%%'", fields.m_strName.GetString());
        filter += part;
    }
    if (!fields.m_strAddress.IsEmpty()) {
        part.Format(" and 地址 like '%%%s%%'", fields.m_strAddress.GetString());
        filter += part;
    }
    if (!fields.m_strPostcode.IsEmpty()) {
        part.Format(" and 邮政编码 like '%%%s%%'", fields.m_strPostcode.GetString());
        filter += part;
    }
    if (!fields.m_strPhone.IsEmpty()) {
        part.Format(" and 电话 like '%%%s%%'", fields.m_strPhone.GetString());
        filter += part;
    }
    if (!fields.m_strRemarks.IsEmpty()) {
        part.Format(" and 备注 like '%%%s%%'", fields.m_strRemarks.GetString());
        filter += part;
    }
    if (!fields.m_strDocType.IsEmpty()) {
        part.Format(" and 证件名称 like '%%%s%%'", fields.m_strDocType.GetString());
        filter += part;
    }
    if (!fields.m_strDocNumber.IsEmpty()) {
        part.Format(" and 证件号 like '%%%s%%'", fields.m_strDocNumber.GetString());
        filter += part;
    }
    part.Format(" order by %s", fields.m_strSortColumn.GetString());
    filter += part;
    // Any non-zero value sorts in descending order.
    if (fields.m_bReverse != 0)
        filter += " desc";
    return filter;
}
