#pragma once
// The operator played without a script, beside the strict ScriptedOperator:
// for sweeps that run one command many times while the outcome of each run
// varies. It fills each modal dialog as the test says, answers Yes to every
// question and OK to every message, chooses the path it was given in every
// file dialog, and keeps what the messages said. Nothing it is shown fails a
// test by itself; the test looks at the messages afterwards.

#include "ScriptedOperator.h"

class LenientOperator final : public OperatorHost {
public:
    std::vector<CString> messages;  // every message text shown, in order
    CString path;                   // the answer to every file dialog, CP936
    // Plays one showing of a modal dialog; `showing` counts from 0. A dialog
    // still open afterwards is cancelled.
    std::function<void(DialogDriver&, int showing)> play;

    int MessageBox(QWidget* parent, const CString& text, const CString& caption, UINT type) override;
    int FileDialog(FileDialogRequest& request) override;
    int DoModal(CDialog& dialog, QDialog& widget) override;
    UINT TrackPopupMenu(QMenu& menu, const QPoint& at) override;

private:
    int m_showings = 0;
};
