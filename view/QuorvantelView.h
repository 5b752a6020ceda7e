#pragma once
// The view: owns the record list and the open record file, and runs every
// command that touches records.

#include "DocView.h"
#include "ListRowSink.h"
#include "TevListCtrl.h"
#include "TablePrinter.h"
#include "ViewState.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDialogConnect;
class CDialogQuery;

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
    // line or dropped on the window. TRUE when it opened as a record file;
    // its records then go on arriving in the list after the call.
    BOOL OpenRecordFileAt(const CString& path);
    // Waits for File Open's records and backup, for a start that needs the
    // whole list at once (printing from the command line). TRUE when the
    // file is open with every one of its records listed.
    BOOL CompleteOpening();
    // Connects to the office's register on a server, as File Open opens a
    // record file.
    void OnFileConnect();
    // The same for a register named on the command line by a libpq URI
    // (UTF-8). TRUE when its records are being listed.
    BOOL ConnectServerAt(const std::string& uri);
    // The register moved between a server and a record file
    // (RegisterTransfer.h).
    void OnFileSaveAsRecordFile();
    void OnFileUpload();
    void OnFileImport();
    void OnFileExport();
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();

    void OnRecordAdd();
    void OnRecordModify();
    void OnRecordDelete();
    void OnRecordQuery();

    // Puts each record that `read` hands over into the list, placed as
    // `placement` says; a failed reading leaves the list as it was and is
    // reported in the SELECT's error format.
    void ListRows(RowPlacement placement, int item, const std::function<int(RowSink*, CString*)>& read);

    // The enabling rules: File New and File Open wait for a list to be
    // complete, as every record command does.
    void OnUpdateFileNewOpen(CCmdUI* pCmdUI);
    void OnUpdateRecordAdd(CCmdUI* pCmdUI);
    // Add and Import: the record commands that only write, for a login
    // that may.
    void OnUpdateRecordWrite(CCmdUI* pCmdUI);
    // Save As Record File: a server's register, completely listed. Upload:
    // a record file, completely listed.
    void OnUpdateFileSaveAsRecordFile(CCmdUI* pCmdUI);
    void OnUpdateFileUpload(CCmdUI* pCmdUI);
    void OnUpdateRecordModify(CCmdUI* pCmdUI);
    void OnUpdateRecordDelete(CCmdUI* pCmdUI);

private:
    friend class ViewTestAccess;

    // The enabling rule every record command starts from: the list exists,
    // a record file is open and every one of its records is listed.
    bool IsRecordFileOpen() const;
    // File Open's rows that have arrived go into the list; once every row
    // is there and the backup is written, the opening ends (EndOpening).
    void TakeArrivedRows();
    // Lists the rows of a listing begun as they arrive, from now until it
    // ends (TakeArrivedRows, EndOpening).
    void ListArrivingRows(std::unique_ptr<FileOpening> opening);
    // Puts the finished rows of File Open's listing into the list.
    void ListFinishedRows(Listing& listing);
    // Ends File Open's work: the last rows are listed, and a failed backup
    // or reading takes every row read back out and is reported. True when
    // every record is listed and backed up.
    bool EndOpening();
    // Lists the records of `range` in an empty list, newest first, read on
    // a thread a core as File Open reads them; reports a failure as
    // ListRows does.
    void ListStoredRange(const IdRange& range);
    // Connects as the login the connect dialog is filled in with, asking
    // again while the server does not take the password. `uri`, when not
    // empty, is the URI the dialog was filled in from, which is connected
    // to while its fields stand as it gave them. TRUE when the register's
    // records are being listed.
    BOOL ConnectAsked(CDialogConnect& dlg, const std::string& uri);
    // Opens the register `server` connected to with `connected` (Connect's
    // result), or tells the operator why not (of the server `target`): a
    // database without a register is offered one. The register open before
    // stays open unless the new one opens. TRUE when its records are being
    // listed.
    BOOL OpenServer(std::unique_ptr<ServerRegister> server, int connected, const CString& error, const CString& target);
    // Waits for the backup. When it failed, the record file is closed, the
    // path and the highest ID are those from before, and the operator is
    // told (of the file at `path`); false then. A file that did not open
    // and list as a record file (`opened` false) leaves an earlier backup
    // that is one as it was, and the operator is told so.
    bool FinishBackup(FileOpening& opening, const CString& path, bool opened);
    // True when the result has every column of a record, under its name;
    // `found` then tells where each stands. Otherwise the operator is told,
    // in the SELECT's error format, that the file is no record file.
    bool HasRecordColumns(const ResultTable& table, RecordColumns* found);
    // The ID text of a list row when it is an integer, as every ID the
    // program wrote is; otherwise the operator is told, in Delete's or
    // Modify's error format, that the row cannot be changed, and the result
    // is empty.
    CString RowIdText(int row, bool forDelete);
    // The nine texts of a list row, as shown.
    std::vector<CString> ListedTexts(int row) const;
    // The rows that printing and export take, as listed: the selected rows
    // when more than one is selected, else every row.
    std::vector<int> ListedRows() const;
    // The listed rows as the printer takes them, with the record file's path
    // and the time in the margins.
    PrintTable ListTable(const std::vector<int>& rows) const;
    // Prints the listed rows, through the print dialog or without it.
    void PrintListed(BOOL withDialog);
    // Prints the pages of `printer`, through the print dialog or without
    // it: every printout, from a command or from the preview, goes this
    // way, so that none is written over a file that must be kept.
    void PrintWith(CTablePrinter& printer, BOOL withDialog);
    // True when `pages` are few enough, or the operator has said yes to
    // doing them (`verb`: printing or previewing).
    bool ConfirmPages(int pages, const char* verb);

    CTevListCtrl m_list;
    std::unique_ptr<ViewState> m_state;

protected:
    DECLARE_MESSAGE_MAP()
};

// What tests and the benchmark reach of the view: the state and the list the
// commands work on, to prepare a case and to look at what a command left.
class ViewTestAccess {
public:
    explicit ViewTestAccess(CQuorvantelView& view) : m_view(view) {}
    ViewState& State() const { return *m_view.m_state; }
    CListCtrl& List() const { return m_view.m_list; }
    // False while File Open's records are still arriving or its backup is
    // being written.
    bool ListComplete() const { return !m_view.m_state->opening; }

private:
    CQuorvantelView& m_view;
};
