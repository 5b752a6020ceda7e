/*
 * Runs the application object the program defines, together with a Windows-style command line, on
 * top of Qt. AfxWinMain builds the QApplication and installs accessibility and the toolkit
 * translation. It then hands the arguments after the program name to the CWinApp that registered
 * itself in g_app, calls InitInstance, runs the Qt event loop only if that succeeds, and always
 * calls ExitInstance. ParseCommandLine feeds each argument to ParseParam, and ProcessShellCommand
 * carries out the result, opening files through OpenDocumentFile as full paths.
 */
#include "WinApp.h"

#include "Accessibility.h"
#include "File.h"
#include "FrameWnd.h"
#include "OperatorSeam.h"
#include "QtText.h"
#include "QtWindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QTranslator>
#include <QWidget>

#include <strings.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The one application object. The CWinApp constructor sets it, and the destructor clears it.
// AfxGetApp, AfxGetMainWnd and AfxMessageBox read it.
CWinApp* g_app = nullptr;

// A path as the file dialog gives it: full, from the root. A URI
// ("postgresql://...") names no file and stays as it is.
CString FullPath(const CString& path)
{
    const int scheme = path.Find("://");
    if (scheme > 0 && path.Find("/") == scheme + 1)
        return path;
    std::string systemPath;
    // A path that can't be converted to the system's form comes back as given.
    if (!PathToSystem(path, systemPath))
        return path;
    // A relative path is resolved against the current directory.
    return PathFromQString(QFileInfo(QString::fromStdString(systemPath)).absoluteFilePath());
}

} // namespace

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

int AfxMessageBox(LPCTSTR text, UINT type, UINT)
{
    // A box with no icon bits gets the exclamation icon; a caller's own icon is kept.
    if ((type & MB_ICONMASK) == 0)
        type |= MB_ICONEXCLAMATION;
    const CString caption = g_app ? g_app->m_pszAppName : CString();
    return OperatorSeam::Host().MessageBox(WidgetOf(AfxGetMainWnd()), text, caption, type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId)
{
    // An unknown string id shows an empty message instead of passing null on.
    const char* text = AfxFindString(stringId);
    return AfxMessageBox(text ? text : "", type, helpId);
}

// ----------------------------------------------------------- command line

void CCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL)
{
    // A switch only sets the shell command or the embedding flag and never takes a file name. "p",
    // "pt", "dde" and "ddenoshow" match case-sensitively, the rest without regard to case, and
    // unknown switches are ignored.
    if (flag) {
        const CString name(param);
        if (name == "p") {
            m_nShellCommand = FilePrint;
        } else if (name == "pt") {
            m_nShellCommand = FilePrintTo;
        } else if (name == "dde") {
            m_nShellCommand = FileDDE;
        } else if (name == "ddenoshow") {
            m_nShellCommand = FileDDENoShow;
        } else if (strcasecmp(param, "Register") == 0 || strcasecmp(param, "Regserver") == 0
                   || strcasecmp(param, "RegisterPerUser") == 0 || strcasecmp(param, "RegserverPerUser") == 0) {
            m_nShellCommand = AppRegister;
        } else if (strcasecmp(param, "Unregister") == 0 || strcasecmp(param, "Unregserver") == 0
                   || strcasecmp(param, "UnregisterPerUser") == 0 || strcasecmp(param, "UnregserverPerUser") == 0) {
            m_nShellCommand = AppUnregister;
        } else if (strncasecmp(param, "RestartByRestartManager", 23) == 0) {
            m_nShellCommand = RestartByRestartManager;
        } else if (strcasecmp(param, "Embedding") == 0) {
            m_bRunEmbedded = TRUE;
        }
        return;
    }
    // The first plain argument is the file. After it, and only under "pt", the next three fill
    // printer, driver and port in that order; any further arguments are dropped.
    if (m_strFileName.IsEmpty()) {
        m_strFileName = param;
    } else if (m_nShellCommand == FilePrintTo) {
        if (m_strPrinterName.IsEmpty())
            m_strPrinterName = param;
        else if (m_strDriverName.IsEmpty())
            m_strDriverName = param;
        else if (m_strPortName.IsEmpty())
            m_strPortName = param;
    }
}

// ------------------------------------------------------------ application

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName)
{
#ifdef __GLIBC__
    // The C library gives memory freed by the program back to the system
    // only above thresholds that it raises to the largest block of its own
    // mapping freed so far: once a list of a million records has freed
    // megabytes in one block, each reading thread keeps megabytes freed for
    // good. The library's first thresholds, held fixed, give them back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
    if (appName)
        m_pszAppName = appName;
    // The most recently constructed application object is the one AfxGetApp returns.
    g_app = this;
}

CWinApp::~CWinApp()
{
    // An object that is no longer the registered one leaves the registration alone.
    if (g_app == this)
        g_app = nullptr;
}

