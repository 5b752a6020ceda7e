#pragma once
// A window of the program. Each CWnd stands for one toolkit widget, which
// platform/ creates; the program itself never sees the toolkit.

#include "CmdTarget.h"

#include <map>
#include <memory>

class QWidget;
class QTimer;
class CDataExchange;

struct CPoint {
    int x = 0;
    int y = 0;
};

class CCreateContext;

// What creating a window is given; PreCreateWindow may change the styles.
struct CREATESTRUCT {
    DWORD style = 0;
    DWORD dwExStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    CCreateContext* lpCreateParams = nullptr;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // The toolkit widget, or nullptr before it is created or after it is gone.
    QWidget* GetSafeHwnd() const;

    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    CString GetWindowText() const;
    // The object of the child control with this ID, made when the control
    // has none; nullptr when there is no such control.
    virtual CWnd* GetDlgItem(int id) const;
    void GetClientRect(CRect* rect) const;
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    BOOL ShowWindow(int command);
    void UpdateWindow();
    BOOL IsWindowVisible() const;
    void EnableWindow(BOOL enable = TRUE);
    CWnd* SetFocus();
    void DragAcceptFiles(BOOL accept = TRUE);
    virtual BOOL DestroyWindow();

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

    // Window messages the program handles.
    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    virtual int OnCreate(LPCREATESTRUCT lpCreateStruct);
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnTimer(UINT_PTR id);
    virtual void OnDestroy();

    // Platform internals: binds this object to its widget (deleting it with
    // this object when it owns it), and finds the object that stands for a
    // widget.
    void Attach(QWidget* widget, bool ownsWidget = true);
    QWidget* Detach();
    static CWnd* FromHandle(QWidget* widget);
    int GetDlgCtrlID() const { return m_nID; }
    void SetDlgCtrlID(int id) { m_nID = id; }

protected:
    int m_nID = 0;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
