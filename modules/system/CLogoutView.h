// The logout view: runs the logout task and, once Business's periodic work
// has come to rest, tells the frame that logout is complete.
#pragma once

#include "CModuleDialog.h"

class CLogoutView : public CModuleDialog {
public:
    enum { IDD = 203 };
    // The periodic work is looked at every 10 s, at most 30 times.
    static constexpr UINT kWaitTimer = 1;
    static constexpr UINT kWaitMs = 10000;
    static constexpr int kMaxWaits = 30;

    CLogoutView();

    BEGIN_MSG_MAP(CLogoutView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_MODULE_NOTIFY, OnTaskResult)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        COMMAND_ID_HANDLER(1, OnLogout)
        COMMAND_ID_HANDLER(2, OnBack)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    bool Waiting() const { return m_nWaits >= 0; }
    // Whether Business's periodic work is busy (replaceable for tests).
    static int (*BusyProbe)();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTaskResult(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLogout(WORD, WORD, HWND, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
    // Waits once more while the periodic thread is busy, else reports done.
    void WaitOrFinish();

    int m_nWaits = -1;  // -1: not waiting
};
