#include "Menu.h"

#include "FrameWnd.h"
#include "OperatorSeam.h"
#include "QtResources.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>
#include <list>
#include <memory>

namespace {

// The menu resource as a whole is a popup whose items are its pop-ups, made
// once per resource, so that its handles stay the same from one loading to
// the next; wrappers handed out by FromHandle live as long as the program,
// one per handle, as temporary objects of the class library do.
std::list<MenuItemResource> g_menuBars;
std::list<std::unique_ptr<CMenu>> g_wrappers;

} // namespace

BOOL CMenu::LoadMenu(UINT id)
{
    DestroyMenu();
    const MenuResource* resource = AfxFindMenu(id);
    if (!resource)
        return FALSE;
    auto bar = std::find_if(g_menuBars.begin(), g_menuBars.end(),
                            [resource](const MenuItemResource& made) { return made.items.data() == resource->popups.data(); });
    if (bar == g_menuBars.end())
        bar = g_menuBars.insert(g_menuBars.end(), MenuItemResource{"", 0, MF_POPUP, resource->popups});
    m_pResource = resource;
    m_hMenu = &*bar;
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int position) const
{
    if (!m_hMenu || position < 0 || static_cast<size_t>(position) >= m_hMenu->items.size())
        return nullptr;
    const MenuItemResource& item = m_hMenu->items[static_cast<size_t>(position)];
    return (item.flags & MF_POPUP) ? FromHandle(&item) : nullptr;
}

CMenu* CMenu::FromHandle(HMENU menu)
{
    for (const auto& wrapper : g_wrappers)
        if (wrapper->m_hMenu == menu)
            return wrapper.get();
    g_wrappers.push_back(std::make_unique<CMenu>());
    g_wrappers.back()->m_hMenu = menu;
    return g_wrappers.back().get();
}

BOOL CMenu::TrackPopupMenu(UINT, int x, int y, CWnd* owner, const CRect*)
{
    if (!m_hMenu)
        return FALSE;
    auto* frame = dynamic_cast<CFrameWnd*>(owner);
    std::unique_ptr<QMenu> menu(BuildPopupMenu(*m_hMenu, frame, owner ? owner->GetSafeHwnd() : nullptr));
    const UINT command = OperatorSeam::Host().TrackPopupMenu(*menu, QPoint(x, y));
    menu.reset();
    if (command != 0 && frame)
        frame->OnCommand(command);
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    if (!m_pResource)
        return FALSE;
    m_hMenu = nullptr;
    m_pResource = nullptr;
    return TRUE;
}

BOOL GetCursorPos(CPoint* point)
{
    const QPoint at = QCursor::pos();
    *point = CPoint{at.x(), at.y()};
    return TRUE;
}
