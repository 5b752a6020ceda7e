// Dialogs built from a template and the data exchange with their controls,
// played through the scripted operator with real key presses and clicks.

#include "TestDialog.h"

#include "KeyboardFocus.h"
#include "QtText.h"
#include "QtWindow.h"
#include "ScriptedOperator.h"
#include "TestText.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <clocale>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Icon and button flags that every refusal message box in these tests is expected to carry;
// ExpectMessage checks them along with the text and the caption.
constexpr UINT kExclamation = MB_OK | MB_ICONEXCLAMATION;
// Text of the box shown when the number field cannot be read; the number test and the combo test
// both expect it.
const char kNotANumber[] = "请输入一个数字。";

// What an input method hands the field when the operator confirms a
// composition.
void Commit(QWidget* field, const QString& text)
{
    // A commit string with no preedit part; sendEvent delivers it before Commit returns, so
    // callers can check the field's text on the next line.
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(field, &event);
}

class DialogTest : public DialogFixture {
protected:
    // ExpectDialog queues a script, and each DoModal runs the next queued one; several tests queue
    // two scripts and then call DoModal twice.
    ScriptedOperator m_operator;
    // One dialog object shared by every showing in a test, so what one DoModal leaves in its
    // members is what the next one shows.
    TestDialog m_dialog;
};

TEST_F(DialogTest, BuildsTheTemplateInDialogUnitsOfItsFontOwnedByTheMainWindow)
{
    QWidget mainWindow;
    CWnd main;
    // Gives the dialog an owner through m_pMainWnd; both are undone after DoModal so the following
    // tests see no main window.
    main.Attach(HandleOf(&mainWindow));
    m_app.m_pMainWnd = &main;
    // A fixed font, so that the sizes below are known in pixels.
    const QFont desktopFont = QApplication::font();
    // Set application-wide before DoModal, because the dialog takes its font, and with it the size
    // of a dialog unit, when it is built; the previous font is put back once DoModal has returned.
    QApplication::setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 9));

    m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
        QDialog& w = d.Widget();
        EXPECT_EQ(w.parentWidget(), &mainWindow);
        EXPECT_TRUE(w.isModal());
        EXPECT_EQ(w.windowTitle(), QStringLiteral("测试"));

        // ASSERT so the pixel checks are not run with another family; it only leaves the script,
        // and the dialog still has to be closed.
        ASSERT_EQ(QFontInfo(w.font()).family(), QStringLiteral("Noto Sans CJK SC"));
        EXPECT_EQ(w.minimumSize(), w.maximumSize());
        // At 9 points this font's letters average 7 pixels (four horizontal
        // units) and a line is 17 pixels (eight vertical units): 270 x 140
        // units are 473 x 298 pixels.
        EXPECT_EQ(w.size(), QSize(473, 298));
        // These rectangles are template units scaled the same way as the size above, 7/4 pixels
        // across and 17/8 pixels down, rounded.
        EXPECT_EQ(d.Control(IDC_LIMITED)->geometry(), QRect(61, 23, 350, 30));
        EXPECT_EQ(d.Control(IDOK)->geometry(), QRect(263, 255, 87, 30));
        // A label whose size hint is wider than its geometry would be clipped; the streamed text
        // names the label that fails.
        for (const QLabel* label : w.findChildren<QLabel*>())
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString() << " does not fit";

        // Tab follows the template's order, round to the first control.
        std::vector<int> order;
        // Nine readings for eight controls: the ninth must be the first control again, which shows
        // that Tab wraps round rather than stopping at Cancel.
        for (int i = 0; i < 9; ++i) {
            order.push_back(d.FocusId());
            d.Key(Qt::Key_Tab);
        }
        EXPECT_EQ(order, (std::vector<int>{IDC_LIMITED, IDC_NUMBER, IDC_PICK, IDC_LIST, IDC_TICK, IDC_FREE, IDOK, IDCANCEL, IDC_LIMITED}));

        // Labels name their fields for screen readers.
        EXPECT_EQ(d.Control(IDC_LIMITED)->accessibleName(), QStringLiteral("名称"));
        EXPECT_EQ(d.Control(IDC_PICK)->accessibleName(), QStringLiteral("证件名称"));
        EXPECT_EQ(d.Control(IDC_FREE)->accessibleName(), QStringLiteral("备注"));
        d.Click(IDCANCEL);
    });
    // Cancel leaves the members untouched, and it is the result DoModal has to return.
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
    QApplication::setFont(desktopFont);
    m_app.m_pMainWnd = nullptr;
    main.Detach();
}

