#pragma once
// Document and view: the document holds the program's data (here: none), the
// view shows it inside the frame and takes the commands first.

#include "Wnd.h"

class CDocument;
class CView;
class CFrameWnd;
class CDocTemplate;

// Stands in for a stream of a document's contents; the program's document
// reads and writes nothing.
class CArchive {
public:
    explicit CArchive(bool storing) : m_bStoring(storing) {}
    BOOL IsStoring() const { return m_bStoring; }
private:
    bool m_bStoring;
};

// What a frame needs to create its view.
class CCreateContext {
public:
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
};

class CDocument : public CCmdTarget {
public:
    virtual BOOL OnNewDocument();
    virtual void Serialize(CArchive& ar);
    virtual void DeleteContents() {}

    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR title);

    void AddView(CView* view);
    CView* GetFirstView() const { return m_pView; }
    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
    void SetDocTemplate(CDocTemplate* docTemplate) { m_pDocTemplate = docTemplate; }

private:
    CString m_strTitle;
    CView* m_pView = nullptr;
    CDocTemplate* m_pDocTemplate = nullptr;
};

class CView : public CWnd {
public:
    CDocument* GetDocument() const { return m_pDocument; }
    void SetDocument(CDocument* document) { m_pDocument = document; }
    // The frame whose window holds the view's, or nullptr.
    CFrameWnd* GetParentFrame() const;

    // Routes a command to the view's own map, then to its document's.
    BOOL OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;

    // Creates the view's window inside the frame.
    BOOL Create(CWnd* parent, UINT id, CCreateContext* context);

    virtual void OnInitialUpdate();
    virtual void OnDraw(void* dc) = 0;

protected:
    CDocument* m_pDocument = nullptr;
};
