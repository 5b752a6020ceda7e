/*
 * Gives an MFC-style menu API on top of Qt. Loading copies a menu resource's popup items, and
 * GetSubMenu wraps one popup item in a child CMenu that is created on first use and cached.
 * TrackPopupMenu builds a QMenu from that popup, runs it through the host, and forwards any chosen
 * command to the owning frame.
 */
#include "Menu.h"

#include "FrameMenus.h"
#include "FrameWnd.h"
#include "OperatorSeam.h"
#include "QtResources.h"

#include <QCursor>
#include <QMenu>

BOOL CMenu::LoadMenu(UINT id)
{
    // Clearing first drops cached submenus, whose popup pointers point into the old item list.
    DestroyMenu();
    const MenuResource* resource = AfxFindMenu(id);
    if (!resource)
        return FALSE;
    m_items = resource->popups;
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    if (position < 0 || static_cast<size_t>(position) >= m_items.size())
        return nullptr;
    const MenuItemResource& item = m_items[static_cast<size_t>(position)];
    if (!(item.flags & MF_POPUP))
        return nullptr;
    // Cache is keyed by the item's address, so repeated calls for one position return the same
    // child.
    for (const auto& subMenu : m_subMenus)
        if (subMenu->m_pPopup == &item)
            return subMenu.get();
    auto& subMenu = m_subMenus.emplace_back(std::make_unique<CMenu>());
    subMenu->m_items = item.items;
    subMenu->m_pPopup = &item;
    return subMenu.get();
}

BOOL CMenu::TrackPopupMenu(UINT, int x, int y, CWnd* owner, const CRect*)
{
    // Only a child from GetSubMenu has a popup; a menu filled directly by LoadMenu cannot be
    // tracked.
    if (!m_pPopup)
        return FALSE;
    auto* frame = dynamic_cast<CFrameWnd*>(owner);
    // A menu of its own, with no parent widget: the accessibility tree then
    // has it under the application while it is open, where a screen reader
    // looks for a window.
    std::unique_ptr<QMenu> menu(BuildPopupMenu(*m_pPopup, nullptr));
    if (frame)
        ConnectCommandUI(*menu, *frame);
    const UINT command = OperatorSeam::Host().TrackPopupMenu(*menu, QPoint(x, y));
    // The QMenu is destroyed before the command is dispatched, so the handler runs with no popup
    // open.
    menu.reset();
    // Zero means the menu was dismissed without a choice.
    if (command != 0 && frame)
        frame->OnCommand(command);
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    // Returns FALSE when nothing is loaded.
    if (m_items.empty() && !m_pPopup)
        return FALSE;
    m_items = {};
    m_pPopup = nullptr;
    m_subMenus.clear();
    return TRUE;
}

BOOL GetCursorPos(CPoint* point)
{
    const QPoint at = QCursor::pos();
    *point = CPoint{at.x(), at.y()};
    return TRUE;
}