TEST_F(DialogTest, EachShowingStartsInTheFirstFieldWithItsTextSelected)
{
    // The value the first showing must present, already selected in the first field.
    m_dialog.m_strLimited = "第一次";
    m_operator.ExpectDialog(IDD_TEST, [](DialogDriver& d) {
        EXPECT_EQ(d.FocusId(), IDC_LIMITED);
        EXPECT_EQ(d.SelectedText(IDC_LIMITED), CString("第一次"));
        // Typing replaces the selected text, so the field holds only the new value, which OK then
        // stores in the member.
        d.Type(IDC_LIMITED, "第二次");
        d.Click(IDOK);
    });
    m_operator.ExpectDialog(IDD_TEST, [](DialogDriver& d) {
        EXPECT_EQ(d.FocusId(), IDC_LIMITED);
        EXPECT_EQ(d.SelectedText(IDC_LIMITED), CString("第二次"));
        // Escape cancels, so the second showing's value stays the one stored by the first OK.
        d.Key(Qt::Key_Escape);
    });
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(m_dialog.m_strLimited, CString("第二次"));
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, ControlObjectsOutliveEachShowing)
{
    CWnd* kept = nullptr;
    m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
        // Pointer kept beyond the showing, to compare it with what GetDlgItem returns the next
        // time.
        kept = d.Dialog().GetDlgItem(IDC_FREE);
        d.Click(IDCANCEL);
    });
    m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
        EXPECT_EQ(d.Dialog().GetDlgItem(IDC_FREE), kept);
        EXPECT_EQ(WidgetOf(*kept), d.Control(IDC_FREE));
        // What was set between the showings gave way to the member's value.
        EXPECT_EQ(d.Text(IDC_FREE), CString());
        kept->SetWindowText("又一次");
        EXPECT_EQ(d.Text(IDC_FREE), CString("又一次"));
        d.Click(IDCANCEL);
    });
    // Runs only the first script; the text is then set between the showings, and the second script
    // runs in the DoModal below.
    m_dialog.DoModal();
    // kept is set only if the first script ran; without it the calls below would go through a null
    // pointer.
    ASSERT_NE(kept, nullptr);
    // Between showings the object still stands for its control, hidden.
    kept->SetWindowText("无人");
    EXPECT_EQ(kept->GetWindowText(), CString("无人"));
    m_dialog.DoModal();
}

