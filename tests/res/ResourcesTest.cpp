#include "QuorvantelResources.h"
#include "resource.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The class library's IDs of the print commands, and of the status bar,
// which the framework's handlers rely on.
static_assert(ID_FILE_PRINT_SETUP == 57606 && ID_FILE_PRINT == 57607 && ID_FILE_PRINT_DIRECT == 57608
              && ID_FILE_PRINT_PREVIEW == 57609);
static_assert(AFX_IDW_STATUS_BAR == 59393 && AFX_IDW_STATUS_BAR == ID_VIEW_STATUS_BAR);
static_assert(ID_SEPARATOR == 0 && IDR_QuorvantelTYPE == 130);

class ResourcesTest : public testing::Test {
protected:
    void SetUp() override { AfxSetResources(QuorvantelResources()); }
};

std::string Text(UINT id)
{
    const char* text = AfxFindString(id);
    return text ? text : "<missing>";
}

template <typename T>
void ExpectUniqueIds(std::span<const T> table, const char* what)
{
    std::set<UINT> seen;
    for (const T& entry : table)
        EXPECT_TRUE(seen.insert(static_cast<UINT>(entry.id)).second) << what << " " << entry.id << " twice";
}

TEST_F(ResourcesTest, EachTableHasEachIdOnce)
{
    const ResourceSet& set = QuorvantelResources();
    ExpectUniqueIds(set.menus, "menu");
    ExpectUniqueIds(set.accelerators, "accelerator table");
    ExpectUniqueIds(set.dialogs, "dialog");
    ExpectUniqueIds(set.strings, "string");
    ExpectUniqueIds(set.icons, "icon");
}

// One line per menu item; an empty text stands for a separator.
using MenuLine = std::tuple<std::string, std::string, UINT>;

TEST_F(ResourcesTest, MainMenuHasFourPopupsWithTheirCommands)
{
    const std::vector<MenuLine> expected = {
        {"文件(&F)", "新建(&N)\tCtrl+N", 57600},
        {"文件(&F)", "打开(&O)...\tCtrl+O", 57601},
        {"文件(&F)", "", 0},
        {"文件(&F)", "导出(&E)...", 32777},
        {"文件(&F)", "打印(&P)...\tCtrl+P", 57607},
        {"文件(&F)", "打印预览(&V)...", 57609},
        {"文件(&F)", "", 0},
        {"文件(&F)", "退出(&X)", 57665},
        {"编辑(&E)", "新增(&A)\tCtrl+A", 32771},
        {"编辑(&E)", "修改(&E)\tCtrl+E", 32772},
        {"编辑(&E)", "删除(&D)\tCtrl+D", 32773},
        {"编辑(&E)", "", 0},
        {"编辑(&E)", "查询(&Q)\tCtrl+Q", 32776},
        {"视图(&V)", "状态栏(&S)", 59393},
        {"帮助(&H)", "关于 Quorvantel(&A)...", 57664},
    };
    const MenuResource* menu = AfxFindMenu(128);
    ASSERT_NE(menu, nullptr);
    std::vector<MenuLine> actual;
    for (const MenuItemResource& popup : menu->popups) {
        EXPECT_EQ(popup.flags, MF_POPUP) << popup.text;
        EXPECT_EQ(popup.id, 0u) << popup.text;
        for (const MenuItemResource& item : popup.items) {
            const bool separator = item.flags == MF_SEPARATOR;
            EXPECT_TRUE(separator || item.flags == 0) << item.text;
            EXPECT_TRUE(item.items.empty()) << item.text;
            actual.emplace_back(popup.text, separator ? "" : item.text, item.id);
        }
    }
    EXPECT_EQ(actual, expected);
}

TEST_F(ResourcesTest, AcceleratorsAreCtrlKeysMatchingTheMenu)
{
    struct Key {
        BYTE flags;
        WORD key;
        WORD command;
    };
    const Key expected[] = {
        {0x0B, 0x4E, 57600}, {0x0B, 0x4F, 57601}, {0x0B, 0x50, 57607}, {0x0B, 0x41, 32771},
        {0x0B, 0x45, 32772}, {0x0B, 0x44, 32773}, {0x8B, 0x51, 32776},
    };
    const AcceleratorResource* table = AfxFindAccelerators(128);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->entries.size(), std::size(expected));
    const MenuResource* menu = AfxFindMenu(128);
    ASSERT_NE(menu, nullptr);
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const AccelEntry& entry = table->entries[i];
        EXPECT_EQ(entry.flags, expected[i].flags) << "entry " << i;
        EXPECT_EQ(entry.key, expected[i].key) << "entry " << i;
        EXPECT_EQ(entry.command, expected[i].command) << "entry " << i;

        // The menu's shortcut column names the same key.
        std::string shown;
        for (const MenuItemResource& popup : menu->popups)
            for (const MenuItemResource& item : popup.items)
                if (item.id == entry.command)
                    shown = item.text;
        const std::string column = std::string("\tCtrl+") + static_cast<char>(entry.key);
        EXPECT_TRUE(shown.ends_with(column)) << "command " << entry.command;
    }
}

