#pragma once
// Real windows reach the operator when the window system gets round to
// them: a window shown now is activated, and takes the keyboard focus, a
// little later, and on a busy machine a good deal later. A test that acts
// on a real window waits for that state, for at most kWaitMs.

class QWidget;

// How long a test waits for a window to reach the state it acts on.
inline constexpr int kWaitMs = 10000;

// The widget that the operator's keys reach, once `window` is the active
// window and one of its widgets has the keyboard focus; with no window
// given, the modal window on top. nullptr, and a failure, when that does
// not happen within kWaitMs.
QWidget* WaitForKeyboardFocus(QWidget* window = nullptr);
