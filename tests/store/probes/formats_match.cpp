/*
 * Gives each statement format the arguments its callers give, so the build checks every conversion
 * against the type of its argument.
 */
#include "CString.h"
#include "RecordFile.h"

// Every statement format with the arguments its callers give.
void Probe(long id, const char* text, double sortNumber)
{
    // Each Format call overwrites the last, so only whether the calls compile matters.
    CString sql;
    sql.Format(kInsertFormat, id, text, text, text, text, text, text, text, sortNumber);
    sql.Format(kSelectByIdFormat, id);
    sql.Format(kSelectByIdTextFormat, text);
    sql.Format(kUpdateFormat, text, text, text, text, text, text, text, sortNumber, text);
    sql.Format(kDeleteFormat, text);
    sql.Format(kSelectWhereFormat, text);
}
