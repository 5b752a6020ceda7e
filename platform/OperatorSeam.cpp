#include "OperatorSeam.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolBar>

#include "QtText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The (description, pattern) pairs of "description|pattern|...||", each
// part without the spaces around it.
std::vector<std::pair<QString, QString>> FileTypes(const CString& filter)
{
    std::vector<std::pair<QString, QString>> types;
    const QStringList parts = ToQString(filter).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty())
            break;
        types.emplace_back(parts[i].trimmed(), parts[i + 1].trimmed());
    }
    return types;
}

// "description|pattern|...||" as the toolkit's name filters
// ("description (pattern)").
QStringList NameFilters(const CString& filter)
{
    QStringList filters;
    for (const auto& [description, pattern] : FileTypes(filter))
        filters << description + QStringLiteral(" (") + pattern + u')';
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

// Icons and types of the files a file dialog shows, told from their names
// alone. The toolkit's own open a file whose name they do not know, to read
// its type from its first bytes: that open and close of the record file, or
// of a file beside it that SQLite keeps, is the kind of close that drops a
// process's locks on it.
class NamedTypeIconProvider final : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info);
        const QIcon themed = QIcon::fromTheme(TypeOf(info).iconName());
        return themed.isNull() ? QFileIconProvider::icon(File) : themed;
    }
    QString type(const QFileInfo& info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType type = TypeOf(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

private:
    static QMimeType TypeOf(const QFileInfo& info)
    {
        return QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }
};

// The print button of the preview window: the last action of its tool bar,
// by the toolkit's own name for it. Null where there is none.
QAction* PreviewPrintAction(const QPrintPreviewDialog& dialog)
{
    const QString name = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    for (const QToolBar* bar : dialog.findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (action->text() == name)
                return action;
    return nullptr;
}

// The progress window of long work: it appears once the work has taken
// longer than half a second, and while it is up the program's window takes
// no input but keeps painting.
class RealProgress final : public ProgressReport {
public:
    RealProgress(QWidget* parent, const CString& text, long long total) : m_dialog(parent), m_total(total)
    {
        m_dialog.setWindowTitle(QCoreApplication::applicationName());
        m_dialog.setLabelText(ToQString(text));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(500);
        m_dialog.setAutoReset(false);
        m_dialog.setRange(0, kSteps);
        m_dialog.setValue(0);
        m_sinceEvents.start();
    }

    bool Advance(long long done) override
    {
        const int step = m_total > 0 ? static_cast<int>(std::min(done, m_total) * kSteps / m_total) : kSteps;
        // The dialog looks at the clock, and once shown lets the window
        // repaint, only when its value changes; a step that takes long
        // gets the events all the same.
        if (step != m_dialog.value()) {
            m_dialog.setValue(step);
            m_sinceEvents.restart();
        } else if (m_dialog.isVisible() && m_sinceEvents.elapsed() >= 100) {
            QCoreApplication::processEvents();
            m_sinceEvents.restart();
        }
        return !m_dialog.wasCanceled();
    }

private:
    static constexpr int kSteps = 1000;
    QProgressDialog m_dialog;
    long long m_total;
    QElapsedTimer m_sinceEvents;
};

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
        NamedTypeIconProvider icons;
        QFileDialog dialog(request.parent);
        dialog.setIconProvider(&icons);
        dialog.setOption(QFileDialog::DontUseCustomDirectoryIcons);
        // A save dialog asks before a name that exists is taken.
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Any name, existing or not: the program decides what a name means.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const QStringList filters = NameFilters(request.filter);
        dialog.setNameFilters(filters);
        if (request.filterIndex >= 1 && request.filterIndex <= filters.size())
            dialog.selectNameFilter(filters[request.filterIndex - 1]);
        // A name typed without an extension gets the chosen type's.
        const auto setSuffix = [&dialog, &request, &filters] {
            const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter());
            const int type = chosen < 0 ? request.filterIndex : static_cast<int>(chosen) + 1;
            dialog.setDefaultSuffix(ToQString(ExtensionOfFileType(request, type)));
        };
        setSuffix();
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, setSuffix);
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
        if (const qsizetype chosen = filters.indexOf(dialog.selectedNameFilter()); chosen >= 0)
            request.filterIndex = static_cast<int>(chosen) + 1;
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

    int PrintDialog(QWidget* parent, QPrinter& printer, bool showDialog) override
    {
        if (!showDialog)
            return IDOK;
        QPrintDialog dialog(&printer, parent);
        // The rows to print are chosen in the list, not here.
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange
                          | QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
        return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    }

    bool PrintPreview(QWidget* parent, QPrinter& printer, const std::function<bool(QPrinter&)>& paint) override
    {
        QPrintPreviewDialog dialog(&printer, parent);
        // The preview's own print button would draw the pages straight into
        // whatever file its print dialog names, the record file included:
        // it closes the preview instead, and the program prints.
        bool printAsked = false;
        if (QAction* print = PreviewPrintAction(dialog)) {
            QObject::disconnect(print, SIGNAL(triggered(bool)), &dialog, nullptr);
            QObject::connect(print, &QAction::triggered, &dialog, [&dialog, &printAsked] {
                printAsked = true;
                dialog.accept();
            });
        }
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&dialog, &paint](QPrinter* target) {
            // Drawing cancelled by the operator ends the preview, once the
            // dialog's own loop runs.
            if (!paint(*target))
                QMetaObject::invokeMethod(&dialog, &QDialog::reject, Qt::QueuedConnection);
        });
        dialog.setWindowState(Qt::WindowMaximized);
        dialog.exec();
        return printAsked;
    }

    std::unique_ptr<ProgressReport> BeginProgress(QWidget* parent, const CString& text, long long total) override
    {
        return std::make_unique<RealProgress>(parent, text, total);
    }
};

RealHost g_realHost;
OperatorHost* g_host = &g_realHost;

// Long work nobody watches.
class UnwatchedProgress final : public ProgressReport {
public:
    bool Advance(long long) override { return true; }
};

} // namespace

int OperatorHost::PrintDialog(QWidget*, QPrinter&, bool) { return IDCANCEL; }

bool OperatorHost::PrintPreview(QWidget*, QPrinter&, const std::function<bool(QPrinter&)>&) { return false; }

std::unique_ptr<ProgressReport> OperatorHost::BeginProgress(QWidget*, const CString&, long long)
{
    return std::make_unique<UnwatchedProgress>();
}

CString ExtensionOfFileType(const FileDialogRequest& request, int index)
{
    const std::vector<std::pair<QString, QString>> types = FileTypes(request.filter);
    // Without a default extension a name is taken as typed.
    if (request.defaultExtension.IsEmpty() || index < 1 || static_cast<size_t>(index) > types.size())
        return request.defaultExtension;
    const QString first = types[static_cast<size_t>(index) - 1].second.section(u';', 0, 0).trimmed();
    const QString extension = first.startsWith(QStringLiteral("*.")) ? first.mid(2) : QString();
    if (extension.isEmpty() || extension.contains(u'*') || extension.contains(u'?'))
        return request.defaultExtension;
    return FromQString(extension);
}

OperatorHost& OperatorSeam::Host() { return *g_host; }

void OperatorSeam::Install(OperatorHost* host) { g_host = host ? host : &g_realHost; }
