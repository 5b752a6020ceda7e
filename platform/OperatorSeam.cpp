#include "OperatorSeam.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDialog>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "QtText.h"

namespace {

// "description|pattern|...||" as the toolkit's name filters
// ("description (pattern)").
QStringList NameFilters(const CString& filter)
{
    QStringList filters;
    const QStringList parts = ToQString(filter).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        filters << parts[i].trimmed() + QStringLiteral(" (") + parts[i + 1].trimmed() + u')';
    }
    return filters;
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// Leaves selected in the file dialog's view only entries of the folder it
// shows. While the operator types a path, the dialog selects the entry each
// typed beginning names, wherever it lies, and deselects it when the text
// moves on, but only if its list then reports that entry's row as selected,
// which it does not always do at once. A folder the path runs through can so
// stay selected: the folder shown, when its name is one letter. The dialog
// then takes that folder for the chosen name, greys Open, and Enter only
// enters the folder again. With only the shown folder's entries selected,
// the typed path is the chosen name.
void KeepSelectionInShownFolder(QAbstractItemView& view)
{
    QItemSelectionModel* selection = view.selectionModel();
    QItemSelection outside;
    for (const QItemSelectionRange& range : selection->selection())
        if (range.parent() != view.rootIndex())
            outside.append(range);
    if (!outside.isEmpty())
        selection->select(outside, QItemSelectionModel::Deselect);
}

class RealHost final : public OperatorHost {
public:
    int MessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type) override
    {
        QMessageBox box(IconOf(type), ToQString(caption), ToQString(text), QMessageBox::NoButton, parent);
        struct Choice { QMessageBox::StandardButton button; int answer; };
        Choice choices[3] = {};
        int count = 0;
        switch (type & MB_TYPEMASK) {
        case MB_YESNO:
            choices[count++] = {QMessageBox::Yes, IDYES};
            choices[count++] = {QMessageBox::No, IDNO};
            break;
        case MB_YESNOCANCEL:
            choices[count++] = {QMessageBox::Yes, IDYES};
            choices[count++] = {QMessageBox::No, IDNO};
            choices[count++] = {QMessageBox::Cancel, IDCANCEL};
            break;
        case MB_OKCANCEL:
            choices[count++] = {QMessageBox::Ok, IDOK};
            choices[count++] = {QMessageBox::Cancel, IDCANCEL};
            break;
        default:
            choices[count++] = {QMessageBox::Ok, IDOK};
            break;
        }
        for (int i = 0; i < count; ++i)
            box.addButton(choices[i].button);
        const int defaultIndex = (type & MB_DEFMASK) == MB_DEFBUTTON2 && count > 1 ? 1 : 0;
        box.setDefaultButton(choices[defaultIndex].button);
        // Esc answers as the class library's boxes do: Cancel where there is
        // one, No in a Yes/No question, OK in a plain message.
        box.setEscapeButton(choices[count - 1].button);
        box.exec();
        const QAbstractButton* clicked = box.clickedButton();
        for (int i = 0; i < count; ++i)
            if (clicked == box.button(choices[i].button))
                return choices[i].answer;
        return choices[count - 1].answer;
    }

    int FileDialog(FileDialogRequest& request) override
    {
        QFileDialog dialog(request.parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Any name, existing or not: the program decides what a name means.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setNameFilters(NameFilters(request.filter));
        if (!request.defaultExtension.IsEmpty())
            dialog.setDefaultSuffix(ToQString(request.defaultExtension));
        if (!request.fileName.IsEmpty())
            dialog.selectFile(ToQString(request.fileName));
        // After the dialog's own handling of each change of the typed text.
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (view && edit)
            QObject::connect(edit, &QLineEdit::textChanged, view, [view] { KeepSelectionInShownFolder(*view); });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return IDCANCEL;
        request.chosenPath = dialog.selectedFiles().first();
        return IDOK;
    }

    int DoModal(CDialog&, QDialog& widget) override
    {
        return widget.exec();
    }

    UINT TrackPopupMenu(QMenu& menu, const QPoint& at) override
    {
        const QAction* chosen = menu.exec(at);
        return chosen ? chosen->data().toUInt() : 0;
    }
};

RealHost g_realHost;
OperatorHost* g_host = &g_realHost;

} // namespace

OperatorHost& OperatorSeam::Host() { return *g_host; }

void OperatorSeam::Install(OperatorHost* host) { g_host = host ? host : &g_realHost; }
