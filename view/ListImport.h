#pragma once
// File > Import: records read in from a spreadsheet's CSV file.

#include "RecordFile.h"

struct ViewState;

// Asks for a CSV file, reads its records as the record dialog would take
// them (ImportReading.h) and stores them all under the next IDs, in the
// file's order, in one transaction; or, telling the operator why, none. A
// progress window shows the work while it takes long, and its cancel
// stores none. Returns the IDs stored (lowest above highest when none);
// `lastId` is raised past them.
IdRange ImportRecords(ViewState& state);   /* the open record file */
