#pragma once
// Document and view: the document holds the program's data (here: none), the
// view shows it inside the frame and takes the commands first.

#include "Wnd.h"

class CDocument;
class CView;

// Stands in for a stream of a document's contents; the program's document
// reads and writes nothing, so it carries nothing.
class CArchive {};

// What a frame needs to create its view.
class CCreateContext {
public:
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
};

class CDocument : public CCmdTarget {
public:
    virtual BOOL OnNewDocument();
    // Opens the file for reading (others may read it too), runs Serialize
    // unless it is empty, and closes it; a failure is reported to the
    // operator and FALSE returned.
    BOOL OnOpenDocument(LPCTSTR pathName);
    virtual void Serialize(CArchive& ar);

    // The title and the path; the frame that shows the document shows the
    // title once its template tells it.
    const CString& GetTitle() const { return m_strTitle; }
    void SetTitle(LPCTSTR title);
    const CString& GetPathName() const { return m_strPathName; }
    // Sets the path, and the file's name without its folder as the title.
    void SetPathName(LPCTSTR pathName);

    // The view shows this document from now on.
    void AddView(CView* view);

private:
    CString m_strTitle;
    CString m_strPathName;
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
    // Printing: the program's view draws nothing, so there is nothing to
    // print; the commands are accepted and do nothing.
    void OnFilePrint() {}
    void OnFilePrintPreview() {}

protected:
    CDocument* m_pDocument = nullptr;
};