TEST_F(DialogTest, TypingPastingAndComposingKeepToTheByteLimit)
{
    const CString full = Repeat<CString>("中", 49);  // 98 bytes of 100
    const CString over = full + "中a";      // 101 bytes, as a stored value may be
    struct Case {
        const char* name;
        CString stored;
        std::function<void(DialogDriver&)> enter;
        CString shown;
    };
    // Worked: 98 bytes plus 文 makes 100, and the second 文 would make 102, so only one is kept. In
    // the next case the 2-byte 中 is refused at 99 bytes, but the b typed after it still goes in.
    const Case cases[] = {
        {"typing stops at the limit", full, [](DialogDriver& d) { d.Type(IDC_LIMITED, "文文"); }, full + "文"},
        {"a Chinese character does not fit the last byte, a letter does", full + "a",
         [](DialogDriver& d) { d.Type(IDC_LIMITED, "中b"); }, full + "ab"},
        {"the euro sign counts one byte", full + "a", [](DialogDriver& d) { d.Type(IDC_LIMITED, QStringLiteral("€x")); },
         full + "a\x80"},
        {"pasting keeps the whole characters that fit", full, [](DialogDriver& d) { d.Paste(IDC_LIMITED, QStringLiteral("ab中")); },
         full + "ab"},
        {"pasting stops at the first character that does not fit", full + "a",
         [](DialogDriver& d) { d.Paste(IDC_LIMITED, QStringLiteral("中b")); }, full + "a"},
        {"pasting over the whole text", "旧",
         [](DialogDriver& d) {
             // Ctrl+A selects the stored text, so its two bytes are freed and 50 of the 60
             // two-byte characters fit.
             d.Key(Qt::Key_A, Qt::ControlModifier);
             d.Paste(IDC_LIMITED, QString(60, QChar(u'一')));
         },
         Repeat<CString>("一", 50)},
        {"an input method's text keeps to the limit", full,
         [](DialogDriver& d) { Commit(d.Control(IDC_LIMITED), QStringLiteral("中文")); }, full + "中"},
        {"a longer stored value takes nothing more", over, [](DialogDriver& d) { d.Type(IDC_LIMITED, "b"); }, over},
        {"a longer stored value can be shortened", over, [](DialogDriver& d) { d.Key(Qt::Key_Backspace); }, full + "中"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog for each case, so each starts from its own stored value.
        TestDialog dialog;
        dialog.m_strLimited = c.stored;
        m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
            // Each showing starts with the text selected; End moves the caret after it so the
            // entry is appended instead of replacing it.
            d.Key(Qt::Key_End);
            c.enter(d);
            EXPECT_EQ(d.Text(IDC_LIMITED), c.shown);
            // Cancel, because only what the field shows is checked here.
            d.Click(IDCANCEL);
        });
        dialog.DoModal();
    }
}

