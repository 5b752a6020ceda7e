#include "FileDialog.h"

#include "OperatorSeam.h"
#include "QtText.h"
#include "QtWindow.h"

#include <QWidget>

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
    request.parent = WidgetOf(parent);
    request.save = !m_bOpenFileDialog;
    request.defaultExtension = m_defaultExtension;
    request.fileName = m_fileName;
    request.filter = m_filter;
    const int result = OperatorSeam::Host().FileDialog(request);
    if (result == IDOK)
        m_pathName = PathFromQString(request.chosenPath);
    return result;
}
