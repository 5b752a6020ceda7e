#pragma once
// Modal dialogs built from dialog templates, and the data exchange between
// their controls and the members of the dialog object.

#include "Wnd.h"

#include <memory>

class CDialog : public CWnd {
public:
    // Without a parent the dialog is kept above the application's main
    // window.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // Builds the dialog from its template, runs OnInitDialog and shows it
    // modally through the operator seam. The dialog's widgets are hidden
    // when it returns and kept, with their objects, for its next showing. Returns IDOK, IDCANCEL or what EndDialog was given; -1 when
    // the template cannot be found.
    int DoModal();
    // Leaves no entry of a combo box selected and nothing typed in its field
    // (the lists hold the template's entries from the start), and runs
    // UpdateData(FALSE). Returning TRUE puts the focus on the first control
    // that Tab reaches, with its text selected.
    virtual BOOL OnInitDialog();
    // OK button and Enter: reads the controls back (UpdateData(TRUE)) and,
    // when that succeeds, ends the dialog with IDOK.
    virtual void OnOK();
    // Cancel button, Esc and the close box: ends the dialog with IDCANCEL.
    void OnCancel();
    void EndDialog(int result);

    UINT GetTemplateId() const { return m_nIDTemplate; }
    // The template's controls are found among the dialog's own objects, in
    // template order, without walking the widgets: data exchange asks for
    // every control several times a showing.
    CWnd* GetDlgItem(int id) const override;

private:
    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

using CDialogEx = CDialog;

// One run of data exchange: the direction and the control the last exchange
// concerned, where the focus goes when a check fails.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

    // Marks `id` as the control the next checks concern: a text field, whose
    // text is selected when a check fails, or another control.
    void PrepareEditCtrl(int id);
    void PrepareCtrl(int id);
    // A check failed and the operator has been told: the focus goes to the
    // last control and the exchange stops; UpdateData returns FALSE.
    [[noreturn]] void Fail();

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
};

// A text control and a CP936 text.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
// A text control and a number: shown with 15 significant digits, read with
// "%lf" (the leading number; the rest of the text is ignored), both in the C
// locale. A text with no leading number, or one that is not finite, is
// refused with the platform's message.
void DDX_Text(CDataExchange* pDX, int id, double& value);
// The text of a combo box: data flowing in selects the first list entry that
// begins with the value (or puts it into the editable field when none does;
// an empty value selects nothing); flowing out, the field's text, or for a
// list without a field the selected entry's.
void DDX_CBString(CDataExchange* pDX, int id, CString& value);
// A check box: 1 ticked, 0 clear.
void DDX_Check(CDataExchange* pDX, int id, int& value);
// At most `count` bytes of CP936 text, refused with the platform's message;
// flowing in, it gives the control the same limit for the operator's typing.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int count);
