#include "FileDialog.h"

#include "OperatorSeam.h"
#include "QtText.h"

#include <QWidget>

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

} // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension, LPCTSTR fileName, DWORD, LPCTSTR filter,
                         CWnd* parent, DWORD, BOOL)
    : m_bOpenFileDialog(openFileDialog),
      m_defaultExtension(defaultExtension),
      m_fileName(fileName),
      m_filter(filter),
      m_pParent(parent)
{
}

int CFileDialog::DoModal()
{
    FileDialogRequest request;
    CWnd* parent = m_pParent ? m_pParent : AfxGetMainWnd();
    request.parent = parent ? parent->GetSafeHwnd() : nullptr;
    request.open = m_bOpenFileDialog != FALSE;
    request.defaultExtension = m_defaultExtension;
    request.fileName = m_fileName;
    request.filter = m_filter;
    request.nameFilters = NameFilters(m_filter);
    const int result = OperatorSeam::Host().FileDialog(request);
    if (result == IDOK)
        m_pathName = PathFromQString(request.chosenPath);
    return result;
}
