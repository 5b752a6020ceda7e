#include "DialogTextEntry.h"

#include "QtText.h"

#include <QApplication>
#include <QComboBox>
#include <QToolTip>
#include <QValidator>

#include <algorithm>

namespace {

// True when CP936 holds `character` (one character, a surrogate pair
// counted as one) and gives it back unchanged.
bool IsStorable(const QString& character)
{
    bool complete = false;
    const CString cp936 = FromQString(character, &complete);
    return complete && ToQString(cp936) == character;
}

// Judges each change of a field's text against the text before it. Changes
// the program makes pass as they are; of what the operator inserts, the
// characters CP936 cannot hold are left out (the operator is told
// why) and the rest is cut, at a whole character, where the field's limit is
// reached.
class TextEntryRule final : public QValidator {
public:
    explicit TextEntryRule(DialogLineEdit* edit) : QValidator(edit), m_edit(edit), m_before(edit->text())
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_before = text; });
    }

    State validate(QString& input, int& pos) const override
    {
        if (!m_edit->IsOperatorEditing() || input == m_before)
            return Acceptable;

        // The operator's change lies between what the two texts share at
        // their start and at their end; a surrogate pair stays whole.
        const qsizetype shorter = std::min(input.size(), m_before.size());
        qsizetype head = 0;
        while (head < shorter && input.at(head) == m_before.at(head))
            ++head;
        if (head > 0 && input.at(head - 1).isHighSurrogate())
            --head;
        qsizetype tail = 0;
        while (tail < shorter - head && input.at(input.size() - 1 - tail) == m_before.at(m_before.size() - 1 - tail))
            ++tail;
        if (tail > 0 && input.at(input.size() - tail).isLowSurrogate())
            --tail;
        const QString inserted = input.mid(head, input.size() - head - tail);

        const int limit = m_edit->ByteLimit();
        int bytes = Cp936Length(input.left(head)) + Cp936Length(input.right(tail));
        QString kept;
        QString refused;
        bool severalRefused = false;
        for (qsizetype i = 0; i < inserted.size();) {
            const bool pair = inserted.at(i).isHighSurrogate() && i + 1 < inserted.size() && inserted.at(i + 1).isLowSurrogate();
            const QString character = inserted.mid(i, pair ? 2 : 1);
            i += character.size();
            if (!IsStorable(character)) {
                if (refused.isEmpty())
                    refused = character;
                else if (character != refused)
                    severalRefused = true;
                continue;
            }
            const int size = Cp936Length(character);
            if (limit > 0 && bytes + size > limit)
                break;
            bytes += size;
            kept += character;
        }
        if (kept.size() == inserted.size())
            return Acceptable;

        input = input.left(head) + kept + input.right(tail);
        pos = static_cast<int>(head + kept.size());
        if (refused.isEmpty()) {
            QApplication::beep();
        } else {
            const QString hint = severalRefused
                ? QStringLiteral("“%1”等字符无法输入：只能输入 GBK（CP936）字符。").arg(refused)
                : QStringLiteral("“%1”无法输入：只能输入 GBK（CP936）字符。").arg(refused);
            // A hint, not a message box: it waits for nothing.
            QToolTip::showText(m_edit->mapToGlobal(m_edit->rect().bottomLeft()), hint, m_edit);
        }
        return Acceptable;
    }

private:
    DialogLineEdit* m_edit;
    QString m_before;
};

} // namespace

DialogLineEdit::DialogLineEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new TextEntryRule(this));
}

bool DialogLineEdit::event(QEvent* e)
{
    // Keys, input methods, pasting (by key, menu or middle button), dropping
    // and undoing all change the text while the line edit handles an event.
    ++m_operatorEvents;
    const bool handled = QLineEdit::event(e);
    --m_operatorEvents;
    return handled;
}

DialogLineEdit* TextFieldOf(QWidget* control)
{
    if (auto combo = qobject_cast<QComboBox*>(control))
        return dynamic_cast<DialogLineEdit*>(combo->lineEdit());
    return dynamic_cast<DialogLineEdit*>(control);
}
