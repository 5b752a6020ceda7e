#include "CString.h"
#include "RecordFile.h"

// A 32-bit ID under "%ld": the build must stop here.
void Probe(int id)
{
    CString sql;
    sql.Format(kSelectByIdFormat, id);
}
