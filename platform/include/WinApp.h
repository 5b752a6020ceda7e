#pragma once
// The application object, the document templates it holds and the command
// line.

#include "Wnd.h"

#include <memory>
#include <vector>

class CDocument;

class CCommandLineInfo {
public:
    enum Shell { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, FileDDENoShow, AppRegister, AppUnregister, RestartByRestartManager, FileNothing };

    // One argument; `flag` when it began with "/" or "-" (which is dropped).
    void ParseParam(const char* param, BOOL flag, BOOL last);

    Shell m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
    CString m_strDriverName;
    CString m_strPortName;
    BOOL m_bRunEmbedded = FALSE;
};

// A kind of document the application opens: the template makes each
// document with the frame and the view that show it, and owns the document
// and its frame.
class CDocTemplate : public CCmdTarget {
public:
    // Opens the file as the document, or makes a new document without a path.
    virtual CDocument* OpenDocumentFile(LPCTSTR pathName, BOOL makeVisible = TRUE) = 0;
    // Destroys the frames and deletes them and the documents.
    virtual void CloseAllDocuments() = 0;
};

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCTSTR appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // Runs the message loop until the main window has closed.
    int Run();

    // The application owns its templates from here on.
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
    // Closes every template's documents with their frames: the main window
    // closed.
    void CloseAllDocuments();

    // Names the settings store after the key and the application.
    void SetRegistryKey(LPCTSTR key);
    // The recent-file list, the shell registration and the application ID
    // have no place on this system.
    void LoadStdProfileSettings(UINT = 4) {}
    void EnableShellOpen() {}
    void RegisterShellFileTypes(BOOL = FALSE) {}
    void SetAppID(LPCTSTR) {}

    void OnAppExit();
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup() {}

    // The process's arguments after the program's name.
    void SetArguments(std::vector<CString> arguments) { m_arguments = std::move(arguments); }

    // The main frame, which its template owns.
    CWnd* m_pMainWnd = nullptr;
    // The command line while a start that only prints (switch "p" or "pt")
    // runs, else nullptr.
    CCommandLineInfo* m_pCmdInfo = nullptr;
    CString m_pszAppName;
    // What the program would have the restart manager do; this system has
    // none.
    DWORD m_dwRestartManagerSupportFlags = 0;

protected:
    DECLARE_MESSAGE_MAP()

private:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::vector<CString> m_arguments;
};

inline constexpr DWORD AFX_RESTART_MANAGER_SUPPORT_ALL_ASPECTS = 0x3F;

// Starts the application object the program defines: the toolkit, the
// translations, InitInstance, the message loop and ExitInstance.
int AfxWinMain(int argc, char** argv);
