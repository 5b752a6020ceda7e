#pragma once
// A window of the program. Each CWnd stands for one widget of the toolkit,
// which platform/ creates; above platform/ a window is known only by its
// handle, so the program never sees the toolkit.
//
// Who deletes what, and when, in every class of platform/:
// - A widget inside a window belongs to its parent widget and goes with it:
//   the view and the status bar inside the frame, the list inside the view,
//   the controls inside a dialog. The CWnd that stands for it only refers to
//   it and never deletes it.
// - A window of its own (the frame, a dialog, a control made without a
//   parent) belongs to the CWnd that stands for it, which deletes it in
//   DestroyWindow or in its destructor. A dialog's owner window only keeps
//   the dialog above itself.
// - Everything else is owned through unique_ptr: the application owns its
//   document templates, a template its document and the frame that shows
//   it, a frame its view; each platform object its private part and its
//   timers, a list its rows, a dialog its control objects; the call that
//   shows a pop-up menu owns the menu. Nothing deletes itself.
// - Nothing posted to the event loop outlives the object it calls: each
//   queued call and each timer has that object, or something it owns, as
//   its context, and goes with it.
// A CWnd refers to its widget through a guarded pointer, so that either may
// go first; a widget finds the object that stands for it through FromHandle,
// which gives nullptr once that object is gone.

#include "CmdTarget.h"

#include <memory>

class CDataExchange;
class CCreateContext;

struct CPoint {
    int x = 0;
    int y = 0;
};

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Extended window style of views and frames.
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;

// What creating a window is given; PreCreateWindow may change the styles.
struct CREATESTRUCT {
    DWORD style = 0;
    DWORD dwExStyle = 0;
    CCreateContext* lpCreateParams = nullptr;
};
using LPCREATESTRUCT = CREATESTRUCT*;

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The widget's handle, or nullptr before it is created or after it is gone.
    HWND GetSafeHwnd() const;

    void SetWindowText(LPCTSTR text);
    CString GetWindowText() const;
    // The object of the child control with this ID; nullptr when the window
    // has none (only a dialog has controls of its own).
    virtual CWnd* GetDlgItem(int id) const;
    void GetClientRect(CRect* rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    BOOL ShowWindow(int command);
    void UpdateWindow();
    CWnd* SetFocus();
    void DragAcceptFiles(BOOL accept = TRUE);

    // Asks the operator through the operator seam; the caption defaults to
    // "错误" as the class library's does.
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);

    // Data exchange between the controls and the members: FALSE fills the
    // controls, TRUE reads them back and validates; FALSE is returned when a
    // check failed (the operator has been told and the focus is on the field).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* pDX);

    // Timers deliver OnTimer on the program's one thread, also inside the
    // nested loops of dialogs, message boxes and menus.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* timerProc);
    BOOL KillTimer(UINT_PTR id);
    // From any thread, while this window exists: OnTimer(id) is delivered
    // once more on the program's one thread, at its next turn, as a timer
    // that fell due now; not at all when the window is gone by then, or
    // when there is no memory for it.
    void PostTimer(UINT_PTR id) noexcept;

    // Window messages the program handles.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnDestroy();

    // Platform internals: binds this object to its widget, and finds the
    // object that stands for a widget.
    void Attach(HWND window);
    HWND Detach();
    static CWnd* FromHandle(HWND window);
    int GetDlgCtrlID() const { return m_nID; }
    void SetDlgCtrlID(int id) { m_nID = id; }

protected:
    int m_nID = 0;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