TEST_F(DialogTest, CharactersWithoutACp936FormAreRefusedWithAHint)
{
    // Used when one kind of character is refused; several is used when there is more than one
    // kind, and %1 is then the first refused character.
    const QString one = QStringLiteral("“%1”无法输入：只能输入 GBK（CP936）字符。");
    const QString several = QStringLiteral("“%1”等字符无法输入：只能输入 GBK（CP936）字符。");
    struct Case {
        const char* name;
        int id;
        std::function<void(DialogDriver&, int)> enter;
        QString shown;
        QString hint;
    };
    const Case cases[] = {
        {"the euro sign and Chinese are kept", IDC_FREE, [](DialogDriver& d, int id) { d.Type(id, QStringLiteral("€中")); },
         QStringLiteral("€中"), QString()},
        {"typed", IDC_FREE, [](DialogDriver& d, int id) { d.Type(id, QStringLiteral("a😀b")); }, QStringLiteral("ab"),
         one.arg(QStringLiteral("😀"))},
        {"pasted", IDC_FREE, [](DialogDriver& d, int id) { d.Paste(id, QStringLiteral("x한y")); }, QStringLiteral("xy"),
         one.arg(QStringLiteral("한"))},
        {"several kinds pasted", IDC_FREE, [](DialogDriver& d, int id) { d.Paste(id, QStringLiteral("한😀한")); }, QString(),
         several.arg(QStringLiteral("한"))},
        {"from an input method", IDC_FREE, [](DialogDriver& d, int id) { Commit(d.Control(id), QStringLiteral("😀")); },
         QString(), one.arg(QStringLiteral("😀"))},
        {"into a combo box's field", IDC_PICK, [](DialogDriver& d, int id) { d.Paste(id, QStringLiteral("护照한")); },
         QStringLiteral("护照"), one.arg(QStringLiteral("한"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hint is hidden and waited for before each case, so a hint left by the previous case
        // cannot pass for this case's hint, and the first case expects none at all.
        QToolTip::hideText();
        ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kWaitMs));
        TestDialog dialog;
        m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
            c.enter(d, c.id);
            EXPECT_EQ(ToQString(d.Text(c.id)), c.shown);
            EXPECT_EQ(QToolTip::text(), c.hint);
            // OK reads the field back, so the member must hold exactly what was shown, with the
            // refused characters left out.
            d.Click(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(ToQString(c.id == IDC_PICK ? dialog.m_strPick : dialog.m_strFree), c.shown);
    }
}

TEST_F(DialogTest, NumbersAreShownAndReadInTheCLocaleWhateverTheOperatorsLocale)
{
    // Copied, because the string setlocale returns can be overwritten by the next call; it is
    // restored at the end. If de_DE cannot be set, the locale is unchanged and the test is
    // skipped.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";

    const struct {
        double value;
        const char* shown;
    } shows[] = {{2.5, "2.5"}, {0.0, "0"}, {-0.5, "-0.5"}, {1.0 / 3, "0.333333333333333"},
                 {1234567.891234567, "1234567.89123457"}, {1e20, "1e+20"}};
    for (const auto& s : shows) {
        SCOPED_TRACE(s.shown);
        TestDialog dialog;
        dialog.m_dNumber = s.value;
        m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
            EXPECT_EQ(d.Text(IDC_NUMBER), CString(s.shown));
            d.Click(IDCANCEL);
        });
        dialog.DoModal();
    }

    const struct {
        const char* typed;
        std::optional<double> read;
    } reads[] = {{"2.5", 2.5}, {"2,5", 2.0}, {"3abc", 3.0}, {"  12", 12.0}, {"-0.5e1", -5.0},
                 {"abc", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"inf", std::nullopt},
                 {"nan", std::nullopt}, {"1e999", std::nullopt}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.typed);
        TestDialog dialog;
        dialog.m_dNumber = 7.0;
        m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
            d.Fill(IDC_NUMBER, r.typed);
            d.Click(IDOK);
            // A value that can be read closes the dialog with OK, so there is nothing left for the
            // script to do.
            if (r.read)
                return;
            // A refused value leaves the dialog open, with the focus back on the number field and
            // its text selected for correction.
            EXPECT_EQ(d.FocusId(), IDC_NUMBER);
            EXPECT_EQ(d.SelectedText(IDC_NUMBER), CString(r.typed));
            d.Click(IDCANCEL);
        });
        // Queued before DoModal so the box raised by OK is answered; it is expected only for
        // refused values.
        if (!r.read)
            m_operator.ExpectMessage(kNotANumber, "Quorvantel", kExclamation, IDOK);
        EXPECT_EQ(dialog.DoModal(), r.read ? IDOK : IDCANCEL);
        // After a refusal the script cancels, so the member keeps the 7 it was given.
        EXPECT_EQ(dialog.m_dNumber, r.read.value_or(7.0));
    }
    std::setlocale(LC_ALL, previous.c_str());
}

