// File > Import's reading on any bytes as a CSV file: it ends, and either
// every record is accepted, each text within the record dialog's limits and
// laid out whole, or the file is refused with a reason, at a line of the
// file where a row or value is at fault.

#include "ImportReading.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    ImportedRecords records;
    ImportProblem problem;
    const ImportRead read = ReadImportFile(reinterpret_cast<const char*>(data), size, [](size_t, size_t) { return true; },
                                           &records, &problem);
    if (read == ImportRead::Stopped)
        abort();
    if (read == ImportRead::Refused) {
        // A line is never past the file's lines (each byte could end one).
        if (problem.reason.IsEmpty() || problem.line < 0 || static_cast<size_t>(problem.line) > size + 1)
            abort();
        if (!problem.column.IsEmpty() && problem.line == 0)
            abort();
        return 0;
    }
    // The records' texts lie one after another, and fill the texts whole;
    // a UTF-8 text is at most three times its CP936 length (the euro sign,
    // one byte in CP936, takes three in UTF-8), and none passes 250 bytes
    // of CP936.
    size_t end = 0;
    for (const ImportedRecord& record : records.records) {
        if (record.offset != end)
            abort();
        for (std::uint32_t length : record.lengths) {
            if (length == kNoText)
                continue;
            if (length > 750)
                abort();
            end += length;
        }
    }
    if (end != records.texts.size())
        abort();
    return 0;
}
