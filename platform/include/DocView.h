#pragma once
// Document and view: the document holds the program's data (here: none), the
// view shows it inside the frame and takes the commands first.

#include "Wnd.h"

class CDocument;
class CView;

// What a frame needs to create its view.
class CCreateContext {
public:
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
};

class CDocument : public CCmdTarget {
public:
    virtual BOOL OnNewDocument();

    // The title; the frame that shows the document shows it once its
    // template tells it.
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(LPCTSTR title);

    // The view shows this document from now on.
    void AddView(CView* view);

private:
    CString m_strTitle;
};

class CView : public CWnd {
public:
    CDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(CDocument* document) { m_pDocument = document; }

    // Routes a command to the view's own map, then to its document's.
    BOOL OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;

    // Creates the view's window inside the frame.
    BOOL Create(CWnd* parent, UINT id, CCreateContext* context);

    virtual void OnInitialUpdate();
    virtual void OnDraw(void* dc) = 0;

protected:
    CDocument* m_pDocument = nullptr;
};
