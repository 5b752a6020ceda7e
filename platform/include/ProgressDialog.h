#pragma once
// The progress window of long work (an export, a print): the operator sees
// how far it has come and can cancel it. It appears only when the work takes
// longer than about half a second, and goes when the object does.

#include "Wnd.h"

#include <memory>

class ProgressReport;

class CProgressDialog {
public:
    // Long work of `total` steps, described to the operator by `text`; the
    // parent defaults to the main window.
    CProgressDialog(LPCTSTR text, long long total, CWnd* parent = nullptr);
    ~CProgressDialog();
    CProgressDialog(const CProgressDialog&) = delete;
    CProgressDialog& operator=(const CProgressDialog&) = delete;

    // `done` steps are done; FALSE once the operator has cancelled, and from
    // then on.
    BOOL SetPos(long long done);

private:
    std::unique_ptr<ProgressReport> m_report;
    bool m_bCancelled = false;
};
