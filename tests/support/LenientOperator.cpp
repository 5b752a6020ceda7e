/*
 * Answers every prompt without checking it: messages are kept and accepted, file dialogs get the
 * fixed path, and pop-up menus close with no choice.
 */
#include "LenientOperator.h"

#include "QtText.h"

#include <QDialog>

int LenientOperator::MessageBox(QWidget*, const CString& text, const CString&, UINT type)
{
    messages.push_back(text);
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

int LenientOperator::FileDialog(FileDialogRequest& request)
{
    request.chosenPath = ToQString(path);
    return IDOK;
}

int LenientOperator::DoModal(CDialog& dialog, QDialog& widget)
{
    widget.show();
    DialogDriver driver(dialog, widget);
    // m_showings counts across the operator's whole life, so `play` can tell the first showing
    // from later ones.
    play(driver, m_showings++);
    if (widget.isVisible())
        dialog.EndDialog(IDCANCEL);
    return widget.result();
}

UINT LenientOperator::TrackPopupMenu(QMenu&, const QPoint&)
{
    return 0;
}