BOOL CWinApp::InitInstance()
{
    // Without a name from the constructor, the title string resource names the application.
    if (m_pszAppName.IsEmpty())
        if (const char* name = AfxFindString(AFX_IDS_APP_TITLE))
            m_pszAppName = name;
    return TRUE;
}

int CWinApp::ExitInstance()
{
    // The templates are owned here, so clearing them deletes them.
    m_templates.clear();
    return 0;
}

int CWinApp::Run()
{
    return QApplication::exec();
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate)
{
    // Takes ownership: the template is deleted by ExitInstance or with the application.
    m_templates.emplace_back(docTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    for (size_t i = 0; i < m_arguments.size(); ++i) {
        const CString& argument = m_arguments[i];
        // "-" begins a switch; so does "/", as on the system the switches
        // come from, unless the argument goes on as a path ("/home/...").
        const bool flag = !argument.IsEmpty()
                       && (argument.GetAt(0) == '-' || (argument.GetAt(0) == '/' && argument.Find("/", 1) < 0));
        // The first character of a switch is dropped, and `last` is TRUE only for the final
        // argument. "/p" arrives as the switch "p"; "/home/a.db" has a second "/" and arrives
        // whole as a file.
        info.ParseParam(flag ? argument.Mid(1).GetString() : argument.GetString(), flag, i + 1 == m_arguments.size());
    }
    // A file named while no switch chose another command means open it.
    if (info.m_nShellCommand == CCommandLineInfo::FileNew && !info.m_strFileName.IsEmpty())
        info.m_nShellCommand = CCommandLineInfo::FileOpen;
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
    case CCommandLineInfo::RestartByRestartManager:
        // The new document goes through the command map, and success means a main window now
        // exists.
        OnCmdMsg(ID_FILE_NEW, CmdCode::Command, nullptr);
        return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(FullPath(info.m_strFileName)) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        // The print handler sees the command line only during this call. FALSE is returned even
        // after printing, so the start goes no further.
        m_pCmdInfo = &info;
        if (OpenDocumentFile(FullPath(info.m_strFileName)) && m_pMainWnd)
            static_cast<CFrameWnd*>(m_pMainWnd)->OnCommand(ID_FILE_PRINT_DIRECT);
        m_pCmdInfo = nullptr;
        return FALSE;
    case CCommandLineInfo::AppRegister:
        return FALSE;
    case CCommandLineInfo::AppUnregister: {
        // A default QSettings addresses the organization and application names that SetRegistryKey
        // set, so this removes all of the application's stored settings.
        QSettings settings;
        settings.clear();
        if (!info.m_bRunEmbedded)
            AfxMessageBox(AFX_IDP_UNREG_DONE);
        return FALSE;
    }
    case CCommandLineInfo::FileDDE:
    case CCommandLineInfo::FileDDENoShow:
    case CCommandLineInfo::FileNothing:
        return FALSE;
    }
    // Reached only for a value outside the enum.
    return FALSE;
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR)
{
    // The base opens nothing, so a file on the command line fails the start unless a subclass
    // overrides this.
    return nullptr;
}

void CWinApp::CloseAllDocuments()
{
    for (const auto& docTemplate : m_templates)
        docTemplate->CloseAllDocuments();
}

void CWinApp::SetRegistryKey(LPCTSTR key)
{
    QCoreApplication::setOrganizationName(ToQString(key));
    // m_pszAppName must already hold the name, since it becomes the application name here.
    QCoreApplication::setApplicationName(ToQString(m_pszAppName));
}

void CWinApp::OnAppExit()
{
    // Does nothing without a main window.
    if (QWidget* main = WidgetOf(m_pMainWnd))
        main->close();
}

void CWinApp::OnFileNew()
{
    // Only the first template is asked for a new document, with a null path.
    if (!m_templates.empty())
        m_templates.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {}

int AfxWinMain(int argc, char** argv)
{
    // The QApplication must exist before any widget or translator, and it lives until this
    // function returns.
    QApplication application(argc, argv);
    InstallAccessibility();
    // The toolkit's own texts (dialog buttons, file dialog) in Chinese, as
    // the rest of the program.
    QTranslator translator;
    // When the translation file can't be loaded, the toolkit keeps its built-in texts.
    if (translator.load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);

    CWinApp* app = AfxGetApp();
    // Without a registered application object the process exits with 1.
    if (!app)
        return 1;
    std::vector<CString> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(PathFromQString(QString::fromLocal8Bit(argv[i])));
    app->SetArguments(std::move(arguments));
    int exitCode = 0;
    // Run's result is ignored: ExitInstance runs even when InitInstance fails, and its value is
    // the exit code.
    if (app->InitInstance())
        app->Run();
    exitCode = app->ExitInstance();
    return exitCode;
}
