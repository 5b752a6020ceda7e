#pragma once
// Menus loaded from the menu resources, shown as pop-ups at a point.

#include "Wnd.h"

#include <memory>
#include <span>
#include <vector>

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;

class CMenu {
public:
    CMenu() = default;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Loads menu resource `id`; its pop-ups are its sub-menus.
    BOOL LoadMenu(UINT id);
    // The pop-up at `position`, or nullptr. It belongs to this menu and goes
    // with it.
    CMenu* GetSubMenu(int position) const;
    // Shows a pop-up at the point (screen coordinates) until it closes. The
    // owner frame enables its items by its rules before it opens and
    // receives the chosen command.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const CRect* exclude = nullptr);
    BOOL DestroyMenu();

private:
    std::span<const MenuItemResource> m_items;      // a loaded menu's pop-ups, or a pop-up's items
    const MenuItemResource* m_pPopup = nullptr;     // a pop-up's own resource item
    mutable std::vector<std::unique_ptr<CMenu>> m_subMenus;
};

// The mouse pointer's position in screen coordinates.
BOOL GetCursorPos(CPoint* point);
