/*
 * Gives long work a progress report from the installed seam host; SetPos passes each count on and
 * keeps returning FALSE once cancelled.
 */
#include "ProgressDialog.h"

#include "OperatorSeam.h"
#include "QtWindow.h"

#include <QWidget>

CProgressDialog::CProgressDialog(LPCTSTR text, long long total, CWnd* parent)
{
    // Without a parent, the main window parents the report.
    if (!parent)
        parent = AfxGetMainWnd();
    m_report = OperatorSeam::Host().BeginProgress(WidgetOf(parent), text, total);
}

CProgressDialog::~CProgressDialog() = default;

BOOL CProgressDialog::SetPos(long long done)
{
    if (!m_bCancelled && !m_report->Advance(done))
        m_bCancelled = true;
    return m_bCancelled ? FALSE : TRUE;
}
