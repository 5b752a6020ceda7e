#include "TablePrinter.h"

#include "OperatorSeam.h"
#include "ProgressDialog.h"
#include "QtText.h"
#include "QtWindow.h"
#include "WholeFile.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>

namespace {

// Sizes on paper.
constexpr double kPageMarginMm = 12.0;
constexpr double kBodyPoints = 9.0;
constexpr double kMarginTextPoints = 8.0;
constexpr double kCellPaddingXMm = 0.8;
constexpr double kCellPaddingYMm = 0.5;
constexpr double kGapMm = 2.0;
constexpr double kRuleMm = 0.15;
// How many rows are cut into pages between two looks at the progress window.
constexpr int kRowsPerStep = 64;

// The fonts that hold the Chinese characters, tried in this order.
const QStringList kFamilies = {
    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Sans Serif"),
};

QFont PrintFont(double points, bool bold)
{
    QFont font;
    font.setFamilies(kFamilies);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A text as the page shows it: each line break (CR LF, CR or LF) one line
// separator, tabs as blanks.
QString PageText(const CString& text)
{
    QString shown = ToQString(text);
    shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    shown.replace(u'\r', QChar::LineSeparator);
    shown.replace(u'\n', QChar::LineSeparator);
    shown.replace(u'\t', u' ');
    return shown;
}

// A text wrapped to `width`, anywhere if no word boundary serves; each line
// placed `lineHeight` below the one before.
void WrapText(QTextLayout& layout, double width, double lineHeight)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int index = 0;; ++index) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, index * lineHeight));
    }
    layout.endLayout();
}

// Where a page begins: a row, and the first of its lines on that page.
struct PageStart {
    int row;
    int line;
};

// The paper the pages are cut for until the operator chooses another.
void SetDefaultPaper(QPrinter& printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm), QPageLayout::Millimeter);
}

// The PDF file at `path` (the system's form) ends as every PDF ends. The
// PDF writer does not tell of a write that failed, as on a full disk: what
// it left is cut short.
bool EndsAsPdf(const std::string& path)
{
    constexpr qint64 kTail = 1024;
    QFile pdf(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!pdf.open(QIODevice::ReadOnly) || !pdf.seek(std::max<qint64>(0, pdf.size() - kTail)))
        return false;
    return pdf.read(kTail).trimmed().endsWith("%%EOF");
}

} // namespace

struct CTablePrinter::Impl {
    PrintTable table;
    CWnd* parent = nullptr;
    QPrinter printer{QPrinter::HighResolution};

    // The geometry of a page, in the printer's pixels, from the top left of
    // the printable area; set by Measure.
    QRectF paintRect;           // the printable area the pages were cut for
    int resolution = 0;
    QFont body, heading, margin;
    std::optional<QFontMetricsF> bodyMetrics, headingMetrics;
    double lineHeight = 0;      // of a line of a cell
    double marginLineHeight = 0;
    double padX = 0, padY = 0;
    double rule = 0;
    std::vector<double> columnLeft;  // one more than the columns: the right edge last
    double headLeftWidth = 0;   // the room of the top left text
    double tableTop = 0;        // the headings' row
    int headingLines = 1;
    double bodyTop = 0;         // the first row
    double bodyHeight = 0;      // the room for rows on a page
    double footTop = 0;

    std::vector<PageStart> pages;

    double Mm(double mm) const { return mm * resolution / 25.4; }
    int Columns() const { return static_cast<int>(table.headings.size()); }
    double ColumnWidth(int column) const { return columnLeft[static_cast<size_t>(column) + 1] - columnLeft[static_cast<size_t>(column)]; }
    double TextWidth(int column) const { return std::max(1.0, ColumnWidth(column) - 2 * padX); }
    // The height of a row's piece of `lines` lines.
    double PieceHeight(int lines) const { return lines * lineHeight + 2 * padY; }

    // True when the paper or the printer's resolution is not what the pages
    // were cut for.
    bool Changed() const
    {
        return printer.resolution() != resolution || printer.pageLayout().paintRectPixels(printer.resolution()) != paintRect.toRect();
    }

