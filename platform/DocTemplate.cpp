/*
 * Keeps at most one document and its frame. The first OpenDocumentFile creates both from the
 * runtime classes and loads the frame; later calls reuse them and only reset the title and run
 * OnNewDocument again. A failure while creating them discards both, so the next call starts over.
 */
#include "DocTemplate.h"

#include "FrameWnd.h"

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : m_nIDResource(resourceId), m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass)
{
}

CSingleDocTemplate::~CSingleDocTemplate() { CloseAllDocuments(); }

void CSingleDocTemplate::CloseAllDocuments()
{
    // The frame is released first, while the document it shows still exists.
    m_pFrame.reset();
    m_pOnlyDoc.reset();
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR, BOOL makeVisible)
{
    CWinApp* app = AfxGetApp();
    bool created = false;
    if (!m_pOnlyDoc) {
        m_pOnlyDoc.reset(dynamic_cast<CDocument*>(m_pDocClass->CreateObject()));
        if (!m_pOnlyDoc)
            return nullptr;
        std::unique_ptr<CFrameWnd> frame(dynamic_cast<CFrameWnd*>(m_pFrameClass->CreateObject()));
        CCreateContext context;
        context.m_pCurrentDoc = m_pOnlyDoc.get();
        context.m_pNewViewClass = m_pViewClass;
        if (!frame || !frame->LoadFrame(m_nIDResource, &context)) {
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
            frame.reset();
            CloseAllDocuments();
            return nullptr;
        }
        m_pFrame = std::move(frame);
        created = true;
    }
    CFrameWnd* frame = m_pFrame.get();

    // The frame shows each new title at once.
    m_pOnlyDoc->SetTitle(AfxFindString(AFX_IDS_UNTITLED) ? AfxFindString(AFX_IDS_UNTITLED) : "");
    if (frame)
        frame->OnUpdateFrameTitle();
    // For a reused document a failed OnNewDocument keeps document and frame; only a freshly made
    // pair is discarded.
    if (!m_pOnlyDoc->OnNewDocument()) {
        if (created)
            CloseAllDocuments();
        return nullptr;
    }
    if (created && app && !app->m_pMainWnd)
        app->m_pMainWnd = frame;
    if (frame)
        frame->InitialUpdateFrame(m_pOnlyDoc.get(), makeVisible && created ? FALSE : makeVisible);
    return m_pOnlyDoc.get();
}
