/*
 * Converts text between the program's CP936 bytes and the toolkit's UTF-16 by way of UTF-8, and
 * reads or writes a widget's text according to its kind.
 */
#include "QtText.h"

#include "Cp936.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <cstring>

QString ToQString(const char* cp936)
{
    const size_t length = std::strlen(cp936);
    // Text that IsAscii accepts is taken byte for byte as Latin-1, with no conversion.
    if (IsAscii(cp936, length))
        return QString::fromLatin1(cp936, static_cast<qsizetype>(length));
    std::string utf8;
    ConvertText(TextDirection::ToUtf8, cp936, length, utf8);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

CString FromQString(const QString& text, bool* complete)
{
    const QByteArray utf8 = text.toUtf8();
    std::string cp936;
    const ConvertOutcome outcome = ConvertText(TextDirection::ToCp936, utf8.constData(), static_cast<size_t>(utf8.size()), cp936);
    if (complete)
        *complete = outcome.stop == ConvertStop::Complete;
    return CString(std::move(cp936));
}

CString PathFromQString(const QString& path)
{
    bool whole = false;
    CString result = FromQString(path, &whole);
    if (whole)
        return result;
    // Character by character, to mark each one CP936 lacks.
    result.Empty();
    for (qsizetype i = 0; i < path.size();) {
        const qsizetype size = path.at(i).isHighSurrogate() && i + 1 < path.size() ? 2 : 1;
        bool complete = false;
        const CString character = FromQString(path.mid(i, size), &complete);
        // Each character that has no CP936 form becomes one 0xFF byte, and the path goes on after
        // it; FromQString would end the text there.
        result += complete ? character : CString("\xFF");
        i += size;
    }
    return result;
}

int Cp936Length(const QString& text)
{
    int length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair counts as one character: its low half is skipped, and the pair counts
        // two bytes, so "a€中" gives 1 + 1 + 2 = 4.
        if (c.isHighSurrogate() && i + 1 < text.size())
            ++i;
        // ASCII and the euro sign (0x80) are single bytes in CP936.
        length += c.unicode() < 0x80 || c.unicode() == 0x20AC ? 1 : 2;
    }
    return length;
}

QString WidgetText(const QWidget* widget)
{
    // The kinds are checked in this order; any other widget gives its window title.
    if (auto edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (auto combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (auto button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (auto label = qobject_cast<const QLabel*>(widget))
        return label->text();
    return widget->windowTitle();
}

void SetWidgetText(QWidget* widget, const QString& text)
{
    // The kinds are checked in the same order as in WidgetText; a combo box gets the text as its
    // edit text.
    if (auto edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(text);
    else if (auto combo = qobject_cast<QComboBox*>(widget))
        combo->setEditText(text);
    else if (auto button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
    else if (auto label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else
        widget->setWindowTitle(text);
}
