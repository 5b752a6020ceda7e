// The connect dialog over the main window: its fields named by their labels,
// the password hidden, the checks of OK in their order, and what OK leaves in
// the members for the command to connect with.

#include "SystemTest.h"

#include "DialogConnect.h"
#include "QtText.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace {

const CString kHostEmpty = "   服务器不能为空!     \n\n";
const CString kDatabaseEmpty = "   数据库不能为空!     \n\n";
const CString kUserEmpty = "   用户不能为空!     \n\n";

class ConnectDialogTest : public SystemTest {
protected:
    void ExpectInfo(const CString& text) { m_operator.ExpectMessage(text, kAppName, kInfo, IDOK); }

    // The field a label of the dialog names, found as a screen reader finds
    // it: the label's buddy. 0, and a failure, when no label has this text.
    static int FieldOf(const DialogDriver& d, const char* label)
    {
        for (const QLabel* shown : d.Widget().findChildren<QLabel*>())
            if (shown->text() == ToQString(label) && shown->buddy())
                return WndOf(shown->buddy())->GetDlgCtrlID();
        ADD_FAILURE() << "no field labelled " << label;
        return 0;
    }

    // Puts the text over what the field shows, as the operator pastes it:
    // only so does a tab get into a field.
    static void PasteOver(DialogDriver& d, int id, const CString& text)
    {
        d.Clear(id);
        d.Paste(id, ToQString(text));
    }
};

