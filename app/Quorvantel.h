#pragma once
// The application object: start-up and shutdown.

#include "WinApp.h"

class CQuorvantelApp : public CWinApp {
public:
    CQuorvantelApp();

    BOOL InitInstance() override;
    int ExitInstance() override;

    void OnAppAbout();

protected:
    DECLARE_MESSAGE_MAP()
};

extern CQuorvantelApp theApp;
