/*
 * Drives real dialogs and stands in for the operator host. DialogDriver turns each call into real
 * key presses, clicks or focus moves on a control found by its ID through the dialog's CWnd items;
 * a missing control or one of the wrong kind adds a test failure and the call does nothing.
 * ScriptedOperator installs itself in OperatorSeam when built and keeps a deque of expectations.
 * Each host callback takes the front entry through Next, which fails the test when the deque is
 * empty or the kinds differ. The callback then compares what was shown and answers from the entry.
 * Entries never used fail the test in the destructor.
 */
#include "ScriptedOperator.h"

#include "KeyboardFocus.h"
#include "QtText.h"
#include "QtWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

std::string Printable(const CString& text)
{
    std::string shown = "\"";
    // Works on the UTF-8 bytes, so multi-byte characters pass through unchanged; only \n, \t and
    // \r are escaped, e.g. a, tab, b becomes "a\tb" in quotes.
    for (char c : ToQString(text).toStdString()) {
        if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else
            shown += c;
    }
    return shown + "\"";
}

namespace {

// Type flags are shown in hex so their combined bits can be read apart, e.g. 36 is shown as 0x24.
std::string Hex(UINT value)
{
    std::ostringstream out;
    out << "0x" << std::hex << value;
    return out.str();
}

std::string DescribeMessage(const CString& text, const CString& caption, UINT type)
{
    return "message box " + Printable(text) + ", caption " + Printable(caption) + ", type " + Hex(type);
}

// For File expectations, Describe passes the default extension, which is kept in the caption slot,
// and the save flag, which is kept in type.
std::string DescribeFileDialog(const CString& filter, const CString& defaultExtension, bool save)
{
    return (save ? "save dialog with filter " : "file dialog with filter ") + Printable(filter) + ", default extension "
         + Printable(defaultExtension);
}

// One item per indented line, e.g. "Open" 100 enabled, so a failure shows both menus item by item.
std::string DescribeMenu(const std::vector<ExpectedMenuItem>& items)
{
    std::string shown = "pop-up menu {";
    for (const ExpectedMenuItem& item : items)
        shown += "\n    " + Printable(item.text) + " " + std::to_string(item.id) + (item.enabled ? " enabled" : " disabled");
    return shown + "\n}";
}

// The answer of a message box closed with Esc.
int EscapeAnswer(UINT type)
{
    // MB_TYPEMASK keeps only the button set. Yes/No has no Cancel, so Esc gives No; sets with
    // Cancel give Cancel; any other set gives OK. MessageBox uses this when no expectation
    // matched.
    switch (type & MB_TYPEMASK) {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    default: return IDOK;
    }
}

} // namespace

// ------------------------------------------------------------ dialog driver

QWidget* DialogDriver::Control(int id) const
{
    // A control counts as missing when GetDlgItem finds nothing or finds one with no window yet;
    // the failure names the dialog's template ID.
    const CWnd* control = m_dialog.GetDlgItem(id);
    if (!control || !control->GetSafeHwnd()) {
        ADD_FAILURE() << "dialog " << m_dialog.GetTemplateId() << " has no control " << id;
        return nullptr;
    }
    return WidgetOf(*control);
}

QLineEdit* DialogDriver::Field(int id) const
{
    QWidget* control = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit;
    // An editable combo box counts as a field through its line edit; a non-editable one has none
    // and falls through to the failure.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
        return combo->lineEdit();
    // A missing control already failed in Control, so only a control of the wrong kind adds a
    // failure here, and never two for one call.
    if (control)
        ADD_FAILURE() << "control " << id << " of dialog " << m_dialog.GetTemplateId() << " has no text field";
    return nullptr;
}

QComboBox* DialogDriver::Combo(int id) const
{
    QWidget* control = Control(id);
    auto* combo = qobject_cast<QComboBox*>(control);
    // As in Field, a wrong kind is reported only when the control exists.
    if (control && !combo)
        ADD_FAILURE() << "control " << id << " of dialog " << m_dialog.GetTemplateId() << " is no combo box";
    return combo;
}

void DialogDriver::FocusField(QLineEdit* field) const
{
    // As a click moves the focus, but leaving the cursor and selection where
    // they are.
    field->setFocus(Qt::MouseFocusReason);
}

void DialogDriver::Type(int id, const CString& text) { Type(id, ToQString(text)); }

