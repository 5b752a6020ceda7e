#include "QuorvantelResources.h"
#include "resource.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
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

// The commands each popup of menu 128 offers. Popup 1 is also the list's
// pop-up menu, so it must hold the four record commands.
TEST_F(ResourcesTest, EachPopupOffersItsCommands)
{
    const std::vector<std::vector<UINT>> expected = {
        {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CONNECT, ID_FILE_SAVE_AS_RECORD_FILE, ID_FILE_UPLOAD, ID_FILE_IMPORT,
         ID_FILE_EXPORT, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_APP_EXIT},
        {ID_RECORD_ADD, ID_RECORD_MODIFY, ID_RECORD_DELETE, ID_RECORD_QUERY},
        {ID_VIEW_STATUS_BAR},
        {ID_APP_ABOUT},
    };
    const MenuResource* menu = AfxFindMenu(128);
    ASSERT_NE(menu, nullptr);
    std::vector<std::vector<UINT>> actual;
    for (const MenuItemResource& popup : menu->popups) {
        EXPECT_EQ(popup.flags, MF_POPUP) << popup.text;
        actual.emplace_back();
        for (const MenuItemResource& item : popup.items) {
            EXPECT_TRUE(item.items.empty()) << item.text;
            if (item.flags == MF_SEPARATOR)
                continue;
            EXPECT_EQ(item.flags, 0u) << item.text;
            // Every item has a mnemonic the keyboard can reach.
            EXPECT_NE(std::strchr(item.text, '&'), nullptr) << item.text;
            actual.back().push_back(item.id);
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

// The texts the program's behaviour rests on: the name that captions every
// message, the idle text of the status bar, and the prompts of the menu
// commands in "prompt\ntip" form; the record commands have none, so the
// pane stays empty over them.
TEST_F(ResourcesTest, StringsThatCommandsAndPanesRelyOn)
{
    EXPECT_EQ(Text(AFX_IDS_APP_TITLE), "Quorvantel");
    EXPECT_EQ(Text(AFX_IDS_IDLEMESSAGE), "就绪");
    for (UINT id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_CONNECT, ID_FILE_SAVE_AS_RECORD_FILE, ID_FILE_UPLOAD, ID_FILE_IMPORT,
                    ID_FILE_EXPORT, ID_FILE_PRINT, ID_FILE_PRINT_PREVIEW, ID_APP_EXIT, ID_VIEW_STATUS_BAR, ID_APP_ABOUT}) {
        const std::string text = Text(id);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "string " << id;
    }
    for (UINT id : {ID_RECORD_ADD, ID_RECORD_MODIFY, ID_RECORD_DELETE, ID_RECORD_QUERY})
        EXPECT_EQ(AfxFindString(id), nullptr) << "string " << id;

    // The lock-key panes: fixed texts on one line.
    for (UINT id : {59137u, 59138u, 59139u}) {
        const std::string text = Text(id);
        EXPECT_FALSE(text.empty()) << "string " << id;
        EXPECT_EQ(text.find('\n'), std::string::npos) << "string " << id;
    }
}

// The framework reads the document string by field: seven of them, the
// fifth the record file's extension.
TEST_F(ResourcesTest, DocumentStringHasItsSevenFields)
{
    const std::string text = Text(IDR_MAINFRAME);
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        fields.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ASSERT_EQ(fields.size(), 7u);
    EXPECT_EQ(fields[4], ".qv");
}

// What the dialogs' behaviour rests on, per template: the controls the
// keyboard reaches, in tab order (the template order of the tab stops), the
// default button, which control has the focus when the dialog opens (the
// first tab stop), the kind of each control the dialog code exchanges, and
// the one list whose order a query's sorting depends on.
struct DialogBehaviour {
    UINT dialog;
    std::vector<int> tabOrder;
    std::vector<std::pair<int, ControlKind>> kinds;
};

const DialogItemResource* ItemOf(const DialogResource& dialog, int id)
{
    for (const DialogItemResource& item : dialog.items)
        if (item.id == id)
            return &item;
    return nullptr;
}

TEST_F(ResourcesTest, DialogsReachTheirControlsInTheOrderTheCodeExpects)
{
    const std::vector<int> fields = {IDC_NAME, IDC_ADDRESS, IDC_PHONE, IDC_POSTCODE, IDC_DOC_TYPE, IDC_DOC_NUMBER, IDC_REMARKS};
    const auto concat = [](std::vector<int> a, std::initializer_list<int> b) {
        a.insert(a.end(), b);
        return a;
    };
    const std::vector<std::pair<int, ControlKind>> fieldKinds = {
        {IDC_NAME, ControlKind::Edit}, {IDC_ADDRESS, ControlKind::Edit}, {IDC_PHONE, ControlKind::Edit},
        {IDC_POSTCODE, ControlKind::Edit}, {IDC_DOC_TYPE, ControlKind::ComboBox},
        {IDC_DOC_NUMBER, ControlKind::Edit}, {IDC_REMARKS, ControlKind::Edit},
    };
    auto withKinds = [&](std::initializer_list<std::pair<int, ControlKind>> more) {
        auto all = fieldKinds;
        all.insert(all.end(), more);
        return all;
    };
    const DialogBehaviour cases[] = {
        {IDD_USER, concat(fields, {IDOK, IDCANCEL, IDC_SORT_NUMBER}), withKinds({{IDC_SORT_NUMBER, ControlKind::Edit}})},
        {IDD_QUERY, concat(fields, {IDC_SORT_COLUMN, IDC_REVERSE, IDOK, IDCANCEL}),
         withKinds({{IDC_SORT_COLUMN, ControlKind::ComboBox}, {IDC_REVERSE, ControlKind::CheckBox}})},
        {IDD_ABOUTBOX, {IDOK}, {}},
        {IDD_CONNECT, {IDC_SERVER_HOST, IDC_SERVER_DATABASE, IDC_SERVER_USER, IDC_SERVER_PASSWORD, IDOK, IDCANCEL},
         {{IDC_SERVER_HOST, ControlKind::Edit}, {IDC_SERVER_DATABASE, ControlKind::Edit},
          {IDC_SERVER_USER, ControlKind::Edit}, {IDC_SERVER_PASSWORD, ControlKind::Edit}}},
    };
    for (const DialogBehaviour& c : cases) {
        const DialogResource* dialog = AfxFindDialog(c.dialog);
        ASSERT_NE(dialog, nullptr) << c.dialog;
        std::vector<int> tabOrder;
        std::vector<int> defaults;
        for (const DialogItemResource& item : dialog->items) {
            if (item.style & WS_TABSTOP)
                tabOrder.push_back(item.id);
            if (item.kind == ControlKind::PushButton && (item.style & BS_DEFPUSHBUTTON) == BS_DEFPUSHBUTTON)
                defaults.push_back(item.id);
        }
        EXPECT_EQ(tabOrder, c.tabOrder) << c.dialog;
        EXPECT_EQ(defaults, std::vector<int>{IDOK}) << c.dialog;
        for (const auto& [id, kind] : c.kinds) {
            const DialogItemResource* item = ItemOf(*dialog, id);
            ASSERT_NE(item, nullptr) << c.dialog << ": " << id;
            EXPECT_EQ(item->kind, kind) << c.dialog << ": " << id;
        }
    }

    // The document type takes any text typed; the sort column only one of
    // its entries, whose order the query's sorting follows.
    const DialogResource* query = AfxFindDialog(IDD_QUERY);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(ItemOf(*query, IDC_DOC_TYPE)->style & 3, CBS_DROPDOWN);
    EXPECT_EQ(ItemOf(*query, IDC_SORT_COLUMN)->style & 3, CBS_DROPDOWNLIST);
    const std::span<const char* const> sortColumns = ItemOf(*query, IDC_SORT_COLUMN)->initialList;
    EXPECT_EQ(std::vector<std::string>(sortColumns.begin(), sortColumns.end()),
              (std::vector<std::string>{"ID", "名称", "地址", "电话", "证件号", "序号"}));
    // Of every field, only the connect dialog's password hides what is typed.
    for (const DialogResource& dialog : QuorvantelResources().dialogs)
        for (const DialogItemResource& item : dialog.items)
            if (item.kind == ControlKind::Edit) {
                EXPECT_EQ((item.style & ES_PASSWORD) != 0, item.id == IDC_SERVER_PASSWORD) << dialog.id << ": " << item.id;
            }
    // The About box shows the program's icon.
    EXPECT_EQ(AfxFindDialog(IDD_ABOUTBOX)->items[0].iconId, static_cast<UINT>(IDR_MAINFRAME));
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
