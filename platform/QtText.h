#pragma once
// The boundary between the program's CP936 text and the toolkit's UTF-16.

#include "CString.h"

#include <QString>

class QWidget;

// CP936 to UTF-16. Bytes that are not CP936 (there are none in texts the
// program made itself) end the text, as every conversion of the program does.
QString ToQString(const char* cp936);
inline QString ToQString(const CString& cp936) { return ToQString(cp936.GetString()); }

// UTF-16 to CP936. `complete`, when given, tells whether every character had
// a CP936 form; the text ends before the first that had none.
CString FromQString(const QString& text, bool* complete = nullptr);

// A path the toolkit gives, in CP936. A character that CP936 cannot hold
// becomes the byte 0xFF, which no conversion accepts, so such a path fails
// where it is first used instead of naming another file.
CString PathFromQString(const QString& path);

// Number of bytes `text` takes in CP936 (each character without a CP936
// form counted as two).
int Cp936Length(const QString& text);

// The window text of any widget the program uses: a window's title, a
// control's text.
QString WidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const QString& text);
