#pragma once
// The condition and order of a query, built from the query dialog's fields:
// "1=1", a " and <column> like '%<value>%'" for each filled-in field, and
// " order by <column>", with " desc" when reversed.

#include "CString.h"

struct QueryFields {
    CString m_strName;
    CString m_strAddress;
    CString m_strPostcode;
    CString m_strPhone;
    CString m_strRemarks;
    CString m_strDocType;
    CString m_strDocNumber;
    CString m_strSortColumn;
    int m_bReverse = 0;
};

// The WHERE text for "select * from 受理表 where %s". The values go in as
// they are: the fields are already trimmed, and quotes, "%" and "_" are the
// operator's own.
CString BuildQueryFilter(const QueryFields& fields);
