#pragma once
// The main window: frame with menu bar, shortcuts, status bar and the view.

#include "AfxRes.h"
#include "DocView.h"

#include <memory>
#include <vector>

// Frame styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
inline constexpr DWORD FWS_PREFIXTITLE = 0x00004000;
inline constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
inline constexpr DWORD CBRS_BORDER_TOP = 0x0200;
inline constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;

class CStatusBar : public CWnd {
public:
    CStatusBar();
    ~CStatusBar() override;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    // One pane per ID: ID_SEPARATOR is the stretching message pane; the
    // others take their text from the string table.
    BOOL SetIndicators(const UINT* ids, int count);
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    // Shows the lock-key panes whose keys are toggled on.
    void UpdateKeyIndicators();
    // The lock-key panes follow the keys while the program is idle.
    void OnTimer(UINT_PTR id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

class CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;

    // Creates the window with menu, shortcuts and icon of resource `id`,
    // then runs PreCreateWindow and OnCreate (which creates the view).
    BOOL LoadFrame(UINT id, CCreateContext* context);
    void InitialUpdateFrame(CDocument* document, BOOL makeVisible);

    CView* GetActiveView() const { return m_pActiveView.get(); }
    CStatusBar* GetMessageBar() const;
    // Puts a text, or the prompt part of a string, into the message pane.
    void SetMessageText(LPCTSTR text);
    void SetMessageText(UINT stringId);
    // Writes "title - document title" as the window title.
    void OnUpdateFrameTitle();

    // Routes a command: active view (and its document), frame, application.
    BOOL OnCmdMsg(UINT id, CmdCode code, CCmdUI* ui) override;
    // Runs the command's update handler and, when the command is enabled,
    // its handler; a disabled command is dropped silently. Menus, shortcuts
    // and pop-up menus all come here.
    void OnCommand(UINT id);
    // Runs the update handler of `id` and tells whether it is enabled and
    // checked.
    CCmdUI QueryCommand(UINT id);

    // Closes the window: the main window's template destroys and deletes
    // the frame, its view and the document.
    void OnClose();
    // Destroys the window, the view first; the main window is then none.
    BOOL DestroyWindow();

    // Files dropped on the window: the first goes to the application's
    // OpenDocumentFile, as a file named on the command line does; the
    // program has one file open at a time, so the others are left.
    void OnDropFiles(const std::vector<CString>& paths);

    // The status-bar toggle.
    void OnBarCheck();
    void OnUpdateControlBarMenu(CCmdUI* ui);

protected:
    DECLARE_MESSAGE_MAP()

private:
    void BuildMenuBar(UINT id);
    void BuildShortcuts(UINT id);

    std::unique_ptr<CView> m_pActiveView;
    DWORD m_style = 0;
    CString m_strTitle;
};
