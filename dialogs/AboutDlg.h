#pragma once
// The About box: the program's icon, name and version, publisher and contact.

#include "Dialog.h"

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();
    BOOL OnInitDialog() override;
};
