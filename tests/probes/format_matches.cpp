/*
 * Formats a query into a CString, passing a long to the %ld conversion.
 */
#include "CString.h"

void Probe(long id)
{
    CString text;
    text.Format("select * from 受理表 where ID=%ld", id);
}