    void Measure()
    {
        resolution = printer.resolution();
        paintRect = printer.pageLayout().paintRectPixels(resolution);
        body = QFont(PrintFont(kBodyPoints, false), &printer);
        heading = QFont(PrintFont(kBodyPoints, true), &printer);
        margin = QFont(PrintFont(kMarginTextPoints, false), &printer);
        bodyMetrics.emplace(body, &printer);
        headingMetrics.emplace(heading, &printer);
        lineHeight = std::ceil(std::max(bodyMetrics->lineSpacing(), headingMetrics->lineSpacing()));
        marginLineHeight = std::ceil(QFontMetricsF(margin, &printer).lineSpacing());
        padX = Mm(kCellPaddingXMm);
        padY = Mm(kCellPaddingYMm);
        rule = Mm(kRuleMm);

        const double width = paintRect.width();
        const double shares = std::max(1, std::accumulate(table.widths.begin(), table.widths.end(), 0));
        columnLeft.assign(1, 0.0);
        int sum = 0;
        for (int share : table.widths) {
            sum += share;
            columnLeft.push_back(width * sum / shares);
        }

        // The top right text keeps its one line; the top left one wraps in
        // the room beside it.
        const double rightWidth = QFontMetricsF(margin, &printer).horizontalAdvance(ToQString(table.headRight));
        headLeftWidth = std::max(width / 4, width - rightWidth - Mm(5));
        QTextLayout head(PageText(table.headLeft), margin, &printer);
        WrapText(head, headLeftWidth, marginLineHeight);
        tableTop = std::max(1, head.lineCount()) * marginLineHeight + Mm(kGapMm);

        headingLines = 1;
        for (int column = 0; column < Columns(); ++column)
            headingLines = std::max(headingLines, Lines(table.headings[static_cast<size_t>(column)], column, heading, *headingMetrics));
        bodyTop = tableTop + PieceHeight(headingLines);
        footTop = paintRect.height() - marginLineHeight;
        // At least one line a page, however small the paper.
        bodyHeight = std::max(footTop - Mm(kGapMm) - bodyTop, PieceHeight(1));
    }

    // The number of lines a cell's text takes in its column (1 for none).
    int Lines(const CString& text, int column, const QFont& font, const QFontMetricsF& metrics) const
    {
        if (text.IsEmpty())
            return 1;
        const QString shown = PageText(text);
        const double width = TextWidth(column);
        if (!shown.contains(QChar::LineSeparator) && metrics.horizontalAdvance(shown) <= width)
            return 1;
        QTextLayout layout(shown, font, &printer);
        WrapText(layout, width, lineHeight);
        return std::max(1, layout.lineCount());
    }

    int RowLines(int row) const
    {
        int lines = 1;
        for (int column = 0; column < Columns(); ++column)
            lines = std::max(lines, Lines(table.cell(row, column), column, body, *bodyMetrics));
        return lines;
    }

    // Cuts the rows into pages: a row goes whole on the page where it
    // begins if it fits there, else whole on the next; a row taller than a
    // page fills pages one after another.
    bool Paginate(const char* progressText)
    {
        Measure();
        pages.assign(1, PageStart{0, 0});
        CProgressDialog progress(progressText, table.rowCount, parent);
        double used = 0;
        for (int row = 0; row < table.rowCount; ++row) {
            if (row % kRowsPerStep == 0 && !progress.SetPos(row))
                return false;
            const int lines = RowLines(row);
            for (int line = 0; line < lines;) {
                const double whole = PieceHeight(lines - line);
                if (used + whole <= bodyHeight) {
                    used += whole;
                    break;
                }
                if (used > 0 && whole <= bodyHeight) {
                    pages.push_back({row, line});
                    used = 0;
                    continue;
                }
                const int fit = static_cast<int>((bodyHeight - used - 2 * padY) / lineHeight);
                if (fit > 0)
                    line += fit;
                pages.push_back({row, line});
                used = 0;
            }
        }
        progress.SetPos(table.rowCount);
        return true;
    }

    // The first and last page (from 0) that printing gives.
    std::pair<int, int> PrintedPages() const
    {
        const int count = static_cast<int>(pages.size());
        if (printer.printRange() != QPrinter::PageRange || printer.fromPage() == 0)
            return {0, count - 1};
        return {printer.fromPage() - 1, std::min(printer.toPage(), count) - 1};
    }