TEST_F(ConnectDialogTest, OpensOnTheServerWithEachFieldNamedByItsLabelAndThePasswordHidden)
{
    CDialogConnect dialog;
    m_operator.ExpectDialog(IDD_CONNECT, [](DialogDriver& d) {
        EXPECT_EQ(FromQString(d.Widget().windowTitle()), "连接服务器");
        EXPECT_EQ(d.Widget().parentWidget(), WidgetOf(AfxGetMainWnd()));
        EXPECT_EQ(d.Widget().minimumSize(), d.Widget().maximumSize());
        EXPECT_EQ(d.FocusId(), IDC_SERVER_HOST);

        const struct { const char* label; int id; const char* name; QLineEdit::EchoMode echo; } fields[] = {
            {"服务器:", IDC_SERVER_HOST, "服务器", QLineEdit::Normal},
            {"数据库:", IDC_SERVER_DATABASE, "数据库", QLineEdit::Normal},
            {"用户:", IDC_SERVER_USER, "用户", QLineEdit::Normal},
            {"密码:", IDC_SERVER_PASSWORD, "密码", QLineEdit::Password},
        };
        for (const auto& f : fields) {
            EXPECT_EQ(FieldOf(d, f.label), f.id) << f.label;
            EXPECT_EQ(FromQString(d.Control(f.id)->accessibleName()), f.name) << f.label;
            EXPECT_EQ(static_cast<QLineEdit*>(d.Control(f.id))->echoMode(), f.echo) << f.label;
        }

        // Tab goes down the fields, then to the buttons, and round.
        std::vector<int> order;
        for (int i = 0; i < 7; ++i) {
            order.push_back(d.FocusId());
            d.Key(Qt::Key_Tab);
        }
        EXPECT_EQ(order, (std::vector<int>{IDC_SERVER_HOST, IDC_SERVER_DATABASE, IDC_SERVER_USER, IDC_SERVER_PASSWORD,
                                           IDOK, IDCANCEL, IDC_SERVER_HOST}));
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_strHost, "");
    EXPECT_EQ(dialog.m_strPassword, "");
}

// The server, database and user are trimmed; the password is kept as typed,
// blanks and all. Shown again, as after a wrong password, the dialog holds
// what OK left.
TEST_F(ConnectDialogTest, OkLeavesTheTrimmedNamesAndThePasswordAsTyped)
{
    CDialogConnect dialog;
    m_operator.ExpectDialog(IDD_CONNECT, [](DialogDriver& d) {
        PasteOver(d, FieldOf(d, "服务器:"), " \tdb.office:5433 ");
        PasteOver(d, FieldOf(d, "数据库:"), "供水\t");
        d.Type(FieldOf(d, "用户:"), " counter1 ");
        d.Type(FieldOf(d, "密码:"), QString::fromUtf8(u8" 水 5'\\ "));
        EXPECT_EQ(d.Text(IDC_SERVER_PASSWORD), " 水 5'\\ ");
        d.Key(Qt::Key_Return);
        EXPECT_FALSE(d.Widget().isVisible());
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strHost, "db.office:5433");
    EXPECT_EQ(dialog.m_strDatabase, "供水");
    EXPECT_EQ(dialog.m_strUser, "counter1");
    EXPECT_EQ(dialog.m_strPassword, " 水 5'\\ ");

    m_operator.ExpectDialog(IDD_CONNECT, [](DialogDriver& d) {
        EXPECT_EQ(d.FocusId(), IDC_SERVER_HOST);
        EXPECT_EQ(d.SelectedText(IDC_SERVER_HOST), "db.office:5433");
        EXPECT_EQ(d.Text(IDC_SERVER_DATABASE), "供水");
        EXPECT_EQ(d.Text(IDC_SERVER_USER), "counter1");
        EXPECT_EQ(d.Text(IDC_SERVER_PASSWORD), " 水 5'\\ ");
        d.Fill(IDC_SERVER_PASSWORD, "x");
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_strPassword, " 水 5'\\ ");
}

// An empty server, database or user is refused in that order, with the
// focus put into the field and everything typed kept; an empty password is
// not, for the server may need none.
TEST_F(ConnectDialogTest, RefusesAnEmptyServerDatabaseOrUserInThatOrderAndKeepsTheDialogOpen)
{
    const struct { const char* host; const char* database; const char* user; CString message; int focus; } cases[] = {
        {"", "", "", kHostEmpty, IDC_SERVER_HOST},
        {" \t ", "water", "counter1", kHostEmpty, IDC_SERVER_HOST},
        {"db", "", "", kDatabaseEmpty, IDC_SERVER_DATABASE},
        {"db", "  ", "counter1", kDatabaseEmpty, IDC_SERVER_DATABASE},
        {"db", "water", "\t", kUserEmpty, IDC_SERVER_USER},
    };
    CDialogConnect dialog;
    m_operator.ExpectDialog(IDD_CONNECT, [&cases](DialogDriver& d) {
        d.Fill(IDC_SERVER_PASSWORD, "secret");
        for (const auto& c : cases) {
            PasteOver(d, IDC_SERVER_HOST, c.host);
            PasteOver(d, IDC_SERVER_DATABASE, c.database);
            PasteOver(d, IDC_SERVER_USER, c.user);
            d.Click(IDOK);
            EXPECT_TRUE(d.Widget().isVisible()) << c.host << "|" << c.database << "|" << c.user;
            EXPECT_EQ(d.FocusId(), c.focus) << c.host << "|" << c.database << "|" << c.user;
            EXPECT_EQ(d.Text(IDC_SERVER_HOST), c.host);
            EXPECT_EQ(d.Text(IDC_SERVER_DATABASE), c.database);
            EXPECT_EQ(d.Text(IDC_SERVER_USER), c.user);
            EXPECT_EQ(d.Text(IDC_SERVER_PASSWORD), "secret");
        }
        PasteOver(d, IDC_SERVER_USER, "counter1");
        d.Clear(IDC_SERVER_PASSWORD);
        d.Click(IDOK);
    });
    for (const auto& c : cases)
        ExpectInfo(c.message);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(m_operator.Pending(), 0u);
    EXPECT_EQ(dialog.m_strHost, "db");
    EXPECT_EQ(dialog.m_strDatabase, "water");
    EXPECT_EQ(dialog.m_strUser, "counter1");
    EXPECT_EQ(dialog.m_strPassword, "");
}

} // namespace
