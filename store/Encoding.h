#pragma once
// The bridge between the program's CP936 and the record file's UTF-8: every
// statement and path goes toward UTF-8 before SQLite sees it, every value
// comes back toward CP936 before the program uses it.

#include "Cp936.h"

#include <string>

// Converts a zero-terminated text; a null text (a NULL value) reads as empty.
//
// The conversion stops before the first character it cannot carry over: a
// byte sequence invalid in the source encoding, a character cut off at the
// end, or one the target lacks (a UTF-8 character outside CP936, or bytes of
// the CP936 user-defined areas, which the C library's table leaves out). The
// result is everything before it, and `outcome`, when given, says where and
// why the conversion stopped.
//
// Texts of up to 2047 bytes come out as the program's fixed 2048-byte areas
// always gave them. Longer texts are converted whole: a stored value is never
// cut on its way in, and a statement that would not fit is refused by
// ConvertStatement rather than cut.
std::string ConvertEncoding(const char* text,          /* CP936 or UTF-8 as `direction` says, or null */
                            TextDirection direction,   /* ToUtf8 for statements and paths, ToCp936 for values */
                            ConvertOutcome* outcome = nullptr);  /* where the stop is reported, or null */

// The same conversion into `out`, whose room is reused: for converting many
// values one after another.
void ConvertEncodingInto(const char* text,          /* CP936 or UTF-8 as `direction` says, or null */
                         TextDirection direction,   /* ToUtf8 for statements and paths, ToCp936 for values */
                         std::string& out,          /* out: the converted text */
                         ConvertOutcome* outcome = nullptr);  /* where the stop is reported, or null */