    // The texts of a row laid out in their columns; the number of lines of
    // the tallest.
    using RowLayout = std::vector<std::unique_ptr<QTextLayout>>;
    int LayOut(RowLayout& cells, const std::function<CString(int column)>& text, const QFont& font) const
    {
        int lines = 1;
        cells.clear();
        for (int column = 0; column < Columns(); ++column) {
            cells.push_back(std::make_unique<QTextLayout>(PageText(text(column)), font, &printer));
            WrapText(*cells.back(), TextWidth(column), lineHeight);
            lines = std::max(lines, cells.back()->lineCount());
        }
        return lines;
    }

    // Draws lines [first, last) of each cell of a row, the first at `top`.
    void DrawRow(QPainter& painter, const RowLayout& cells, double top, int first, int last) const
    {
        for (int column = 0; column < Columns(); ++column) {
            const QTextLayout& layout = *cells[static_cast<size_t>(column)];
            const QPointF at(columnLeft[static_cast<size_t>(column)] + padX, top + padY - first * lineHeight);
            for (int index = first; index < std::min(last, layout.lineCount()); ++index)
                layout.lineAt(index).draw(&painter, at);
        }
    }

    void DrawPage(QPainter& painter, int page) const
    {
        const double width = paintRect.width();
        const int pageCount = static_cast<int>(pages.size());
        painter.setPen(Qt::black);

        // The margins' texts.
        QTextLayout head(PageText(table.headLeft), margin, &printer);
        WrapText(head, headLeftWidth, marginLineHeight);
        head.draw(&painter, QPointF(0, 0));
        painter.setFont(margin);
        const QFontMetricsF marginMetrics(margin, &printer);
        const QString right = ToQString(table.headRight);
        painter.drawText(QPointF(width - marginMetrics.horizontalAdvance(right), marginMetrics.ascent()), right);
        const QString foot = table.foot ? ToQString(table.foot(page + 1, pageCount)) : QString();
        painter.drawText(QPointF((width - marginMetrics.horizontalAdvance(foot)) / 2, footTop + marginMetrics.ascent()), foot);

        // The headings.
        painter.fillRect(QRectF(0, tableTop, width, bodyTop - tableTop), QColor(225, 225, 225));
        RowLayout cells;
        LayOut(cells, [this](int column) { return table.headings[static_cast<size_t>(column)]; }, heading);
        DrawRow(painter, cells, tableTop, 0, headingLines);

        // The rows of this page, each whole or the piece that falls here.
        const PageStart start = pages[static_cast<size_t>(page)];
        const PageStart end = page + 1 < pageCount ? pages[static_cast<size_t>(page) + 1] : PageStart{table.rowCount, 0};
        QPen pen(Qt::black);
        pen.setWidthF(rule);
        double y = bodyTop;
        std::vector<double> rowBottoms;
        for (int row = start.row; row < table.rowCount && (row < end.row || (row == end.row && end.line > 0)); ++row) {
            const int lines = LayOut(cells, [this, row](int column) { return table.cell(row, column); }, body);
            const int first = row == start.row ? start.line : 0;
            // The pages were cut for the same lines; the room left on the
            // page bounds them all the same.
            const int room = static_cast<int>((bodyTop + bodyHeight - y - 2 * padY) / lineHeight + 1e-6);
            const int last = std::min(row == end.row ? end.line : lines, first + std::max(room, 1));
            DrawRow(painter, cells, y, first, last);
            y += PieceHeight(last - first);
            rowBottoms.push_back(y);
        }

        // The rules: around the headings, under each row, between columns.
        painter.setPen(pen);
        for (double top : {tableTop, bodyTop})
            painter.drawLine(QLineF(0, top, width, top));
        for (double bottom : rowBottoms)
            painter.drawLine(QLineF(0, bottom, width, bottom));
        for (double x : columnLeft)
            painter.drawLine(QLineF(x, tableTop, x, y));
    }

