#pragma once
// The view: owns the record list and the open record file, and runs every
// command that touches records.

#include "DocView.h"
#include "File.h"
#include "TevListCtrl.h"
#include "ResultTable.h"
#include "TablePrinter.h"
#include "ViewState.h"

#include <memory>
#include <vector>

struct StatementText;

inline constexpr UINT IDC_RECORD_LIST = 101;

// Where LoadRows puts each row it reads.
enum RowPlacement {
    PlaceInsertAt = 0,  // a new row at the index, which then names it
    PlaceReplace = 1,   // over the texts of the row at the index
    PlaceAppend = 2,    // a new row at the end
};

class CQuorvantelView : public CView {
    DECLARE_DYNCREATE(CQuorvantelView)
public:
    CQuorvantelView();
    ~CQuorvantelView() override;

    void OnInitialUpdate() override;
    void OnDraw(void* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

    void OnFileNew();
    void OnFileOpen();
    // File Open's steps for a file chosen elsewhere: named on the command
    // line or dropped on the window. TRUE when it opened as a record file.
    BOOL OpenRecordFileAt(const CString& path);
    void OnFileExport();
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();

    void OnRecordAdd();
    void OnRecordModify();
    void OnRecordDelete();
    void OnRecordQuery();

    // Runs a SELECT of whole records and puts each row into the list. A
    // query the operator typed runs confined: one statement, reading only,
    // for at most ten seconds.
    void LoadRows(const StatementText& sql, int placement, int item, bool typedQuery = false);

    // The record commands' enabling rules.
    void OnUpdateRecordAdd(CCmdUI* pCmdUI);
    void OnUpdateRecordModify(CCmdUI* pCmdUI);
    void OnUpdateRecordDelete(CCmdUI* pCmdUI);

    CTevListCtrl m_list;
    std::unique_ptr<ViewState> m_state;

private:
    // Opens the record file at the CP936 path as the view's database and
    // takes the shared lock that tells other copies of the program it is in
    // use. Returns SQLite's result code; on failure nothing is open.
    int OpenRecordFile(const CString& path);
    // Closes the open database, if any, and gives up its lock.
    void CloseRecordFile();
    // True when the result has every column of a record; otherwise the
    // operator is told, in the SELECT's error format, that the file is no
    // record file.
    bool HasRecordColumns(const ResultTable& table);
    // The ID text of a list row when it is an integer, as every ID the
    // program wrote is; otherwise the operator is told, in Delete's or
    // Modify's error format, that the row cannot be changed, and the result
    // is empty.
    CString RowIdText(int row, bool forDelete);
    // The label of the first field of the record that the record dialog
    // could not show as stored, or empty when it shows every field
    // faithfully. A field that is not text (or, for the sort number, not a
    // finite number), holds a zero byte, is not valid UTF-8 or has a
    // character CP936 lacks would be written back changed.
    // Returns the result code of the query that looks; `field` gets the
    // label, `error` the text of a failed query.
    int UnfaithfulField(const CString& idText, CString* field, CString* error);
    // The rows that printing and export take, as listed: the selected rows
    // when more than one is selected, else every row.
    std::vector<int> ListedRows() const;
    // The listed rows as the printer takes them, with the record file's path
    // and the time in the margins.
    PrintTable ListTable(const std::vector<int>& rows) const;
    // Prints the listed rows, through the print dialog or without it.
    void PrintListed(BOOL withDialog);
    // True when `pages` are few enough, or the operator has said yes to
    // doing them (`verb`: printing or previewing).
    bool ConfirmPages(int pages, const char* verb);

    // Held (shared) while the database is open.
    CFile m_recordLock;

protected:
    DECLARE_MESSAGE_MAP()
};
