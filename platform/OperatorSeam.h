#pragma once
// The one seam for everything that waits for the operator: message boxes,
// file dialogs, modal dialogs, pop-up menus, the print dialog and preview,
// and the progress of long work. The program installs the real host, which
// shows toolkit widgets; tests install a scripted host that plays the
// operator. Nothing else in the program shows a widget that waits.

#include "Afx.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;
class QDialog;
class QMenu;
class QPoint;
class QPrinter;
class CDialog;

// What a file dialog asks and what the operator chose.
struct FileDialogRequest {
    QWidget* parent = nullptr;
    bool save = false;                // a save dialog: the name is for a file to be written
    CString defaultExtension;         // added to a typed name without extension; empty for none
    CString fileName;                 // initial name
    CString filter;                   // "description|pattern|...||" as the program gives it
    int filterIndex = 1;              // in: the file type shown first, 1 for the first; out: the type chosen
    QString chosenPath;               // out: the full path the operator chose
};

// The extension (without its dot) that a file dialog adds to a name typed
// without one while the file type `index` (1 for the first) of the
// request's filter is chosen: none when the request has no default
// extension; otherwise the type's own, from its first pattern ("*.xlsx"
// gives xlsx), or the default extension where the type names none ("*.*").
CString ExtensionOfFileType(const FileDialogRequest& request, int index);

// The operator's side of long work while it runs.
class ProgressReport {
public:
    virtual ~ProgressReport() = default;
    // `done` of the total steps are done; false once the operator has
    // cancelled.
    virtual bool Advance(long long done) = 0;
};

class OperatorHost {
public:
    virtual ~OperatorHost() = default;
    // Returns IDOK, IDYES, IDNO or IDCANCEL.
    virtual int MessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type) = 0;
    // Returns IDOK with request.chosenPath set, or IDCANCEL.
    virtual int FileDialog(FileDialogRequest& request) = 0;
    // Shows the dialog's widget modally (its controls are built and filled)
    // until the dialog ends itself; returns the dialog's result.
    virtual int DoModal(CDialog& dialog, QDialog& widget) = 0;
    // Shows the menu at the point (screen coordinates) until it closes;
    // returns the chosen command's ID, or 0 when none was chosen.
    virtual UINT TrackPopupMenu(QMenu& menu, const QPoint& at) = 0;

    // A host that plays no printing and no long work (one of a test's or a
    // measurement's own)
    // may leave the following: printing is then cancelled, no preview shows
    // and long work runs to its end.

    // Lets the operator choose the printer and its settings for `printer`,
    // which comes set up with the program's defaults. Without `showDialog`
    // (printing from the command line) the printer stays as set up. Returns
    // IDOK to print, IDCANCEL.
    virtual int PrintDialog(QWidget* parent, QPrinter& printer, bool showDialog);
    // Shows the pages that `paint` draws on `printer` until the operator
    // closes the preview; `paint` runs again whenever the operator changes
    // the page setup there, and returns false when the operator cancelled
    // its drawing, which ends the preview. The preview prints nothing
    // itself: true when the operator closed it asking to print, which the
    // program then does as its own Print does.
    virtual bool PrintPreview(QWidget* parent, QPrinter& printer, const std::function<bool(QPrinter&)>& paint);
    // Long work of `total` steps that the operator watches and may cancel.
    // The real host shows it only once the work has taken longer than about
    // half a second.
    virtual std::unique_ptr<ProgressReport> BeginProgress(QWidget* parent, const CString& text, long long total);
};

namespace OperatorSeam {
// The host in use: the real one unless another was installed.
OperatorHost& Host();
// Installs `host` (not owned) in place of the current one; nullptr brings
// back the real host.
void Install(OperatorHost* host);
} // namespace OperatorSeam
