// The module list: every module of the common manifest with its version and
// whether it is installed.
#pragma once

#include "CFdxListCtrl.h"
#include "CModuleDialog.h"

class CModuleListView : public CModuleDialog {
public:
    enum { IDD = 202 };
    CModuleListView();
    ~CModuleListView() override;

    BEGIN_MSG_MAP(CModuleListView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        COMMAND_ID_HANDLER(1001, OnBack)
        COMMAND_ID_HANDLER(1, OnStart)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    CFdxListCtrl& List() { return m_list; }
    // Rows from the manifest file (host of the terminal path).
    void FillList();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
    LRESULT OnStart(WORD, WORD, HWND, BOOL&) { return 0; }

    CFdxListCtrl m_list;
};
