#pragma once
// The file dialog: the operator names a file, existing or not.

#include "Wnd.h"

inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;

// The part of the dialog's settings that the program reads and sets itself.
struct OPENFILENAME {
    // The file type of the filter shown, 1 for the first: the one shown
    // first when the dialog opens, the one chosen once it returns IDOK.
    DWORD nFilterIndex = 1;
};

class CFileDialog {
public:
    // `filter` is "description|pattern|...|" ending with an empty pair;
    // with a `defaultExtension` (without its dot), a name typed without an
    // extension gets the chosen file type's (the pattern "*.csv" gives
    // csv), or the default where the type names none. Any name is
    // accepted, and what a name means is the caller's to decide; a save
    // dialog (`openFileDialog` FALSE) asks the operator before a name that
    // exists is taken.
    CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);

    // Shows the dialog through the operator seam: IDOK when a name was
    // chosen, IDCANCEL otherwise.
    int DoModal();
    // The chosen name's full path in CP936. A character that CP936 cannot
    // hold is kept as the byte 0xFF, which no conversion accepts, so such a
    // path fails where it is first used instead of naming another file.
    CString GetPathName() const { return m_pathName; }
    // The chosen name's extension without its dot; empty when it has none.
    CString GetFileExt() const;

    OPENFILENAME m_ofn;

private:
    BOOL m_bOpenFileDialog;
    CString m_defaultExtension;
    CString m_fileName;
    CString m_filter;
    CWnd* m_pParent;
    CString m_pathName;
};
