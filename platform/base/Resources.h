#pragma once
// Resources as data: what a resource script holds, in the shapes platform/
// builds menus, shortcuts and dialogs from. res/ provides the one set of the
// program; the application installs it at start-up with AfxSetResources.

#include "WinDef.h"

#include <span>

// Menu item flags (as in a menu resource).
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_POPUP = 0x0010;

struct MenuItemResource {
    const char* text;                            // CP936; "\t" separates the shortcut column
    UINT id;                                      // command ID; 0 for a popup or separator
    UINT flags;                                   // MF_SEPARATOR, MF_POPUP
    std::span<const MenuItemResource> items;      // a popup's items
};

struct MenuResource {
    UINT id;
    std::span<const MenuItemResource> popups;
};

// Accelerator flags (as stored in an accelerator table).
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;
inline constexpr BYTE ACCEL_END = 0x80;           // marks the table's last entry

struct AccelEntry {
    BYTE flags;
    WORD key;                                     // virtual-key code ('A' is 0x41)
    WORD command;
};

struct AcceleratorResource {
    UINT id;
    std::span<const AccelEntry> entries;
};

// Window and control styles the templates use.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD DS_SETFONT = 0x00000040;
inline constexpr DWORD DS_MODALFRAME = 0x00000080;
inline constexpr DWORD DS_FIXEDSYS = 0x00000008;
inline constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;
inline constexpr DWORD ES_PASSWORD = 0x0020;           // shows a mark for each character typed
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_NOPREFIX = 0x0080;

enum class ControlKind { Edit, ComboBox, PushButton, CheckBox, Label, Icon };

inline constexpr int IDC_STATIC = -1;

struct DialogItemResource {
    ControlKind kind;
    int id;                                       // IDC_STATIC for labels and icons
    const char* text;                             // CP936; for an Icon, unused
    int x, y, cx, cy;                             // dialog units
    DWORD style;                                  // BS_DEFPUSHBUTTON, CBS_DROPDOWN, ES_PASSWORD, WS_TABSTOP ...
    std::span<const char* const> initialList;    // a combo box's initial entries, in order
    UINT iconId = 0;                              // for an Icon
};

struct DialogResource {
    UINT id;
    const char* caption;
    DWORD style;
    const char* fontName;
    int pointSize;
    int cx, cy;                                   // dialog units
    std::span<const DialogItemResource> items;    // template order, which is the tab order
};

struct StringResource {
    UINT id;
    const char* text;                             // CP936
};

// An icon as PNG images of several sizes.
struct IconImage {
    int size;
    std::span<const unsigned char> png;
};

struct IconResource {
    UINT id;
    std::span<const IconImage> images;
};

struct VersionResource {
    const char* fileVersion;                      // "1.0.0.1"
    const char* productVersion;
    const char* fileDescription;
    const char* companyName;
    const char* productName;
    const char* legalCopyright;
};

struct ResourceSet {
    std::span<const MenuResource> menus;
    std::span<const AcceleratorResource> accelerators;
    std::span<const DialogResource> dialogs;
    std::span<const StringResource> strings;
    std::span<const IconResource> icons;
    const VersionResource* version;
};

void AfxSetResources(const ResourceSet& resources);
const MenuResource* AfxFindMenu(UINT id);
const AcceleratorResource* AfxFindAccelerators(UINT id);
const DialogResource* AfxFindDialog(UINT id);
const IconResource* AfxFindIcon(UINT id);
// The string's text, or nullptr when the table has none with that ID.
const char* AfxFindString(UINT id);
