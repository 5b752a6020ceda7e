#include "ShowMessage.h"

#include "CString.h"
#include "WinApp.h"

#include <cstdarg>

// Formats the arguments with FormatV, closes the argument list, then shows the message box.
void ShowMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CString message;
    message.FormatV(format, args);
    va_end(args);
    AfxMessageBox(message);
}
