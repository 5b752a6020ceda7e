// The CP936/UTF-8 bridge in both directions, on any bytes: a conversion
// stops only where the input stops being convertible, what it gives converts
// back to exactly the input it consumed, and a statement either reaches
// SQLite whole within the limit or is refused.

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

    const StatementText statement = ConvertStatement(text.c_str());
    if (statement.IsRefused() == statement.refusal.IsEmpty())
        abort();
    if (!statement.IsRefused() && (statement.utf8.size() > kStatementLimit || text.size() > kStatementLimit))
        abort();
    return 0;
}
