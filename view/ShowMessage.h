#pragma once
// The record commands' way of telling the operator what happened.

// Shows a message formatted like CString::Format, with the OK button only.
[[gnu::format(printf, 1, 2)]] void ShowMessage(const char* format, ...);
