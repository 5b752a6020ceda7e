#pragma once
// The seven texts of a record as the record and query dialogs trim them:
// white space off both ends, in this order.

#include "CString.h"

inline void TrimRecordTexts(CString& name, CString& address, CString& postcode, CString& remarks,
                            CString& phone, CString& docNumber, CString& docType)
{
    for (CString* text : {&name, &address, &postcode, &remarks, &phone, &docNumber, &docType}) {
        text->TrimLeft();
        text->TrimRight();
    }
}
