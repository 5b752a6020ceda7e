#pragma once
// The view: owns the record list and the open record file, and runs every
// command that touches records.

#include "DocView.h"
#include "ListRowSink.h"
#include "TevListCtrl.h"
#include "ViewState.h"

#include <memory>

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

    void OnRecordAdd();
    void OnRecordModify();
    void OnRecordDelete();
    void OnRecordQuery();

    // Runs a SELECT of whole records and puts each row into the list. A
    // query the operator typed runs confined: one statement, reading only,
    // until kQueryTimeLimitMs is up.
    void LoadRows(const StatementText& sql, RowPlacement placement, int item, bool typedQuery = false);

    // The record commands' enabling rules.
    void OnUpdateRecordAdd(CCmdUI* pCmdUI);
    void OnUpdateRecordModify(CCmdUI* pCmdUI);
    void OnUpdateRecordDelete(CCmdUI* pCmdUI);

private:
    friend class ViewTestAccess;

    // The enabling rule every record command starts from: the list exists
    // and a record file is open.
    bool IsRecordFileOpen() const;
    // True when the result has every column of a record, under its name;
    // `found` then tells where each stands. Otherwise the operator is told,
    // in the SELECT's error format, that the file is no record file.
    bool HasRecordColumns(const ResultTable& table, RecordColumns* found);
    // The ID text of a list row when it is an integer, as every ID the
    // program wrote is; otherwise the operator is told, in Delete's or
    // Modify's error format, that the row cannot be changed, and the result
    // is empty.
    CString RowIdText(int row, bool forDelete);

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

private:
    CQuorvantelView& m_view;
};
