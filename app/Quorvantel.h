#pragma once
// The application object: start-up and shutdown.

#include "WinApp.h"

class CQuorvantelApp : public CWinApp {
public:
    CQuorvantelApp();

    BOOL InitInstance() override;
    int ExitInstance() override;
    // A file named on the command line or dropped on the window opens as a
    // record file, through File Open's own steps and messages.
    CDocument* OpenDocumentFile(LPCTSTR pathName) override;

    void OnAppAbout();

protected:
    DECLARE_MESSAGE_MAP()
};

extern CQuorvantelApp theApp;
