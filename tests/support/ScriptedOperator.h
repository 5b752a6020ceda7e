#pragma once
// The operator, played by a test. A ScriptedOperator takes the place of the
// real operator host for its lifetime and answers every message box, file
// dialog, modal dialog and pop-up menu from a list of expectations, in the
// order they were made. An interaction it did not expect, or one whose texts
// differ, fails the test at once; an expectation still unused when it is
// destroyed fails the test then.
//
//     ScriptedOperator op;
//     op.ExpectDialog(IDD_USER, [](DialogDriver& d) {
//         d.Fill(IDC_NAME, "张三");
//         d.Click(IDOK);                 // answered by the first message below
//         d.Fill(IDC_ADDRESS, "人民路1号");
//         d.Click(IDOK);                 // answered by the second
//     });
//     op.ExpectMessage("   地址不能为空!     \n\n", "Quorvantel", MB_OK | MB_ICONEXCLAMATION, IDOK);
//     op.ExpectMessage("\n\n    真的确定?     \n\n", "警告", MB_YESNO | MB_ICONEXCLAMATION, IDYES);
//     EXPECT_EQ(dialog.DoModal(), IDOK);
//
// Texts are CP936, as every plain literal of a test is.

#include "Dialog.h"
#include "OperatorSeam.h"

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;

// Plays the operator inside one showing of a dialog: real key presses and
// clicks on the real controls, so that the dialog's own OnOK, data exchange
// and checks run. Controls are named by their IDs; a missing control fails
// the test.
class DialogDriver {
public:
    DialogDriver(CDialog& dialog, QDialog& widget) : m_dialog(dialog), m_widget(widget) {}

    CDialog& Dialog() const { return m_dialog; }
    QDialog& Widget() const { return m_widget; }
    // The control's widget, or nullptr (and a failure) when there is none.
    QWidget* Control(int id) const;

    // Puts the focus on the field (as a click would, without moving its
    // cursor) and types the text there, one key press per character; what
    // is selected is replaced, as by the operator's typing.
    void Type(int id, const CString& text);
    void Type(int id, const char* text) { Type(id, CString(text)); }
    void Type(int id, const QString& text);
    // Puts the focus on the field, selects all of its text and deletes it.
    void Clear(int id);
    // Clear, then Type.
    void Fill(int id, const CString& text);
    void Fill(int id, const char* text) { Fill(id, CString(text)); }
    void Fill(int id, const QString& text);
    // Puts the text on the clipboard, the focus on the field, and pastes
    // with Ctrl+V at the field's cursor.
    void Paste(int id, const QString& text);
    // One key press (and release) on the widget that has the focus.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Clicks a push button or check box, which must be enabled.
    void Click(int id);
    // Ticks or clears a check box by clicking it when it is not so already.
    void SetCheck(int id, bool ticked);
    // Picks the combo-box entry with exactly this text.
    void Choose(int id, const CString& entry);

    // What the control shows: an edit's or combo box's text, a button's or
    // label's caption.
    CString Text(int id) const;
    bool IsChecked(int id) const;
    // A combo box's list and the index of its selected entry (-1 for none).
    std::vector<CString> Entries(int id) const;
    int CurrentIndex(int id) const;
    // The ID of the control that has the focus in the dialog, 0 for none.
    int FocusId() const;
    // The selected part of a field's text.
    CString SelectedText(int id) const;

private:
    QLineEdit* Field(int id) const;
    QComboBox* Combo(int id) const;
    void FocusField(QLineEdit* field) const;

    CDialog& m_dialog;
    QDialog& m_widget;
};

// One item of a pop-up menu as the operator sees it when the menu opens.
struct ExpectedMenuItem {
    CString text;
    UINT id;
    bool enabled;
};

class ScriptedOperator final : public OperatorHost {
public:
    ScriptedOperator();
    ~ScriptedOperator() override;
    ScriptedOperator(const ScriptedOperator&) = delete;
    ScriptedOperator& operator=(const ScriptedOperator&) = delete;