void DialogDriver::Type(int id, const QString& text)
{
    QLineEdit* field = Field(id);
    if (!field)
        return;
    FocusField(field);
    // Steps by code point: a high surrogate followed by another unit takes both, so a character
    // outside the BMP goes out as one key event.
    for (qsizetype i = 0; i < text.size();) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size();
        const QString character = text.mid(i, pair ? 2 : 1);
        i += character.size();
        const char16_t code = character.at(0).unicode();
        // Printable ASCII (0x20 to 0x7E) goes through keyClick with its char. Anything else, such
        // as CJK text, is sent as a Key_unknown event that carries the character as its text.
        if (character.size() == 1 && code >= 0x20 && code < 0x7F)
            QTest::keyClick(field, static_cast<char>(code));
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, character, Qt::NoModifier);
    }
}

void DialogDriver::Clear(int id)
{
    QLineEdit* field = Field(id);
    if (!field)
        return;
    FocusField(field);
    // Ctrl+A then Delete, as the operator would do it, so the dialog's own key and edit handling
    // runs rather than a direct change of the text.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
}

void DialogDriver::Fill(int id, const CString& text) { Fill(id, ToQString(text)); }

void DialogDriver::Fill(int id, const QString& text)
{
    // Clear runs first, so the typed text replaces the old text instead of going in at the cursor.
    Clear(id);
    Type(id, text);
}

void DialogDriver::Paste(int id, const QString& text)
{
    QLineEdit* field = Field(id);
    if (!field)
        return;
    // This replaces the application clipboard for the rest of the test. The paste goes in at the
    // cursor and replaces any selection, since FocusField leaves both where they were.
    QGuiApplication::clipboard()->setText(text);
    FocusField(field);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

void DialogDriver::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // With no focus widget, the key goes to the dialog itself, so keys such as Escape or Enter
    // still reach it.
    QWidget* target = m_widget.focusWidget();
    QTest::keyClick(target ? target : &m_widget, key, modifiers);
}

