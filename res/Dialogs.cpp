// Dialog templates: the About box (100), the record dialog (310), the query
// dialog (312) and the connect dialog (314). Items are in template order,
// which is the tab order; positions and sizes are in dialog units.

#include "ResourceTables.h"
#include "resource.h"

namespace {

// Every dialog here uses this style: a pop-up with a caption, a system menu, a modal frame and the
// shell font.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT;
// The edit fields have a border and a tab stop, and they scroll sideways, so text longer than the
// field can still be typed.
constexpr DWORD kEditStyle = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
// The OK button of each dialog is the default push button, and its Cancel button is a plain one;
// both are tab stops.
constexpr DWORD kDefaultButton = BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;

// An edit starts with no text, uses the shared edit style and has no list items.
constexpr DialogItemResource Edit(int id, int x, int y, int cx, int cy)
{
    return {ControlKind::Edit, id, "", x, y, cx, cy, kEditStyle, {}};
}

// Every label gets IDC_STATIC, so no code can look up a label by its ID.
constexpr DialogItemResource Label(const char* text, int x, int y, int cx, int cy)
{
    return {ControlKind::Label, IDC_STATIC, text, x, y, cx, cy, SS_LEFT, {}};
}

// The identity documents the counter sees most; the field stays editable
// for any other.
constexpr const char* kDocTypes[] = {"身份证", "户口本", "军官证", "警官证", "护照", "驾驶证"};

// The columns a query can sort by.
constexpr const char* kSortColumns[] = {"ID", "名称", "地址", "电话", "证件号", "序号"};

// The record fields, shared by the record dialog and the query dialog.
constexpr DialogItemResource kNameEdit = Edit(IDC_NAME, 35, 11, 351, 14);
constexpr DialogItemResource kAddressEdit = Edit(IDC_ADDRESS, 35, 29, 351, 14);
// The phone and postcode fields share the row at y 47. The phone field ends at 35+157=192, and the
// postcode label starts at 216.
constexpr DialogItemResource kPhoneEdit = Edit(IDC_PHONE, 35, 47, 157, 14);
constexpr DialogItemResource kPostcodeEdit = Edit(IDC_POSTCODE, 241, 47, 145, 14);
// The height of 257 is the box with its list dropped down. The list's entries come from kDocTypes.
constexpr DialogItemResource kDocTypeCombo{ControlKind::ComboBox, IDC_DOC_TYPE, "", 50, 66, 117, 257,
                                           CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, kDocTypes};
constexpr DialogItemResource kDocNumberEdit = Edit(IDC_DOC_NUMBER, 241, 66, 145, 14);
constexpr DialogItemResource kRemarksEdit = Edit(IDC_REMARKS, 35, 86, 351, 14);

// Each label sits 3 units below the top of its field (14 against 11). This centres an 8-unit label
// beside a 14-unit edit.
constexpr DialogItemResource kNameLabel = Label("名称:", 10, 14, 20, 8);
constexpr DialogItemResource kAddressLabel = Label("地址:", 10, 32, 20, 8);
constexpr DialogItemResource kPhoneLabel = Label("电话:", 10, 50, 20, 8);
constexpr DialogItemResource kPostcodeLabel = Label("邮编:", 216, 50, 20, 8);
constexpr DialogItemResource kDocTypeLabel = Label("证件名称:", 10, 68, 36, 8);
constexpr DialogItemResource kDocNumberLabel = Label("证件号码:", 200, 68, 36, 8);
constexpr DialogItemResource kRemarksLabel = Label("备注:", 10, 89, 20, 8);

// The icon item's last value, IDR_MAINFRAME, picks icon 128, the program's own, from the icon
// table.
constexpr DialogItemResource kAboutItems[] = {
    {ControlKind::Icon, IDC_STATIC, "", 14, 14, 20, 20, SS_ICON, {}, IDR_MAINFRAME},
    {ControlKind::Label, IDC_STATIC, "Quorvantel，1.3 版", 42, 14, 114, 8, SS_LEFT | SS_NOPREFIX, {}},
    Label("出品：Quorvantel 开发组", 42, 26, 146, 8),
    Label("技术支持：信息中心", 30, 63, 90, 8),
    {ControlKind::PushButton, IDOK, "确定", 138, 102, 50, 14, kDefaultButton, {}},
};

// Labels take no tab stop, so the order here runs from the fields to OK and Cancel, and then to
// the sort-number field, which comes after the labels.
constexpr DialogItemResource kUserItems[] = {
    kNameEdit,
    kAddressEdit,
    kPhoneEdit,
    kPostcodeEdit,
    kDocTypeCombo,
    kDocNumberEdit,
    kRemarksEdit,
    {ControlKind::PushButton, IDOK, "确定", 251, 146, 50, 14, kDefaultButton, {}},
    {ControlKind::PushButton, IDCANCEL, "取消", 323, 146, 50, 14, kButton, {}},
    kNameLabel,
    kAddressLabel,
    kPhoneLabel,
    kPostcodeLabel,
    kDocTypeLabel,
    kDocNumberLabel,
    kRemarksLabel,
    Edit(IDC_SORT_NUMBER, 39, 113, 56, 14),
    Label("排序号:", 7, 116, 28, 8),
};

// The same fields sit at the same places as in the record dialog. The sort column is a drop-down
// list, so only one of kSortColumns can be picked, while the document type box accepts any text.
constexpr DialogItemResource kQueryItems[] = {
    kNameEdit,
    kAddressEdit,
    kPhoneEdit,
    kPostcodeEdit,
    kDocTypeCombo,
    kDocNumberEdit,
    kRemarksEdit,
    {ControlKind::ComboBox, IDC_SORT_COLUMN, "", 35, 118, 145, 254,
     CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kSortColumns},
    {ControlKind::CheckBox, IDC_REVERSE, "反序", 198, 121, 32, 10, BS_AUTOCHECKBOX | WS_TABSTOP, {}},
    {ControlKind::PushButton, IDOK, "确定", 282, 158, 50, 14, kDefaultButton, {}},
    {ControlKind::PushButton, IDCANCEL, "取消", 341, 158, 50, 14, kButton, {}},
    kNameLabel,
    kAddressLabel,
    kPhoneLabel,
    kPostcodeLabel,
    kDocTypeLabel,
    kDocNumberLabel,
    kRemarksLabel,
    Label("排序", 10, 121, 17, 8),
};

// Where the office's register is and who the counter is there: each label
// comes just before its field.
constexpr DialogItemResource kConnectItems[] = {
    Label("服务器:", 10, 14, 28, 8),
    Edit(IDC_SERVER_HOST, 42, 11, 184, 14),
    Label("数据库:", 10, 32, 28, 8),
    Edit(IDC_SERVER_DATABASE, 42, 29, 184, 14),
    Label("用户:", 10, 50, 28, 8),
    Edit(IDC_SERVER_USER, 42, 47, 184, 14),
    Label("密码:", 10, 68, 28, 8),
    {ControlKind::Edit, IDC_SERVER_PASSWORD, "", 42, 65, 184, 14, kEditStyle | ES_PASSWORD, {}},
    {ControlKind::PushButton, IDOK, "确定", 118, 90, 50, 14, kDefaultButton, {}},
    {ControlKind::PushButton, IDCANCEL, "取消", 176, 90, 50, 14, kButton, {}},
};

// The size after the font fits every item with room to spare: the record dialog's buttons end at
// 146+14=160 within 167, and the query dialog's at 158+14=172 within 179.
constexpr DialogResource kDialogs[] = {
    {IDD_ABOUTBOX, "关于 Quorvantel", kDialogStyle, "MS Shell Dlg", 9, 195, 123, kAboutItems},
    {IDD_USER, "用户信息", kDialogStyle, "MS Shell Dlg", 8, 398, 167, kUserItems},
    {IDD_QUERY, "查询", kDialogStyle, "MS Shell Dlg", 8, 398, 179, kQueryItems},
    {IDD_CONNECT, "连接服务器", kDialogStyle, "MS Shell Dlg", 8, 236, 112, kConnectItems},
};

} // namespace

// The span points into a constexpr array of static storage, so a caller may keep it for the whole
// run.
std::span<const DialogResource> DialogTable() { return kDialogs; }