    // A message box with exactly this text, caption and type (buttons, icon
    // and default button), answered with `answer` (IDOK, IDYES ...).
    void ExpectMessage(const CString& text, const CString& caption, UINT type, int answer);
    // The same for a message whose text begins with `start`: one that
    // quotes another program's words (a server's reason) after its own.
    void ExpectMessageStartingWith(const CString& start, const CString& caption, UINT type, int answer);
    // A file dialog with this filter ("description|pattern|...||") and
    // default extension, answered with a path, or cancelled with
    // std::nullopt. As the real dialog does, the default extension is added
    // to a file name without one.
    void ExpectFileDialog(const CString& filter, const CString& defaultExtension, std::optional<CString> path);
    // The same for a save dialog (a file to be written), where the operator
    // chooses the file type `fileType` (1 for the first) of the filter; a
    // name without an extension then gets that type's, as in the real
    // dialog.
    void ExpectSaveDialog(const CString& filter, const CString& defaultExtension, std::optional<CString> path,
                          int fileType = 1);
    // A modal dialog on this template, played by `actions`. Message boxes
    // and other prompts that the actions raise are matched against the
    // expectations made after this one. A dialog that is still open after
    // its actions fails the test and is ended with IDCANCEL.
    void ExpectDialog(UINT templateId, std::function<void(DialogDriver&)> actions);
    // A pop-up menu with exactly these items (separators left out), enabled
    // as given once its update handlers have run; `choose` is the command
    // picked, 0 to close the menu without a choice.
    void ExpectPopupMenu(std::vector<ExpectedMenuItem> items, UINT choose);
    // The print dialog (`dialog`), or printing unasked from the command line;
    // answered by sending the pages to this PDF file, or cancelled with
    // std::nullopt.
    void ExpectPrint(bool dialog, std::optional<CString> pdfPath);
    // The print preview: the pages it would show are drawn into this PDF
    // file, and the preview is closed; with `print`, by its print button.
    void ExpectPrintPreview(const CString& pdfPath, bool print = false);
    // Long work with a progress window showing `text`; the operator cancels
    // it once `cancelAt` steps are done, or lets it finish with std::nullopt.
    void ExpectProgress(const CString& text, std::optional<long long> cancelAt = std::nullopt);

    // Expectations not yet used.
    size_t Pending() const { return m_expected.size(); }

    int MessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type) override;
    int FileDialog(FileDialogRequest& request) override;
    int DoModal(CDialog& dialog, QDialog& widget) override;
    UINT TrackPopupMenu(QMenu& menu, const QPoint& at) override;
    int PrintDialog(QWidget* parent, QPrinter& printer, bool showDialog) override;
    bool PrintPreview(QWidget* parent, QPrinter& printer, const std::function<bool(QPrinter&)>& paint) override;
    std::unique_ptr<ProgressReport> BeginProgress(QWidget* parent, const CString& text, long long total) override;

private:
    struct Expectation {
        enum Kind { Message, File, Dialog, Menu, Print, Preview, Progress };
        explicit Expectation(Kind k) : kind(k) {}
        Kind kind;
        CString text;                      // message text; file filter; progress text
        CString caption;                   // message caption; default extension
        UINT type = 0;                     // message type; dialog template; chosen command; save or print dialog shown
        int answer = 0;                    // message answer; file type chosen in a file dialog, 0 for the one shown first
        std::optional<CString> path;       // chosen file; PDF file of a print or preview
        std::optional<long long> cancelAt; // progress steps done when the operator cancels
        bool textStartsOnly = false;       // a message's text need only begin with `text`
        std::function<void(DialogDriver&)> actions;
        std::vector<ExpectedMenuItem> items;
    };

    // The next expectation when it is of `kind`; otherwise a failure that
    // describes `what` happened instead, and nothing.
    std::optional<Expectation> Next(Expectation::Kind kind, const std::string& what);
    // What an expectation waits for, as a failure shows it.
    static std::string Describe(const Expectation& e);

    std::deque<Expectation> m_expected;
    // Progress windows open now: a message shown over one would be hidden
    // behind it as soon as it appears.
    int m_openProgress = 0;
};

// A CP936 text as a test failure shows it: UTF-8 in quotes, with line
// breaks and tabs written as \n and \t.
std::string Printable(const CString& text);
inline void PrintTo(const CString& text, std::ostream* out) { *out << Printable(text); }