TEST_F(ResourcesTest, StringsReadAsTheProgramShowsThem)
{
    const std::pair<UINT, const char*> expected[] = {
        {57344, "Quorvantel"},
        {57345, "就绪"},
        {100, "OLE 初始化失败。请确保 OLE 库是正确的版本。"},
        {104, "Windows 套接字初始化失败。"},
        {59139, "SCRL"},
        {61443, "无标题"},
        {61700, "创建空文档失败。"},
        {61707, "系统注册表项已移除，INI 文件(若有)已删除。"},
        {57600, "创建新文档\n新建"},
        {57601, "打开现有文档\n打开"},
        {32777, "将列出的记录导出为逗号分隔文件\n导出"},
        {57607, "打印列出的记录\n打印"},
        {57609, "显示列出的记录打印出来的样子\n打印预览"},
        {57665, "退出应用程序；提示保存文档\n退出"},
        {59393, "显示或隐藏状态栏\n切换状态栏"},
        {57664, "显示程序信息、版本号和版权信息\n关于"},
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ(Text(id), text) << "string " << id;

    // The record commands have no prompt, so the pane stays empty over them.
    for (UINT id : {32771u, 32772u, 32773u, 32776u})
        EXPECT_EQ(AfxFindString(id), nullptr) << "string " << id;

    // The lock-key panes: fixed texts on one line.
    for (UINT id : {59137u, 59138u}) {
        const std::string text = Text(id);
        EXPECT_FALSE(text.empty()) << "string " << id;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "string " << id;
    }
}

TEST_F(ResourcesTest, DocumentStringHasItsSevenFields)
{
    const std::string text = Text(128);
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        fields.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const std::vector<std::string> expected = {
        "自助供水受理", "", "Quorvantel", "Quorvantel Files (*.qv)", ".qv",
        "Quorvantel.Document", "Quorvantel.Document",
    };
    EXPECT_EQ(fields, expected);
}

struct Item {
    ControlKind kind;
    int id;
    std::string text;
    int x, y, cx, cy;
    DWORD style;

    bool operator==(const Item&) const = default;
};

void PrintTo(const Item& item, std::ostream* out)
{
    *out << "{id " << item.id << ", \"" << item.text << "\", " << item.x << ", " << item.y << ", "
         << item.cx << ", " << item.cy << ", style 0x" << std::hex << item.style << std::dec << "}";
}

std::vector<Item> ItemsOf(const DialogResource& dialog)
{
    std::vector<Item> items;
    for (const DialogItemResource& item : dialog.items)
        items.push_back({item.kind, item.id, item.text, item.x, item.y, item.cx, item.cy, item.style});
    return items;
}

std::vector<std::string> ListOf(const DialogResource& dialog, int id)
{
    for (const DialogItemResource& item : dialog.items)
        if (item.id == id)
            return {item.initialList.begin(), item.initialList.end()};
    return {};
}

constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD kDefButton = BS_DEFPUSHBUTTON | WS_TABSTOP;
constexpr DWORD kButton = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kDropDown = CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP;
constexpr ControlKind E = ControlKind::Edit, L = ControlKind::Label, B = ControlKind::PushButton;

// The fields the record dialog and the query dialog share, in their order.
const std::vector<Item> kRecordFields = {
    {E, 1000, "", 35, 11, 351, 14, kEdit},
    {E, 1001, "", 35, 29, 351, 14, kEdit},
    {E, 1002, "", 35, 47, 157, 14, kEdit},
    {E, 1003, "", 241, 47, 145, 14, kEdit},
    {ControlKind::ComboBox, 1004, "", 50, 66, 117, 257, kDropDown},
    {E, 1005, "", 241, 66, 145, 14, kEdit},
    {E, 1006, "", 35, 86, 351, 14, kEdit},
};

const std::vector<Item> kRecordLabels = {
    {L, -1, "名称:", 10, 14, 20, 8, SS_LEFT},
    {L, -1, "地址:", 10, 32, 20, 8, SS_LEFT},
    {L, -1, "电话:", 10, 50, 20, 8, SS_LEFT},
    {L, -1, "邮编:", 216, 50, 20, 8, SS_LEFT},
    {L, -1, "证件名称:", 10, 68, 36, 8, SS_LEFT},
    {L, -1, "证件号码:", 200, 68, 36, 8, SS_LEFT},
    {L, -1, "备注:", 10, 89, 20, 8, SS_LEFT},
};

std::vector<Item> Join(std::initializer_list<std::vector<Item>> parts)
{
    std::vector<Item> all;
    for (const std::vector<Item>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const std::vector<std::string> kDocTypes = {"身份证", "户口本", "军官证", "警官证", "护照", "驾驶证"};

struct Template {
    std::string caption;
    int pointSize, cx, cy;
};

void ExpectTemplate(const DialogResource& dialog, const Template& expected)
{
    EXPECT_EQ(dialog.caption, expected.caption);
    EXPECT_STREQ(dialog.fontName, "MS Shell Dlg");
    EXPECT_EQ(dialog.pointSize, expected.pointSize);
    EXPECT_EQ(dialog.cx, expected.cx);
    EXPECT_EQ(dialog.cy, expected.cy);
    EXPECT_EQ(dialog.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT);
}

TEST_F(ResourcesTest, RecordDialogTemplate)
{
    const DialogResource* dialog = AfxFindDialog(310);
    ASSERT_NE(dialog, nullptr);
    ExpectTemplate(*dialog, {"用户信息", 8, 398, 167});
    EXPECT_EQ(ItemsOf(*dialog), Join({kRecordFields,
                                      {{B, 1, "确定", 251, 146, 50, 14, kDefButton},
                                       {B, 2, "取消", 323, 146, 50, 14, kButton}},
                                      kRecordLabels,
                                      {{E, 1009, "", 39, 113, 56, 14, kEdit},
                                       {L, -1, "排序号:", 7, 116, 28, 8, SS_LEFT}}}));
    EXPECT_EQ(ListOf(*dialog, 1004), kDocTypes);
}

TEST_F(ResourcesTest, QueryDialogTemplate)
{
    const DialogResource* dialog = AfxFindDialog(312);
    ASSERT_NE(dialog, nullptr);
    ExpectTemplate(*dialog, {"查询", 8, 398, 179});
    EXPECT_EQ(ItemsOf(*dialog),
              Join({kRecordFields,
                    {{ControlKind::ComboBox, 1007, "", 35, 118, 145, 254, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
                     {ControlKind::CheckBox, 1008, "反序", 198, 121, 32, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
                     {B, 1, "确定", 282, 158, 50, 14, kDefButton},
                     {B, 2, "取消", 341, 158, 50, 14, kButton}},
                    kRecordLabels,
                    {{L, -1, "排序", 10, 121, 17, 8, SS_LEFT}}}));
    EXPECT_EQ(ListOf(*dialog, 1004), kDocTypes);
    EXPECT_EQ(ListOf(*dialog, 1007), (std::vector<std::string>{"ID", "名称", "地址", "电话", "证件号", "序号"}));
}

TEST_F(ResourcesTest, AboutBoxTemplate)
{
    const DialogResource* dialog = AfxFindDialog(100);
    ASSERT_NE(dialog, nullptr);
    ExpectTemplate(*dialog, {"关于 Quorvantel", 9, 195, 123});
    const std::vector<Item> items = ItemsOf(*dialog);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], (Item{ControlKind::Icon, -1, "", 14, 14, 20, 20, SS_ICON}));
    EXPECT_EQ(dialog->items[0].iconId, 128u);
    EXPECT_EQ(items[1], (Item{L, -1, "Quorvantel，1.3 版", 42, 14, 114, 8, SS_LEFT | SS_NOPREFIX}));
    // The publisher and contact lines are ours to choose: one line each.
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(items[i].kind, L);
        EXPECT_EQ(items[i].id, -1);
        EXPECT_FALSE(items[i].text.empty());
        EXPECT_EQ(items[i].text.find('\n'), std::string::npos);
    }
    EXPECT_EQ(std::tie(items[2].x, items[2].y, items[2].cx, items[2].cy), std::make_tuple(42, 26, 146, 8));
    EXPECT_EQ(std::tie(items[3].x, items[3].y, items[3].cx, items[3].cy), std::make_tuple(30, 63, 90, 8));
    EXPECT_EQ(items[4], (Item{B, 1, "确定", 138, 102, 50, 14, kDefButton}));
}

// A character cell of the dialog font is four dialog units wide, and a
// Chinese character takes two cells as it takes two bytes; a check box's
// own box takes about three cells more.
TEST_F(ResourcesTest, EveryStaticTextFitsItsWidth)
{
    for (const DialogResource& dialog : QuorvantelResources().dialogs)
        for (const DialogItemResource& item : dialog.items) {
            const int cells = static_cast<int>(std::strlen(item.text));
            if (item.kind == ControlKind::Label) {
                EXPECT_LE(cells * 4, item.cx) << dialog.id << ": " << item.text;
            } else if (item.kind == ControlKind::CheckBox) {
                EXPECT_LE((cells + 3) * 4, item.cx) << dialog.id << ": " << item.text;
            }
        }
}

std::uint32_t ReadBigEndian(const unsigned char* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint32_t Crc32(const unsigned char* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// Walks the PNG's chunks: signature, a square 8-bit RGBA header of the
// given size, image data, every checksum right, nothing after the end.
void ExpectPng(std::span<const unsigned char> png, int size)
{
    static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(png.size(), sizeof kSignature);
    ASSERT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), png.begin()));
    std::vector<std::string> kinds;
    std::size_t at = sizeof kSignature;
    while (at + 12 <= png.size()) {
        const std::uint32_t length = ReadBigEndian(&png[at]);
        ASSERT_LE(at + 12 + length, png.size());
        const unsigned char* kind = &png[at + 4];
        const unsigned char* data = kind + 4;
        EXPECT_EQ(ReadBigEndian(data + length), Crc32(kind, 4 + length));
        kinds.emplace_back(reinterpret_cast<const char*>(kind), 4);
        if (kinds.size() == 1) {
            ASSERT_EQ(kinds[0], "IHDR");
            ASSERT_EQ(length, 13u);
            EXPECT_EQ(ReadBigEndian(data), std::uint32_t(size));
            EXPECT_EQ(ReadBigEndian(data + 4), std::uint32_t(size));
            EXPECT_EQ(data[8], 8);   // bits per channel
            EXPECT_EQ(data[9], 6);   // red, green, blue, alpha
        }
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "IDAT"), kinds.end());
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), "IEND");
}

