#pragma once
// The application object, its single-document template and the command line.

#include "FrameWnd.h"

#include <memory>
#include <vector>

class CCommandLineInfo {
public:
    enum Shell { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, FileDDENoShow, AppRegister, AppUnregister, RestartByRestartManager, FileNothing };

    virtual ~CCommandLineInfo() = default;
    // One argument; `flag` when it began with "/" or "-" (which is dropped).
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    Shell m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    BOOL m_bShowSplash = TRUE;
};

class CDocTemplate : public CCmdTarget {
public:
    virtual CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible = TRUE) = 0;
};

class CSingleDocTemplate : public CDocTemplate {
public:
    CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);
    ~CSingleDocTemplate() override;

    // Creates the document, frame and view the first time; afterwards reuses
    // the document. The program's document is always new: `pathName` is
    // null (files handed to the program are the application's to open).
    CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible = TRUE) override;
    // The frame closed: the document goes with it.
    void CloseAllDocuments();

private:
    UINT m_nIDResource;
    const CRuntimeClass* m_pDocClass;
    const CRuntimeClass* m_pFrameClass;
    const CRuntimeClass* m_pViewClass;
    CDocument* m_pOnlyDoc = nullptr;
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Runs the message loop until the main window has closed.
    virtual int Run();

    void AddDocTemplate(CDocTemplate* docTemplate);
    void ParseCommandLine(CCommandLineInfo& info);
    // Carries out the command line. A file named there, with or without a
    // print switch, goes to OpenDocumentFile; with a print switch the main
    // window, hidden, then gets ID_FILE_PRINT_DIRECT, and the start ends.
    BOOL ProcessShellCommand(CCommandLineInfo& info);
    // A file handed to the program: named on the command line or dropped on
    // the main window, as a full path. The plain application opens none; a
    // program says what its files are. Returns the document, or nullptr when
    // there is no window to work in.
    virtual CDocument* OpenDocumentFile(LPCTSTR pathName);

    void SetRegistryKey(LPCTSTR key);
    void LoadStdProfileSettings(UINT maxRecentFiles = 4);
    void EnableShellOpen() {}
    void RegisterShellFileTypes(BOOL = FALSE) {}
    void EnableTaskbarInteraction(BOOL = TRUE) {}
    void SetAppID(LPCTSTR id) { m_strAppID = id; }

    void OnAppExit();
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup() {}

    // The process's arguments after the program's name.
    void SetArguments(std::vector<CString> arguments) { m_arguments = std::move(arguments); }

    CWnd* m_pMainWnd = nullptr;
    // The command line while a start that only prints (switch "p" or "pt")
    // runs, else nullptr.
    CCommandLineInfo* m_pCmdInfo = nullptr;
    CString m_pszAppName;
    CString m_pszRegistryKey;
    DWORD m_dwRestartManagerSupportFlags = 0;

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<CString> m_arguments;
    CString m_strAppID;
    UINT m_nMaxRecentFiles = 0;
};

inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_ALL_ASPECTS = 0x3F;

// Starts the application object the program defines: the toolkit, the
// translations, InitInstance, the message loop and ExitInstance.
int AfxWinMain(int argc, char** argv);
