#include "TevListCtrl.h"

#include "Menu.h"
#include "resource.h"

void CTevListCtrl::OnRButtonDown(UINT, CPoint)
{
    // The press is not passed on: the selection, the focus row and the
    // keyboard focus stay as they were, and the chosen command works on the
    // rows selected before.
    CPoint point;
    GetCursorPos(&point);
    CMenu menu;
    if (menu.LoadMenu(IDR_MAINFRAME)) {
        if (CMenu* popup = menu.GetSubMenu(1))
            popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, AfxGetMainWnd());
    }
    menu.DestroyMenu();
}
