#pragma once
// A dialog template of the tests' own, so that dialogs and data exchange are
// tested apart from the program's templates, and a dialog object on it with
// one member for each kind of exchange.

#include "Dialog.h"
#include "WinApp.h"

#include <gtest/gtest.h>

inline constexpr UINT IDD_TEST = 900;
inline constexpr int IDC_LIMITED = 1000;
inline constexpr int IDC_NUMBER = 1001;
inline constexpr int IDC_PICK = 1002;
inline constexpr int IDC_LIST = 1003;
inline constexpr int IDC_TICK = 1004;
inline constexpr int IDC_FREE = 1005;

// The limits of IDC_LIMITED and of IDC_PICK's field, in CP936 bytes.
inline constexpr int kLimit = 100;
inline constexpr int kPickLimit = 12;

inline constexpr const char* kPickEntries[] = {"身份证", "ID", "护照", "护照副本"};
inline constexpr const char* kListEntries[] = {"ID", "名称", "序号"};

inline constexpr DWORD kEdit = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

inline constexpr DialogItemResource kTestItems[] = {
    {ControlKind::Label, IDC_STATIC, "名称:", 10, 14, 20, 8, SS_LEFT, {}},
    {ControlKind::Edit, IDC_LIMITED, "", 35, 11, 200, 14, kEdit, {}},
    {ControlKind::Label, IDC_STATIC, "数目:", 10, 32, 20, 8, SS_LEFT, {}},
    {ControlKind::Edit, IDC_NUMBER, "", 35, 29, 60, 14, kEdit, {}},
    {ControlKind::Label, IDC_STATIC, "证件名称:", 10, 50, 36, 8, SS_LEFT, {}},
    {ControlKind::ComboBox, IDC_PICK, "", 50, 48, 117, 100, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, kPickEntries},
    {ControlKind::ComboBox, IDC_LIST, "", 180, 48, 80, 100, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, kListEntries},
    {ControlKind::CheckBox, IDC_TICK, "反序", 10, 68, 32, 10, BS_AUTOCHECKBOX | WS_TABSTOP, {}},
    {ControlKind::Label, IDC_STATIC, "备注:", 10, 86, 36, 8, SS_LEFT, {}},
    {ControlKind::Edit, IDC_FREE, "", 50, 84, 200, 14, kEdit, {}},
    {ControlKind::PushButton, IDOK, "确定", 150, 120, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, {}},
    {ControlKind::PushButton, IDCANCEL, "取消", 210, 120, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, {}},
};

inline constexpr DialogResource kTestDialogs[] = {
    {IDD_TEST, "测试", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT, "MS Shell Dlg", 8, 270, 140, kTestItems},
};

class TestDialog : public CDialog {
public:
    TestDialog() : CDialog(IDD_TEST) {}

    CString m_strLimited;
    double m_dNumber = 0.0;
    CString m_strPick;
    CString m_strList;
    int m_bTick = 0;
    CString m_strFree;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Text(pDX, IDC_LIMITED, m_strLimited);
        DDV_MaxChars(pDX, m_strLimited, kLimit);
        DDX_Text(pDX, IDC_NUMBER, m_dNumber);
        DDX_CBString(pDX, IDC_PICK, m_strPick);
        DDV_MaxChars(pDX, m_strPick, kPickLimit);
        DDX_CBString(pDX, IDC_LIST, m_strList);
        DDX_Check(pDX, IDC_TICK, m_bTick);
        DDX_Text(pDX, IDC_FREE, m_strFree);
    }
};

// Each test runs with the test template installed and an application object
// named as the program's, whose name AfxMessageBox shows as caption.
class DialogFixture : public ::testing::Test {
protected:
    DialogFixture()
    {
        ResourceSet resources{};
        resources.dialogs = kTestDialogs;
        AfxSetResources(resources);
    }

    CWinApp m_app{"Quorvantel"};
};
