/*
 * Wraps the host's file dialog. The constructor keeps the options, and DoModal hands them to
 * OperatorSeam's host as one request, with the parent falling back to the main window. On IDOK the
 * chosen path and filter index are kept. GetFileExt reads the extension from that kept path.
 */
#include "FileDialog.h"

#include "OperatorSeam.h"
#include "QtText.h"
#include "QtWindow.h"

#include <QWidget>

// The two DWORD arguments and the final BOOL are not used.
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
    request.filterIndex = static_cast<int>(m_ofn.nFilterIndex);
    const int result = OperatorSeam::Host().FileDialog(request);
    // On any other result the previous path and filter index are left as they were.
    if (result == IDOK) {
        m_pathName = PathFromQString(request.chosenPath);
        m_ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
    }
    return result;
}

CString CFileDialog::GetFileExt() const
{
    const std::string& path = m_pathName.Str();
    // "/a/b.c/file" has its last dot inside a folder name, so the extension is empty.
    // "/a/x.tar.gz" gives "gz".
    const size_t dot = path.rfind('.');
    // A dot in a folder's name is no extension of the file's.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return CString();
    return CString(path.substr(dot + 1));
}
