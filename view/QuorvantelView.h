#pragma once
// The view: owns the record list and the open record file, and runs every
// command that touches records.

#include "DocView.h"
#include "TevListCtrl.h"
#include "ViewState.h"

#include <memory>

inline constexpr UINT IDC_RECORD_LIST = 101;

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

    // The record commands' enabling rules.
    void OnUpdateRecordAdd(CCmdUI* pCmdUI);
    void OnUpdateRecordModify(CCmdUI* pCmdUI);
    void OnUpdateRecordDelete(CCmdUI* pCmdUI);

    CTevListCtrl m_list;
    std::unique_ptr<ViewState> m_state;

protected:
    DECLARE_MESSAGE_MAP()
};
