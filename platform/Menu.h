#pragma once
// Menus loaded from the menu resources, shown as pop-ups at a point.

#include "Wnd.h"

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;

// A loaded menu stands for its resource: the handle is the resource item.
using HMENU = const MenuItemResource*;

class CMenu {
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // Loads menu resource `id`; its pop-ups are its sub-menus.
    BOOL LoadMenu(UINT id);
    // The pop-up at `position`, or nullptr.
    CMenu* GetSubMenu(int position) const;
    static CMenu* FromHandle(HMENU menu);
    // Shows the menu at the point (screen coordinates) until it closes. The
    // owner frame enables its items by its rules before it opens and
    // receives the chosen command.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const CRect* exclude = nullptr);
    BOOL DestroyMenu();

private:
    HMENU m_hMenu = nullptr;
    const MenuResource* m_pResource = nullptr;
};

// The mouse pointer's position in screen coordinates.
BOOL GetCursorPos(CPoint* point);