    // Draws pages [first, last] on the target's pages. A print job that the
    // operator cancels is aborted when `abortOnCancel`.
    enum class Drawn { All, Cancelled, Failed };
    Drawn DrawPages(QPrinter& target, int first, int last, const char* progressText, bool abortOnCancel) const
    {
        CProgressDialog progress(progressText, last - first + 1, parent);
        QPainter painter;
        if (!painter.begin(&target))
            return Drawn::Failed;
        for (int page = first; page <= last; ++page) {
            if (!progress.SetPos(page - first)) {
                if (abortOnCancel)
                    target.abort();
                painter.end();
                return Drawn::Cancelled;
            }
            if (page != first && !target.newPage()) {
                painter.end();
                return Drawn::Failed;
            }
            DrawPage(painter, page);
        }
        progress.SetPos(last - first + 1);
        return painter.end() ? Drawn::All : Drawn::Failed;
    }
};

CTablePrinter::CTablePrinter(PrintTable table, CWnd* parent) : m_impl(std::make_unique<Impl>())
{
    m_impl->table = std::move(table);
    m_impl->parent = parent ? parent : AfxGetMainWnd();
    SetDefaultPaper(m_impl->printer);
}

CTablePrinter::~CTablePrinter() = default;

int CTablePrinter::ChoosePrinter(BOOL showDialog, const CString& printerName)
{
    if (!printerName.IsEmpty()) {
        // A printer brings its own default paper; the program's is kept.
        m_impl->printer.setPrinterName(ToQString(printerName));
        SetDefaultPaper(m_impl->printer);
    }
    return OperatorSeam::Host().PrintDialog(WidgetOf(m_impl->parent), m_impl->printer, showDialog != FALSE);
}

BOOL CTablePrinter::Paginate(LPCTSTR progressText)
{
    return m_impl->Paginate(progressText) ? TRUE : FALSE;
}

int CTablePrinter::GetPageCount() const
{
    const auto [first, last] = m_impl->PrintedPages();
    return std::max(0, last - first + 1);
}

CString CTablePrinter::GetFileName() const
{
    const QPrinter& printer = m_impl->printer;
    return printer.outputFormat() == QPrinter::PdfFormat ? FromQString(printer.outputFileName()) : CString();
}

PrintResult CTablePrinter::Print(LPCTSTR progressText, CString* device)
{
    QPrinter& printer = m_impl->printer;
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    *device = FromQString(file.isEmpty() ? printer.printerName() : file);
    const auto [first, last] = m_impl->PrintedPages();
    if (first > last)
        return PrintResult::Printed;
    // A file gets the pages whole or not at all: they go to a new file that
    // takes its place once every page is in it, and a cancel or a failure
    // leaves an earlier file as it was. What a crash left beside it goes.
    WholeFile pages;
    int error = 0;
    if (!file.isEmpty()) {
        const std::string target = QFile::encodeName(file).toStdString();
        WholeFile::RemoveStaleTemporaries(target);
        if (!pages.Begin(target, WholeFile::kModeFromMask, &error))
            return PrintResult::Failed;
        printer.setOutputFileName(QFile::decodeName(QByteArray::fromStdString(pages.Path())));
    }
    Impl::Drawn drawn = m_impl->DrawPages(printer, first, last, progressText, true);
    if (!file.isEmpty()) {
        printer.setOutputFileName(file);
        if (drawn == Impl::Drawn::All && (!EndsAsPdf(pages.Path()) || !pages.Commit(&error)))
            drawn = Impl::Drawn::Failed;
    }
    switch (drawn) {
    case Impl::Drawn::All: return PrintResult::Printed;
    case Impl::Drawn::Cancelled: return PrintResult::Cancelled;
    default: return PrintResult::Failed;
    }
}

BOOL CTablePrinter::Preview(LPCTSTR paginateText, LPCTSTR progressText)
{
    return OperatorSeam::Host().PrintPreview(WidgetOf(m_impl->parent), m_impl->printer, [this, paginateText, progressText](QPrinter& target) {
        // The operator may have changed the paper in the preview.
        if (m_impl->Changed() && !m_impl->Paginate(paginateText))
            return false;
        return m_impl->DrawPages(target, 0, static_cast<int>(m_impl->pages.size()) - 1, progressText, false) == Impl::Drawn::All;
    }) ? TRUE : FALSE;
}
