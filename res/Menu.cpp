// Menu 128, the main menu, and accelerator table 128, its shortcuts. The
// list's pop-up menu is the Edit popup of the same menu.

#include "ResourceTables.h"
#include "resource.h"

namespace {

// A separator has no text, no command and no sub-items.
constexpr MenuItemResource kSeparator{"", 0, MF_SEPARATOR, {}};

// The text after the tab only shows the shortcut; the key itself comes from kMainAccelerators, so
// the two must be changed together. The letter after & is the item's mnemonic.
constexpr MenuItemResource kFileItems[] = {
    {"新建(&N)\tCtrl+N", ID_FILE_NEW, 0, {}},
    {"打开(&O)...\tCtrl+O", ID_FILE_OPEN, 0, {}},
    {"连接服务器(&S)...", ID_FILE_CONNECT, 0, {}},
    kSeparator,
    {"另存为记录文件(&A)...", ID_FILE_SAVE_AS_RECORD_FILE, 0, {}},
    {"上传到服务器(&U)...", ID_FILE_UPLOAD, 0, {}},
    kSeparator,
    {"导入(&I)...", ID_FILE_IMPORT, 0, {}},
    {"导出(&E)...", ID_FILE_EXPORT, 0, {}},
    {"打印(&P)...\tCtrl+P", ID_FILE_PRINT, 0, {}},
    {"打印预览(&V)...", ID_FILE_PRINT_PREVIEW, 0, {}},
    kSeparator,
    {"退出(&X)", ID_APP_EXIT, 0, {}},
};

// This pop-up's place in kMainPopups is its position for GetSubMenu, so reordering the pop-ups
// moves it.
constexpr MenuItemResource kEditItems[] = {
    {"新增(&A)\tCtrl+A", ID_RECORD_ADD, 0, {}},
    {"修改(&E)\tCtrl+E", ID_RECORD_MODIFY, 0, {}},
    {"删除(&D)\tCtrl+D", ID_RECORD_DELETE, 0, {}},
    kSeparator,
    {"查询(&Q)\tCtrl+Q", ID_RECORD_QUERY, 0, {}},
};

constexpr MenuItemResource kViewItems[] = {
    {"状态栏(&S)", ID_VIEW_STATUS_BAR, 0, {}},
};

constexpr MenuItemResource kHelpItems[] = {
    {"关于 Quorvantel(&A)...", ID_APP_ABOUT, 0, {}},
};

// A pop-up entry has no command of its own; MF_POPUP makes its span the items of the sub-menu.
constexpr MenuItemResource kMainPopups[] = {
    {"文件(&F)", 0, MF_POPUP, kFileItems},
    {"编辑(&E)", 0, MF_POPUP, kEditItems},
    {"视图(&V)", 0, MF_POPUP, kViewItems},
    {"帮助(&H)", 0, MF_POPUP, kHelpItems},
};

constexpr MenuResource kMenus[] = {
    {IDR_MAINFRAME, kMainPopups},
};

// Every shortcut is Ctrl with a letter key; the last entry carries the
// table's end mark.
constexpr BYTE kCtrlKey = FVIRTKEY | FNOINVERT | FCONTROL;

// Ctrl+A here adds a record; it is not select-all. A shortcut added after Ctrl+Q needs the end
// mark moved onto it.
constexpr AccelEntry kMainAccelerators[] = {
    {kCtrlKey, 'N', ID_FILE_NEW},
    {kCtrlKey, 'O', ID_FILE_OPEN},
    {kCtrlKey, 'P', ID_FILE_PRINT},
    {kCtrlKey, 'A', ID_RECORD_ADD},
    {kCtrlKey, 'E', ID_RECORD_MODIFY},
    {kCtrlKey, 'D', ID_RECORD_DELETE},
    {kCtrlKey | ACCEL_END, 'Q', ID_RECORD_QUERY},
};

constexpr AcceleratorResource kAccelerators[] = {
    {IDR_MAINFRAME, kMainAccelerators},
};

} // namespace

std::span<const MenuResource> MenuTable() { return kMenus; }
// Both tables are static constexpr arrays, so their spans stay valid for the whole run.
std::span<const AcceleratorResource> AcceleratorTable() { return kAccelerators; }
