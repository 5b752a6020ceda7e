/*
 * Moves values between a dialog's controls and the program's variables in both directions. Each
 * DDX routine first records its control as the last one, then reads the widget into the variable
 * or writes the variable into the widget, as m_bSaveAndValidate says. When reading, a failed check
 * shows a message and calls Fail, which focuses the last control, selects its text and throws.
 * UpdateData catches that throw and returns FALSE, so the rest of DoDataExchange is skipped.
 * DDV_MaxChars works on the control recorded by the DDX call before it.
 */
#include "Dialog.h"

#include "DialogTextEntry.h"
#include "QtText.h"
#include "QtWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

#include <cmath>

namespace {

// Thrown by CDataExchange::Fail and caught by UpdateData only.
struct DataExchangeFailure {};

// The platform's own messages of data exchange.
const char kNotANumber[] = "请输入一个数字。";
const char kTooLong[] = "输入的字符请不要多于 %1 个。";

// An id the dialog lacks, or a control without a handle, ends the program instead of returning
// null.
QWidget* Control(CDataExchange* pDX, int id)
{
    CWnd* control = pDX->m_pDlgWnd->GetDlgItem(id);
    if (!control || !control->GetSafeHwnd())
        qFatal("data exchange with control %d, which the dialog does not have", id);
    return WidgetOf(*control);
}

} // namespace

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

void CDataExchange::PrepareEditCtrl(int id) { PrepareCtrl(id); }

void CDataExchange::PrepareCtrl(int id) { m_idLastControl = id; }

void CDataExchange::Fail()
{
    // Id 0 means no control was prepared, so nothing takes focus, but the throw still happens.
    if (m_idLastControl != 0) {
        QWidget* control = Control(this, m_idLastControl);
        control->setFocus(Qt::OtherFocusReason);
        if (DialogLineEdit* field = TextFieldOf(control))
            field->selectAll();
    }
    throw DataExchangeFailure{};
}

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    pDX->PrepareEditCtrl(id);
    QWidget* control = Control(pDX, id);
    if (pDX->m_bSaveAndValidate)
        value = FromQString(WidgetText(control));
    else
        SetWidgetText(control, ToQString(value));
}

void DDX_Text(CDataExchange* pDX, int id, double& value)
{
    pDX->PrepareEditCtrl(id);
    QWidget* control = Control(pDX, id);
    if (pDX->m_bSaveAndValidate) {
        const CString text = FromQString(WidgetText(control));
        double number = 0.0;
        // Infinity and "not a number" are words, not numbers.
        if (!ScanNumberC(text, number) || !std::isfinite(number)) {
            AfxMessageBox(kNotANumber);
            pDX->Fail();
        }
        // Fail throws, so only a finite number reaches this line.
        value = number;
    } else {
        CString text;
        // 15 significant digits, so 0.1 shows as "0.1" and not with its binary tail.
        text.Format("%.*g", 15, value);
        SetWidgetText(control, ToQString(text));
    }
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value)
{
    pDX->PrepareCtrl(id);
    auto* combo = qobject_cast<QComboBox*>(Control(pDX, id));
    if (!combo)
        qFatal("DDX_CBString with control %d, which is no combo box", id);
    if (pDX->m_bSaveAndValidate) {
        // A list without a field and nothing selected gives the empty text.
        value = FromQString(combo->currentText());
        return;
    }
    const QString text = ToQString(value);
    if (text.isEmpty()) {
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
        return;
    }
    // The first entry that begins with the value, letters in either case, as
    // the list's own search finds it.
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    // No entry: the field shows the value; a list without a field keeps its
    // selection.
    if (combo->isEditable()) {
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
    }
}

void DDX_Check(CDataExchange* pDX, int id, int& value)
{
    pDX->PrepareCtrl(id);
    auto* box = qobject_cast<QAbstractButton*>(Control(pDX, id));
    if (!box)
        qFatal("DDX_Check with control %d, which is no check box", id);
    if (pDX->m_bSaveAndValidate)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value == 1);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int count)
{
    // When writing, the limit goes to the field of the last prepared control, so this call must
    // follow that control's DDX_Text; when reading, value.GetLength() is checked against count.
    if (!pDX->m_bSaveAndValidate) {
        if (DialogLineEdit* field = TextFieldOf(Control(pDX, pDX->m_idLastControl)))
            field->SetByteLimit(count);
        return;
    }
    if (value.GetLength() > count) {
        CString number;
        number.Format("%d", count);
        CString prompt(kTooLong);
        prompt.Replace("%1", number);
        AfxMessageBox(prompt, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
