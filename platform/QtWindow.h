#pragma once
// Windows and their widgets: a window's handle is its widget.

#include "WinDef.h"

class CWnd;
class QWidget;

inline QWidget* WidgetOf(HWND window) { return reinterpret_cast<QWidget*>(window); }
inline HWND HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

// The widget a window of the program stands for, or nullptr (defined with
// CWnd).
QWidget* WidgetOf(const CWnd* wnd);
QWidget* WidgetOf(const CWnd& wnd);

// The window of the program that stands for a widget, or nullptr.
CWnd* WndOf(QWidget* widget);
