#pragma once
// A table of texts on paper. The view hands down what to print: the columns'
// headings and their shares of the page's width, the rows' texts and the
// texts of the margins; the printer cuts the rows into pages (a row too
// tall for what is left of a page goes on to the next, a row taller than a
// page is split between lines), wraps every text within its column and
// repeats the headings at the top of every page. Paper: A4 landscape unless
// the operator chooses otherwise.

#include "Wnd.h"

#include <functional>
#include <memory>
#include <vector>

// What to print. Every text is CP936.
struct PrintTable {
    CString headLeft;                                    // top left of every page
    CString headRight;                                   // top right of every page
    std::function<CString(int page, int pages)> foot;    // centred at the foot of page `page` (from 1) of `pages`
    std::vector<CString> headings;                       // one per column
    std::vector<int> widths;                             // each column's share of the width
    int rowCount = 0;
    std::function<CString(int row, int column)> cell;    // the text of a cell
};

enum class PrintResult {
    Printed,    // every page went to the printer (or file)
    Cancelled,  // the operator stopped it; nothing of it is left in a file
    Failed,     // the printer or file could not take the pages
};

class CTablePrinter {
public:
    // Dialogs and progress windows belong to `parent` (the main window when
    // null).
    explicit CTablePrinter(PrintTable table, CWnd* parent = nullptr);
    ~CTablePrinter();
    CTablePrinter(const CTablePrinter&) = delete;
    CTablePrinter& operator=(const CTablePrinter&) = delete;

    // Lets the operator choose the printer, paper and pages in the print
    // dialog; without `showDialog` the pages go, unasked, to the printer
    // named (the default printer when the name is empty). IDOK or IDCANCEL.
    int ChoosePrinter(BOOL showDialog, const CString& printerName = CString());
    // The file the pages go to when the operator chose to print to a file
    // (CP936); empty when they go to a printer.
    CString GetFileName() const;
    // Cuts the rows into pages for the chosen paper, with a progress window
    // showing `progressText` while that takes long. FALSE when the operator
    // cancelled.
    BOOL Paginate(LPCTSTR progressText);
    // The number of pages printing gives: every page, or those of the range
    // the operator chose in the print dialog.
    int GetPageCount() const;
    // Prints those pages with a progress window showing `progressText`. A
    // file is written whole or not at all: a cancel or a failure leaves an
    // earlier file as it was. On failure `device` names the printer or file
    // that failed, or is empty when there is no printer at all.
    PrintResult Print(LPCTSTR progressText, CString* device);
    // Shows every page in the preview window until the operator closes it;
    // drawing the pages shows `progressText` while it takes long, and
    // cancelling it ends the preview. TRUE when the operator closed it
    // asking to print: the caller then prints, through ChoosePrinter, with
    // the paper chosen in the preview.
    BOOL Preview(LPCTSTR paginateText, LPCTSTR progressText);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
