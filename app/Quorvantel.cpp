#include "Quorvantel.h"

#include "AboutDlg.h"
#include "Encoding.h"
#include "DocTemplate.h"
#include "MainFrm.h"
#include "QuorvantelDoc.h"
#include "QuorvantelResources.h"
#include "QuorvantelView.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CQuorvantelApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
    ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
END_MESSAGE_MAP()

CQuorvantelApp theApp;

CQuorvantelApp::CQuorvantelApp()
{
    m_dwRestartManagerSupportFlags = AFX_RESTART_MANAGER_SUPPORT_ALL_ASPECTS;
    SetAppID("Quorvantel.AppID.NoVersion");
}

BOOL CQuorvantelApp::InitInstance()
{
    AfxSetResources(QuorvantelResources());
    CWinApp::InitInstance();
    SetRegistryKey("应用程序向导生成的本地应用程序");
    LoadStdProfileSettings(4);

    CSingleDocTemplate* docTemplate = new CSingleDocTemplate(
        IDR_MAINFRAME,
        RUNTIME_CLASS(CQuorvantelDoc),
        RUNTIME_CLASS(CMainFrame),
        RUNTIME_CLASS(CQuorvantelView));
    AddDocTemplate(docTemplate);

    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    EnableShellOpen();
    RegisterShellFileTypes(TRUE);
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;

    m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    m_pMainWnd->UpdateWindow();
    m_pMainWnd->DragAcceptFiles();
    return TRUE;
}

int CQuorvantelApp::ExitInstance()
{
    return CWinApp::ExitInstance();
}

CDocument* CQuorvantelApp::OpenDocumentFile(LPCTSTR pathName)
{
    // At start-up the file waits for the window of a normal start, which
    // the operator sees first unless the start only prints.
    if (!m_pMainWnd) {
        OnFileNew();
        if (!m_pMainWnd)
            return nullptr;
        if (!m_pCmdInfo)
            m_pMainWnd->ShowWindow(SW_SHOWMAXIMIZED);
    }
    auto* view = dynamic_cast<CQuorvantelView*>(static_cast<CMainFrame*>(m_pMainWnd)->GetActiveView());
    if (!view)
        return nullptr;
    // A start that only prints has nothing to print when the file did not
    // open as a record file, and prints once every record is listed.
    // A libpq URI names a register on a server, a path a record file.
    const CString name(pathName);
    const bool server = name.Find("postgresql://") == 0 || name.Find("postgres://") == 0;
    const BOOL opened = server ? view->ConnectServerAt(ConvertEncoding(pathName, TextDirection::ToUtf8)) : view->OpenRecordFileAt(pathName);
    if (m_pCmdInfo && (!opened || !view->CompleteOpening()))
        return nullptr;
    return view->GetDocument();
}

void CQuorvantelApp::OnAppAbout()
{
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
