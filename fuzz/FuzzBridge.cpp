// The CP936/UTF-8 bridge in both directions, on any bytes: a conversion
// stops only where the input stops being convertible, what it gives converts
// back to exactly the input it consumed, a value written into a row gives
// what the conversion of its text gives and stays within its room, and a
// statement either reaches SQLite whole within the limit or is refused.

#include "Cp936.h"
#include "Encoding.h"
#include "Statement.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    // The program's texts end at their first zero byte.
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));

    for (TextDirection direction : {TextDirection::ToUtf8, TextDirection::ToCp936}) {
        ConvertOutcome outcome;
        const std::string converted = ConvertEncoding(text.c_str(), direction, &outcome);
        if (outcome.consumed > text.size())
            abort();
        if ((outcome.stop == ConvertStop::Complete) != (outcome.consumed == text.size()))
            abort();
        const TextDirection back = direction == TextDirection::ToUtf8 ? TextDirection::ToCp936 : TextDirection::ToUtf8;
        ConvertOutcome backOutcome;
        const std::string again = ConvertEncoding(converted.c_str(), back, &backOutcome);
        if (backOutcome.stop != ConvertStop::Complete || again != text.substr(0, outcome.consumed))
            abort();
    }

    // A value read from the file is written into a row, into room of its
    // length.
    std::string cell;
    ConvertText(TextDirection::ToCp936, text.data(), text.size(), cell);
    std::string room(text.size() + 1, '#');
    const size_t written = ConvertToCp936(text.data(), text.size(), room.data());
    if (written != cell.size() || room.compare(0, written, cell) != 0 || room.back() != '#')
        abort();

    const StatementText statement = ConvertStatement(text.c_str());
    if (statement.IsRefused() == statement.refusal.IsEmpty())
        abort();
    if (!statement.IsRefused() && (statement.utf8.size() > kStatementLimit || text.size() > kStatementLimit))
        abort();
    return 0;
}