TEST_F(DialogTest, AStoredValueLongerThanTheLimitIsShownWholeAndRefusedUntilShortened)
{
    // 50 two-byte characters plus a letter: 101 bytes, one over the field's limit.
    const CString stored = Repeat<CString>("中", 50) + "a";
    m_dialog.m_strLimited = stored;
    m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
        EXPECT_EQ(d.Text(IDC_LIMITED), stored);
        // Shown again once the field has its limit, it is still whole.
        m_dialog.m_strLimited = stored + "a";
        // UpdateData(FALSE) copies the members into the open controls; the limit does not cut a
        // value given this way.
        m_dialog.UpdateData(FALSE);
        EXPECT_EQ(d.Text(IDC_LIMITED), stored + "a");
        // Set back to the original value, so the later checks and the shortening start from 101
        // bytes.
        m_dialog.m_strLimited = stored;
        m_dialog.UpdateData(FALSE);
        EXPECT_EQ(d.Text(IDC_LIMITED), stored);
        // This OK is refused with the limit message queued below; the dialog stays open with the
        // whole value selected.
        d.Click(IDOK);
        EXPECT_EQ(d.FocusId(), IDC_LIMITED);
        EXPECT_EQ(d.SelectedText(IDC_LIMITED), stored);
        // End drops the selection so that Backspace removes only the final a, leaving 100 bytes,
        // which the second OK accepts.
        d.Key(Qt::Key_End);
        d.Key(Qt::Key_Backspace);
        d.Click(IDOK);
    });
    m_operator.ExpectMessage("输入的字符请不要多于 100 个。", "Quorvantel", kExclamation, IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(m_dialog.m_strLimited, Repeat<CString>("中", 50));
}

