/*
 * Polls with QTest::qWaitFor, for at most kWaitMs, until the given window (or the modal window on
 * top) is active and holds the application's focus widget.
 */
#include "KeyboardFocus.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

QWidget* WaitForKeyboardFocus(QWidget* window)
{
    const auto focus = [window]() -> QWidget* {
        QWidget* top = window ? window : QApplication::activeModalWidget();
        QWidget* widget = QApplication::focusWidget();
        return top && top->isActiveWindow() && widget && widget->window() == top ? widget : nullptr;
    };
    if (!QTest::qWaitFor([&focus] { return focus() != nullptr; }, kWaitMs)) {
        ADD_FAILURE() << (window ? "the window did not take" : "no modal window took") << " the keyboard focus within " << kWaitMs << " ms";
        return nullptr;
    }
    // The lambda only gives qWaitFor a yes or no, so the widget is looked up once more to return
    // it.
    return focus();
}
