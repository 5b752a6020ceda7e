#pragma once
// The text fields of dialogs. What the operator types, pastes, drops or
// composes with an input method keeps to two rules of the program's text:
// every character must have a CP936 form, and a field holds at most its limit
// in CP936 bytes (a Chinese character counts two, ASCII and the euro sign
// one). Texts the program puts into a field are shown whole, even when longer
// than the limit, and the operator can always shorten them.

#include <QLineEdit>

class QWidget;

class DialogLineEdit : public QLineEdit {
public:
    explicit DialogLineEdit(QWidget* parent = nullptr);

    // The most CP936 bytes the operator may bring the text to; 0 for no limit.
    void SetByteLimit(int bytes) { m_byteLimit = bytes; }
    int ByteLimit() const { return m_byteLimit; }

    // True while the line edit handles one of the operator's events: only
    // then is a change the operator's own.
    bool IsOperatorEditing() const { return m_operatorEvents > 0; }

protected:
    bool event(QEvent* e) override;

private:
    int m_byteLimit = 0;
    int m_operatorEvents = 0;
};

// The operator's text field of a dialog control: the edit itself or the
// editable field of a combo box; nullptr for a control without one.
DialogLineEdit* TextFieldOf(QWidget* control);
