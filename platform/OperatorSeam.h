#pragma once
// The one seam for everything that waits for the operator: message boxes,
// file dialogs, modal dialogs and pop-up menus. The program installs the real
// host, which shows toolkit widgets; tests install a scripted host that plays
// the operator. Nothing else in the program shows a widget that waits.

#include "Afx.h"

#include <QString>

class QWidget;
class QDialog;
class QMenu;
class QPoint;
class CDialog;

// What a file dialog asks and what the operator chose.
struct FileDialogRequest {
    QWidget* parent = nullptr;
    CString defaultExtension;         // added to a typed name without extension; empty for none
    CString fileName;                 // initial name
    CString filter;                   // "description|pattern|...||" as the program gives it
    QString chosenPath;               // out: the full path the operator chose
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
};

namespace OperatorSeam {
// The host in use: the real one unless another was installed.
OperatorHost& Host();
// Installs `host` (not owned) in place of the current one; nullptr brings
// back the real host.
void Install(OperatorHost* host);
} // namespace OperatorSeam