TEST_F(ResourcesTest, IconsAreValidPngsAtEachSize)
{
    for (UINT id : {128u, 130u}) {
        const IconResource* icon = AfxFindIcon(id);
        ASSERT_NE(icon, nullptr) << "icon " << id;
        std::vector<int> sizes;
        for (const IconImage& image : icon->images) {
            SCOPED_TRACE("icon " + std::to_string(id) + " at " + std::to_string(image.size));
            sizes.push_back(image.size);
            ExpectPng(image.png, image.size);
        }
        EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256})) << "icon " << id;
    }
}

TEST_F(ResourcesTest, VersionIsOneZeroZeroOne)
{
    const VersionResource* version = QuorvantelResources().version;
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version->fileVersion, "1.0.0.1");
    EXPECT_STREQ(version->productVersion, "1.0.0.1");
    EXPECT_STREQ(version->fileDescription, "Quorvantel");
    for (const char* field : {version->companyName, version->productName, version->legalCopyright})
        EXPECT_GT(std::strlen(field), 0u);
}

std::string ReadFile(const std::string& name)
{
    std::ifstream in(std::string(QV_RES_DIR) + "/" + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The desktop learns of the program and its record files from these two
// files; they must say what the document string says.
TEST_F(ResourcesTest, DesktopFilesAgreeWithTheDocumentString)
{
    const std::string mime = ReadFile("quorvantel-mime.xml");
    const std::string desktop = ReadFile("quorvantel.desktop");
    ASSERT_FALSE(mime.empty());
    ASSERT_FALSE(desktop.empty());

    const std::string type = "application/x-quorvantel-document";
    EXPECT_NE(mime.find("<mime-type type=\"" + type + "\">"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.qv\"/>"), std::string::npos);
    EXPECT_NE(mime.find("<comment>Quorvantel.Document</comment>"), std::string::npos);
    EXPECT_NE(Text(128).find("\n.qv\nQuorvantel.Document\nQuorvantel.Document"), std::string::npos);

    EXPECT_NE(desktop.find("\nName=" + Text(57344) + "\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nExec=quorvantel %f\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nMimeType=" + type + ";\n"), std::string::npos);
}

} // namespace