void DialogDriver::Click(int id)
{
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    if (!button) {
        ADD_FAILURE() << "control " << id << " of dialog " << m_dialog.GetTemplateId() << " is no button";
        return;
    }
    // A disabled or hidden button fails instead of being clicked, because a real click there would
    // do nothing and the script would go on as if it had worked.
    if (!button->isEnabled() || !button->isVisible()) {
        ADD_FAILURE() << "button " << id << " of dialog " << m_dialog.GetTemplateId() << " cannot be clicked";
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

void DialogDriver::SetCheck(int id, bool ticked)
{
    // Relies on one click toggling the box. A missing control reads as unchecked, so asking for
    // ticked then reaches Click, which adds its own failures.
    if (IsChecked(id) != ticked)
        Click(id);
}

void DialogDriver::Choose(int id, const CString& entry)
{
    QComboBox* combo = Combo(id);
    if (!combo)
        return;
    // Exact and case-sensitive, so a prefix of an entry or a different case counts as no entry.
    const int index = combo->findText(ToQString(entry), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        ADD_FAILURE() << "combo box " << id << " of dialog " << m_dialog.GetTemplateId() << " has no entry " << Printable(entry);
        return;
    }
    // The focus moves first, as with a click, and only then does the index change, so the dialog's
    // handlers see the same order.
    combo->setFocus(Qt::MouseFocusReason);
    combo->setCurrentIndex(index);
}

CString DialogDriver::Text(int id) const
{
    QWidget* control = Control(id);
    // A missing control gives an empty CString after its failure.
    return control ? FromQString(WidgetText(control)) : CString();
}

bool DialogDriver::IsChecked(int id) const
{
    auto* button = qobject_cast<QAbstractButton*>(Control(id));
    // Anything that is not a button, and a missing control, reads as unchecked.
    return button && button->isChecked();
}

std::vector<CString> DialogDriver::Entries(int id) const
{
    std::vector<CString> entries;
    // Empty for a missing control or one that is not a combo box, after its failure.
    if (QComboBox* combo = Combo(id))
        for (int i = 0; i < combo->count(); ++i)
            entries.push_back(FromQString(combo->itemText(i)));
    return entries;
}

int DialogDriver::CurrentIndex(int id) const
{
    QComboBox* combo = Combo(id);
    // A missing control also gives -1, the same as a combo box with no selection.
    return combo ? combo->currentIndex() : -1;
}

// Walks up from the focus widget and stops at the dialog itself, so the dialog's own ID is never
// returned; 0 also when no widget in between maps to a CWnd.
int DialogDriver::FocusId() const
{
    // The focus may sit in a part of a control, such as a combo box's field.
    for (QWidget* widget = m_widget.focusWidget(); widget && widget != &m_widget; widget = widget->parentWidget())
        if (const CWnd* control = WndOf(widget))
            return control->GetDlgCtrlID();
    return 0;
}

CString DialogDriver::SelectedText(int id) const
{
    QLineEdit* field = Field(id);
    // For an editable combo box, this is the selection in its line edit.
    return field ? FromQString(field->selectedText()) : CString();
}

// -------------------------------------------------------- scripted operator

ScriptedOperator::ScriptedOperator() { OperatorSeam::Install(this); }

ScriptedOperator::~ScriptedOperator()
{
    // The seam is cleared first; then each unused expectation becomes its own failure, worded by
    // Describe.
    OperatorSeam::Install(nullptr);
    for (const Expectation& left : m_expected)
        ADD_FAILURE() << "expected but never shown: " << Describe(left);
}

std::string ScriptedOperator::Describe(const Expectation& e)
{
    switch (e.kind) {
    case Expectation::Message: return DescribeMessage(e.text, e.caption, e.type);
    case Expectation::File: return DescribeFileDialog(e.text, e.caption, e.type != 0);
    case Expectation::Dialog: return "dialog " + std::to_string(e.type);
    case Expectation::Menu: return DescribeMenu(e.items);
    case Expectation::Print: return e.type ? "print dialog" : "printing without a dialog";
    case Expectation::Preview: return e.type ? "print preview, closed by its print button" : "print preview";
    case Expectation::Progress: return "progress window " + Printable(e.text);
    }
    // Reached only for a kind value outside the enum.
    return std::string();
}

void ScriptedOperator::ExpectMessage(const CString& text, const CString& caption, UINT type, int answer)
{
    Expectation e(Expectation::Message);
    e.text = text;
    e.caption = caption;
    e.type = type;
    e.answer = answer;
    m_expected.push_back(std::move(e));
}

void ScriptedOperator::ExpectMessageStartingWith(const CString& start, const CString& caption, UINT type, int answer)
{
    // ExpectMessage pushes to the back, so back() is the entry just made.
    ExpectMessage(start, caption, type, answer);
    m_expected.back().textStartsOnly = true;
}

void ScriptedOperator::ExpectFileDialog(const CString& filter, const CString& defaultExtension, std::optional<CString> path)
{
    Expectation e(Expectation::File);
    e.text = filter;
    e.caption = defaultExtension;
    e.path = std::move(path);
    m_expected.push_back(std::move(e));
}

void ScriptedOperator::ExpectSaveDialog(const CString& filter, const CString& defaultExtension, std::optional<CString> path,
                                        int fileType)
{
    ExpectFileDialog(filter, defaultExtension, std::move(path));
    // type 1 marks a save dialog for the check in FileDialog; fileType goes in answer and is later
    // copied to request.filterIndex, e.g. 2 picks the second type's extension.
    m_expected.back().type = 1;
    m_expected.back().answer = fileType;
}

void ScriptedOperator::ExpectDialog(UINT templateId, std::function<void(DialogDriver&)> actions)
{
    Expectation e(Expectation::Dialog);
    e.type = templateId;
    e.actions = std::move(actions);
    m_expected.push_back(std::move(e));
}

void ScriptedOperator::ExpectPopupMenu(std::vector<ExpectedMenuItem> items, UINT choose)
{
    Expectation e(Expectation::Menu);
    e.items = std::move(items);
    // The command to pick is kept in type; 0 means the menu closes with no choice.
    e.type = choose;
    m_expected.push_back(std::move(e));
}

void ScriptedOperator::ExpectPrint(bool dialog, std::optional<CString> pdfPath)
{
    Expectation e(Expectation::Print);
    // A path of std::nullopt makes PrintDialog cancel.
    e.type = dialog ? 1 : 0;
    e.path = std::move(pdfPath);
    m_expected.push_back(std::move(e));
}

void ScriptedOperator::ExpectPrintPreview(const CString& pdfPath, bool print)
{
    Expectation e(Expectation::Preview);
    e.path = pdfPath;
    e.type = print ? 1 : 0;
    m_expected.push_back(std::move(e));
}

void ScriptedOperator::ExpectProgress(const CString& text, std::optional<long long> cancelAt)
{
    Expectation e(Expectation::Progress);
    e.text = text;
    e.cancelAt = cancelAt;
    m_expected.push_back(std::move(e));
}

std::optional<ScriptedOperator::Expectation> ScriptedOperator::Next(Expectation::Kind kind, const std::string& what)
{
    if (m_expected.empty()) {
        ADD_FAILURE() << "unexpected " << what << ": nothing more was expected";
        return std::nullopt;
    }
    // On a mismatch the entry stays at the front, so it is reported again by the next mismatch or
    // by the destructor.
    const Expectation& next = m_expected.front();
    if (next.kind != kind) {
        ADD_FAILURE() << "unexpected " << what << ": the next expected was " << Describe(next);
        return std::nullopt;
    }
    // Moved into the result before pop_front drops the emptied front entry.
    std::optional<Expectation> taken(std::move(m_expected.front()));
    m_expected.pop_front();
    return taken;
}

int ScriptedOperator::MessageBox(QWidget*, const CString& text, const CString& caption, UINT type)
{
    const std::string shown = DescribeMessage(text, caption, type);
    // A message over a live ScriptedProgress fails, but it is still matched and answered so the
    // script goes on.
    if (m_openProgress > 0)
        ADD_FAILURE() << "shown over a progress window: " << shown;
    const std::optional<Expectation> expected = Next(Expectation::Message, shown);
    // With no match, the caller gets the Esc answer, so the code under test takes its cancel path.
    if (!expected)
        return EscapeAnswer(type);
    // Prefix matching uses Find == 0, so the expected text must sit at the very start: "Error: "
    // matches "Error: timeout" but not " Error: timeout".
    const bool textMatches = expected->textStartsOnly ? text.Find(expected->text) == 0 : text == expected->text;
    if (!textMatches || caption != expected->caption || type != expected->type)
        ADD_FAILURE() << "shown:    " << shown << "\nexpected: " << DescribeMessage(expected->text, expected->caption, expected->type);
    // Even after a mismatch the scripted answer is returned, so later steps still run.
    return expected->answer;
}

int ScriptedOperator::FileDialog(FileDialogRequest& request)
{
    const std::string shown = DescribeFileDialog(request.filter, request.defaultExtension, request.save);
    const std::optional<Expectation> expected = Next(Expectation::File, shown);
    if (!expected)
        return IDCANCEL;
    if (request.filter != expected->text || request.defaultExtension != expected->caption || request.save != (expected->type != 0))
        ADD_FAILURE() << "shown:    " << shown << "\nexpected: " << Describe(*expected);
    // A path of std::nullopt means the operator cancels, after the texts were already checked.
    if (!expected->path)
        return IDCANCEL;
    // With answer 0, the request keeps its own filterIndex, the type the dialog shows first.
    if (expected->answer != 0)
        request.filterIndex = expected->answer;
    QString path = ToQString(*expected->path);
    // The real dialog adds the chosen type's extension to a name without
    // one; an empty answer stays empty, as no name was given.
    const QFileInfo chosen(path);
    const CString extension = ExtensionOfFileType(request, request.filterIndex);
    // "out" with extension csv becomes "out.csv". "out.txt", an empty path or a directory stays as
    // it is. Any dot in the file name counts as an extension.
    if (!path.isEmpty() && !extension.IsEmpty() && !chosen.isDir() && !chosen.fileName().contains(u'.'))
        path += u'.' + ToQString(extension);
    request.chosenPath = path;
    return IDOK;
}

int ScriptedOperator::DoModal(CDialog& dialog, QDialog& widget)
{
    const UINT id = dialog.GetTemplateId();
    const std::optional<Expectation> expected = Next(Expectation::Dialog, "dialog " + std::to_string(id));
    if (!expected)
        return IDCANCEL;
    // A wrong template uses up the expectation and cancels without running its actions, so the
    // prompts those actions would meet stay queued and fail later.
    if (expected->type != id) {
        ADD_FAILURE() << "dialog " << id << " shown where dialog " << expected->type << " was expected";
        return IDCANCEL;
    }
    // Application modality, showing, then the wait give the driver's key presses an active window
    // to land on. A failed wait is reported, but the actions still run.
    widget.setWindowModality(Qt::ApplicationModal);
    widget.show();
    if (!WaitForKeyboardFocus(&widget))
        ADD_FAILURE() << "dialog " << id << " is not ready for the operator's keys";
    DialogDriver driver(dialog, widget);
    expected->actions(driver);
    // The actions are meant to close the dialog themselves; either way the return value is read
    // from the QDialog's result.
    if (widget.isVisible()) {
        ADD_FAILURE() << "dialog " << id << " is still open after its actions; it is cancelled";
        dialog.EndDialog(IDCANCEL);
    }
    return widget.result();
}

UINT ScriptedOperator::TrackPopupMenu(QMenu& menu, const QPoint&)
{
    const std::optional<Expectation> expected = Next(Expectation::Menu, "pop-up menu");
    if (!expected)
        return 0;
    // Opening the menu runs the update handlers of its items.
    Q_EMIT menu.aboutToShow();
    std::vector<ExpectedMenuItem> shown;
    // Separators are skipped and each command ID is read from the action's data, so the list lines
    // up with ExpectedMenuItem.
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            shown.push_back({FromQString(action->text()), action->data().toUInt(), action->isEnabled()});
    // The four-iterator std::equal also needs equal lengths, so an item too many or too few is a
    // mismatch.
    const bool same = std::equal(shown.begin(), shown.end(), expected->items.begin(), expected->items.end(),
        [](const ExpectedMenuItem& a, const ExpectedMenuItem& b) { return a.text == b.text && a.id == b.id && a.enabled == b.enabled; });
    if (!same)
        ADD_FAILURE() << "shown:    " << DescribeMenu(shown) << "\nexpected: " << DescribeMenu(expected->items);
    // The command must be present and enabled in the menu as actually shown, not as expected;
    // otherwise 0 is returned, as for a menu closed with no choice.
    UINT chosen = expected->type;
    if (chosen != 0) {
        const auto item = std::find_if(shown.begin(), shown.end(), [chosen](const ExpectedMenuItem& i) { return i.id == chosen; });
        if (item == shown.end() || !item->enabled) {
            ADD_FAILURE() << "command " << chosen << " cannot be chosen from the pop-up menu";
            chosen = 0;
        }
    }
    // Pairs with the aboutToShow above, since the menu itself is never opened.
    Q_EMIT menu.aboutToHide();
    return chosen;
}

namespace {

// Sends what is printed to a PDF file instead of a printer.
void PrintToPdf(QPrinter& printer, const CString& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(ToQString(path));
}

// Work the scripted operator watches: cancelled at the step the script says.
class ScriptedProgress final : public ProgressReport {
public:
    // Counts itself into the operator's m_openProgress while it lives; the reference means it must
    // not outlive the operator.
    ScriptedProgress(std::optional<long long> cancelAt, int& open) : m_cancelAt(cancelAt), m_open(open) { ++m_open; }
    ~ScriptedProgress() override { --m_open; }
    ScriptedProgress(const ScriptedProgress&) = delete;
    ScriptedProgress& operator=(const ScriptedProgress&) = delete;
    // With cancelAt 3, done 0, 1 and 2 give true and done 3 gives false, the cancel. With no
    // cancelAt it never cancels.
    bool Advance(long long done) override { return !m_cancelAt || done < *m_cancelAt; }

private:
    std::optional<long long> m_cancelAt;
    int& m_open;
};

} // namespace

int ScriptedOperator::PrintDialog(QWidget*, QPrinter& printer, bool showDialog)
{
    const std::string shown = showDialog ? "print dialog" : "printing without a dialog";
    const std::optional<Expectation> expected = Next(Expectation::Print, shown);
    if (!expected)
        return IDCANCEL;
    // The expected flag and showDialog are compared as bools; a mismatch fails, but the script's
    // answer still follows.
    if ((expected->type != 0) != showDialog)
        ADD_FAILURE() << "shown:    " << shown << "\nexpected: " << Describe(*expected);
    // std::nullopt cancels and leaves the printer as it was.
    if (!expected->path)
        return IDCANCEL;
    PrintToPdf(printer, *expected->path);
    return IDOK;
}

bool ScriptedOperator::PrintPreview(QWidget*, QPrinter& printer, const std::function<bool(QPrinter&)>& paint)
{
    const std::optional<Expectation> expected = Next(Expectation::Preview, "print preview");
    if (!expected)
        return false;
    // A preview expectation always has a path, so it is used without a check. paint's own result
    // is not used; the return says only whether the print button closed the preview.
    PrintToPdf(printer, *expected->path);
    paint(printer);
    return expected->type != 0;
}

std::unique_ptr<ProgressReport> ScriptedOperator::BeginProgress(QWidget*, const CString& text, long long)
{
    const std::string shown = "progress window " + Printable(text);
    const std::optional<Expectation> expected = Next(Expectation::Progress, shown);
    // Even an unexpected progress window gets a report that never cancels and still counts as
    // open, so the work runs to its end and messages over it are still flagged.
    if (!expected)
        return std::make_unique<ScriptedProgress>(std::nullopt, m_openProgress);
    if (text != expected->text)
        ADD_FAILURE() << "shown:    " << shown << "\nexpected: " << Describe(*expected);
    return std::make_unique<ScriptedProgress>(expected->cancelAt, m_openProgress);
}
