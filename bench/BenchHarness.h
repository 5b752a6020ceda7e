#pragma once
// What the benchmarks share to run the real program on the offscreen
// platform and time it as the operator meets it: the operator played
// through the program's seam, the paints of the list watched for the first
// screen, the window's answers while a listing reads, and the peak resident
// memory of what runs after a mark.

#include "Dialog.h"
#include "OperatorSeam.h"
#include "QtText.h"
#include "QtWindow.h"
#include "resource.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

// Records the operator adds one after another in each run.
inline constexpr int kAddsPerRun = 10;

// The query's two fragments, common in the generated records.
inline constexpr char kNameFragment[] = "秀英";
inline constexpr char kAddressFragment[] = "中山路";

inline double Seconds(const QElapsedTimer& timer) { return static_cast<double>(timer.nsecsElapsed()) / 1e9; }

// Plays the operator: the chosen file in the file dialog (`exportPath` in a
// save dialog, `importPath` in Import's), the record or query dialog filled and confirmed `fills`
// times in a row and then cancelled, Yes to every question; the real print
// preview, closed once it shows its pages.
class BenchOperator final : public OperatorHost {
public:
    QString path;
    QString exportPath;
    QString importPath;
    OperatorHost* real = nullptr;
    QElapsedTimer sincePreview;
    double previewShown = 0;
    int previewPages = 0;
    std::function<void(CDialog&, QDialog&)> fill;
    int fills = 1;
    // Started when the operator presses OK in a dialog. When the dialog is
    // asked for again, the seconds since then are kept and `between` runs,
    // outside the time measured.
    QElapsedTimer sinceOk;
    std::vector<double> untilNextDialog;
    std::function<void()> between;

    int MessageBox(QWidget*, const CString& text, const CString&, UINT type) override
    {
        if ((type & MB_TYPEMASK) == MB_YESNO)
            return IDYES;
        std::fprintf(stderr, "message: %s\n", ToQString(text).toUtf8().constData());
        return IDOK;
    }
    int FileDialog(FileDialogRequest& request) override
    {
        request.chosenPath = request.save ? exportPath : request.defaultExtension == "csv" ? importPath : path;
        return IDOK;
    }
    bool PrintPreview(QWidget* parent, QPrinter& printer, const std::function<bool(QPrinter&)>& paint) override
    {
        QTimer shown;
        QObject::connect(&shown, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            if (!dialog || previewPages > 0)
                return;
            dialog->repaint();
            previewShown = Seconds(sincePreview);
            previewPages = dialog->findChild<QPrintPreviewWidget*>()->pageCount();
            dialog->reject();
        });
        shown.start(1);
        return real->PrintPreview(parent, printer, paint);
    }
    int DoModal(CDialog& dialog, QDialog& widget) override
    {
        if (m_showings > 0 && sinceOk.isValid()) {
            untilNextDialog.push_back(static_cast<double>(sinceOk.nsecsElapsed()) / 1e9);
            sinceOk.invalidate();
            if (between)
                between();
        }
        if (m_showings++ < fills && fill) {
            fill(dialog, widget);
            return widget.result();
        }
        return IDCANCEL;
    }
    UINT TrackPopupMenu(QMenu&, const QPoint&) override { return 0; }
    void Reset()
    {
        previewPages = 0;
        m_showings = 0;
        fill = nullptr;
        fills = 1;
        between = nullptr;
        sinceOk.invalidate();
        untilNextDialog.clear();
    }

private:
    int m_showings = 0;
};

inline void SetField(CDialog& dialog, int id, const QString& text)
{
    if (auto* field = qobject_cast<QLineEdit*>(WidgetOf(dialog.GetDlgItem(id))))
        field->setText(text);
}

// Clicks the button; `started`, when given, starts at the click.
inline void Press(CDialog& dialog, int id, QElapsedTimer* started = nullptr)
{
    if (auto* button = qobject_cast<QAbstractButton*>(WidgetOf(dialog.GetDlgItem(id)))) {
        if (started)
            started->start();
        button->click();
    }
}

