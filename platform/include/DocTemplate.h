#pragma once
// The single-document template: one document, shown by one view in one
// frame, all made the first time a document is opened and reused after.

#include "WinApp.h"

class CFrameWnd;

class CSingleDocTemplate : public CDocTemplate {
public:
    CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);
    ~CSingleDocTemplate() override;

    // Creates the document, frame and view the first time; afterwards reuses
    // the document. The program's document is always new: `pathName` is
    // null (files handed to the program are the application's to open).
    CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible = TRUE) override;
    // The frame goes first, with its view; the document after it.
    void CloseAllDocuments() override;

private:
    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    std::unique_ptr<CDocument> m_pOnlyDoc;
    std::unique_ptr<CFrameWnd> m_pFrame;
};