TEST_F(DialogTest, AComboBoxShowsAValueByTheFirstEntryThatBeginsWithIt)
{
    const struct {
        int id;
        const char* value;
        int index;
        const char* shown;
    } cases[] = {
        {IDC_PICK, "护", 2, "护照"},     {IDC_PICK, "护照副", 3, "护照副本"}, {IDC_PICK, "id", 1, "ID"},
        {IDC_PICK, "军官证", -1, "军官证"}, {IDC_PICK, "", -1, ""},         {IDC_LIST, "名", 1, "名称"},
        {IDC_LIST, "年龄", -1, ""},       {IDC_LIST, "", -1, ""},
    };
    for (const auto& c : cases) {
        // Printable keeps the trace readable for empty and non-ASCII values.
        SCOPED_TRACE(std::to_string(c.id) + " " + Printable(c.value));
        TestDialog dialog;
        // Reference to the member exchanged with the tested control, read again after DoModal.
        CString& member = c.id == IDC_PICK ? dialog.m_strPick : dialog.m_strList;
        member = c.value;
        m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
            EXPECT_EQ(d.CurrentIndex(c.id), c.index);
            EXPECT_EQ(d.Text(c.id), CString(c.shown));
            d.Click(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(member, CString(c.shown));
    }
}

TEST_F(DialogTest, TheOperatorsComboTextIsTheValueAsTypedAndNeverJoinsTheList)
{
    m_operator.ExpectDialog(IDD_TEST, [](DialogDriver& d) {
        // Snapshot taken before any typing, to show later that nothing typed was added to the
        // list.
        const std::vector<CString> entries = d.Entries(IDC_PICK);
        d.Type(IDC_PICK, "护");
        // Leaving the field does not complete 护 to an entry, unlike a stored value being shown.
        d.Key(Qt::Key_Tab);
        EXPECT_EQ(d.Text(IDC_PICK), CString("护"));
        d.Fill(IDC_PICK, "id");
        d.Key(Qt::Key_Tab);
        EXPECT_EQ(d.Text(IDC_PICK), CString("id"));
        // The field keeps to its limit like an edit. Enter in it presses
        // the default button; the number field keeps the dialog open.
        d.Fill(IDC_NUMBER, "x");
        d.Fill(IDC_PICK, "护照复印件原件");
        d.Key(Qt::Key_Return);
        EXPECT_EQ(d.FocusId(), IDC_NUMBER);
        // Seven two-byte characters were typed and only six are kept.
        EXPECT_EQ(d.Text(IDC_PICK), CString("护照复印件原"));
        EXPECT_EQ(d.Entries(IDC_PICK), entries);
        d.Fill(IDC_NUMBER, "1");
        d.Choose(IDC_LIST, "序号");
        d.Click(IDOK);
    });
    m_operator.ExpectMessage(kNotANumber, "Quorvantel", kExclamation, IDOK);
    EXPECT_EQ(m_dialog.DoModal(), IDOK);
    EXPECT_EQ(m_dialog.m_strPick, CString("护照复印件原"));
    EXPECT_EQ(m_dialog.m_strList, CString("序号"));

    // Shown again, the lists offer the template's entries once each, with
    // the values the dialog holds.
    m_operator.ExpectDialog(IDD_TEST, [](DialogDriver& d) {
        // The lists hold the template's entries and nothing more, so showing the dialog again does
        // not add them a second time.
        EXPECT_EQ(d.Entries(IDC_PICK), std::vector<CString>(std::begin(kPickEntries), std::end(kPickEntries)));
        EXPECT_EQ(d.Entries(IDC_LIST), std::vector<CString>(std::begin(kListEntries), std::end(kListEntries)));
        // The stored value is not an entry, so nothing is selected while the text still shows it.
        EXPECT_EQ(d.CurrentIndex(IDC_PICK), -1);
        EXPECT_EQ(d.Text(IDC_PICK), CString("护照复印件原"));
        EXPECT_EQ(d.CurrentIndex(IDC_LIST), 2);
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, ACheckBoxExchangesOneAndZero)
{
    for (const int stored : {1, 0}) {
        SCOPED_TRACE(stored);
        TestDialog dialog;
        // 1 shows a check and 0 shows none; the script turns each one into the other.
        dialog.m_bTick = stored;
        m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
            EXPECT_EQ(d.IsChecked(IDC_TICK), stored == 1);
            d.SetCheck(IDC_TICK, stored == 0);
            d.Click(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        // OK stores the toggled state as the other of 1 and 0.
        EXPECT_EQ(dialog.m_bTick, 1 - stored);
    }
}

TEST_F(DialogTest, OkAndEnterReadTheControlsCancelEscAndTheCloseBoxDoNot)
{
    const struct {
        const char* name;
        std::function<void(DialogDriver&)> end;
        int result;
    } cases[] = {
        {"OK", [](DialogDriver& d) { d.Click(IDOK); }, IDOK},
        {"Enter", [](DialogDriver& d) { d.Key(Qt::Key_Return); }, IDOK},
        {"Cancel", [](DialogDriver& d) { d.Click(IDCANCEL); }, IDCANCEL},
        {"Esc", [](DialogDriver& d) { d.Key(Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](DialogDriver& d) { d.Widget().close(); }, IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog;
        dialog.m_strFree = "旧";
        m_operator.ExpectDialog(IDD_TEST, [&](DialogDriver& d) {
            // The new text is read back only when the dialog ends with IDOK.
            d.Fill(IDC_FREE, "新");
            c.end(d);
        });
        EXPECT_EQ(dialog.DoModal(), c.result);
        EXPECT_EQ(dialog.m_strFree, CString(c.result == IDOK ? "新" : "旧"));
    }
}

using DialogRealHostTest = DialogFixture;

TEST_F(DialogRealHostTest, RunsModallyWithTheOperatorsKeysStartingInTheFirstFieldSelected)
{
    TestDialog dialog;
    dialog.m_strLimited = "旧";
    // The keys go to whatever has the focus once the modal dialog is active;
    // a dialog that never gets there is closed, so the test fails instead of
    // waiting.
    QTimer operatorKeys;
    operatorKeys.setSingleShot(true);
    // Fires only once DoModal's event loop runs. The ASSERT leaves just this lambda, and the guard
    // then ends the dialog.
    QObject::connect(&operatorKeys, &QTimer::timeout, [] {
        QWidget* const field = WaitForKeyboardFocus();
        ASSERT_NE(field, nullptr);
        // abc replacing 旧 completely shows that the first field's text was selected.
        QTest::keyClicks(field, "abc");
        QTest::keyClick(field, Qt::Key_Return);
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If the dialog is still open by then, closing it returns IDCANCEL, so the checks below fail
    // instead of waiting forever.
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    operatorKeys.start(0);
    guard.start(2 * kWaitMs);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strLimited, CString("abc"));
}

} // namespace