// The UTF-8 form of one of this program's CP936 texts, as SQLite takes it.
inline std::string Utf8(const char* cp936) { return ToQString(cp936).toUtf8().toStdString(); }

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The record dialog filled as the operator fills it in a series of Adds,
// and confirmed: the dialog refuses a record with the name and address of
// the one before.
inline std::function<void(CDialog&, QDialog&)> RecordFiller(BenchOperator& op)
{
    return [&op](CDialog& dialog, QDialog&) {
        SetField(dialog, IDC_NAME, QStringLiteral(u"测试户") + QString::number(op.untilNextDialog.size() + 1));
        SetField(dialog, IDC_ADDRESS, QStringLiteral(u"测试路1号"));
        Press(dialog, IDOK, &op.sinceOk);
    };
}

// The query dialog filled with the two fragments, and confirmed.
inline std::function<void(CDialog&, QDialog&)> QueryFiller(BenchOperator& op)
{
    return [&op](CDialog& dialog, QDialog&) {
        SetField(dialog, IDC_NAME, ToQString(kNameFragment));
        SetField(dialog, IDC_ADDRESS, ToQString(kAddressFragment));
        Press(dialog, IDOK, &op.sinceOk);
    };
}

// Copies a record file and puts the copy on disk, as an operator's file is:
// a copy still in memory would be written out by the first command that
// syncs it, and measured there.
inline void CopyFile(const std::string& from, const std::string& to)
{
    QFile::remove(QString::fromStdString(to));
    QFile::copy(QString::fromStdString(from), QString::fromStdString(to));
    const int fd = open(to.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fdatasync(fd) != 0)
        std::fprintf(stderr, "the copy %s is not on disk\n", to.c_str());
    if (fd >= 0)
        close(fd);
}

// True when the view shows rows down to the bottom of its window.
inline bool ScreenFilled(QTableView& table)
{
    return table.model()->rowCount() > 0 && table.rowAt(table.viewport()->height() - 1) >= 0;
}

// Watches the paints of a view's rows: how many, and whether one painted
// the whole window with rows down to its bottom.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QTableView& table) : m_table(table) { table.viewport()->installEventFilter(this); }
    void Reset()
    {
        paints = 0;
        screenPainted = false;
    }
    int paints = 0;
    bool screenPainted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QWidget& window = *m_table.viewport();
            screenPainted = screenPainted || (QRegion(window.rect()).subtracted(static_cast<QPaintEvent*>(event)->region()).isEmpty()
                                                && ScreenFilled(m_table));
        }
        return false;
    }

private:
    QTableView& m_table;
};

// While it is on, every 50 ms scrolls the list a page, or opens the File
// menu (and closes it again), in turn, as an operator looking through the
// records or reaching for a command would, and keeps the longest answer of
// each: from when the scroll or the menu was due to the list painted
// scrolled, or the menu painted open with its commands' states set. The
// event loop takes an operator's scroll or click at the same turn as this
// timer.
class AnswerProbe final {
public:
    AnswerProbe(QTableView& table, QMenu& menu) : m_table(table), m_menu(menu)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Answer(); });
    }
    void Start()
    {
        m_longestScroll = m_longestMenu = -1;
        m_turn = 0;
        m_since.start();
        m_due = kIntervalMs;
        m_timer.start();
    }
    // The longest answers in seconds; below 0 where none was due while on.
    struct Longest {
        double scroll, menu;
    };
    Longest Stop()
    {
        m_timer.stop();
        return {m_longestScroll, m_longestMenu};
    }

private:
    static constexpr int kIntervalMs = 50;
    void Answer()
    {
        double& longest = m_turn++ % 2 == 0 ? m_longestScroll : m_longestMenu;
        if (&longest == &m_longestScroll) {
            m_table.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
            m_table.viewport()->repaint();
        } else {
            m_menu.popup(m_table.mapToGlobal(QPoint(0, 0)));
            m_menu.repaint();
        }
        const double now = static_cast<double>(m_since.nsecsElapsed()) / 1e9;
        longest = std::max(longest, now - m_due / 1000.0);
        m_menu.hide();
        // The next answer is due an interval after this one was.
        while (m_due / 1000.0 <= now)
            m_due += kIntervalMs;
    }
    QTableView& m_table;
    QMenu& m_menu;
    QTimer m_timer;
    QElapsedTimer m_since;
    long long m_due = 0;
    int m_turn = 0;
    double m_longestScroll = -1, m_longestMenu = -1;
};

// The bare references run in this process too. Their memory is given back
// to the system and the peak resident size set back to the present one, so
// that PeakResidentKiB tells the peak of what runs after.
inline void StartPeak()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}