/*
 * Formats a query into a CString, passing an int where %ld reads a long.
 */
#include "CString.h"

void Probe(int id)
{
    CString text;
    text.Format("select * from 受理表 where ID=%ld", id);
}
