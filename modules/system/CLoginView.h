// The login view: user code, password, user type and plate; opens the
// databases in the background and drives the login road task by task.
#pragma once

#include "CModuleDialog.h"

class CLoginView : public CModuleDialog {
public:
    enum { IDD = 201 };
    CLoginView();
    ~CLoginView() override;

    BEGIN_MSG_MAP(CLoginView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_MODULE_NOTIFY, OnTaskResult)
        MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
        COMMAND_ID_HANDLER(1, OnLogin)
        COMMAND_ID_HANDLER(2, OnSettings)
        COMMAND_ID_HANDLER(206, OnPlate)
        COMMAND_HANDLER(207, CBN_SELCHANGE, OnTypeChange)
        COMMAND_HANDLER(204, EN_CHANGE, OnUserChange)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    // The role of the checked input, or 0 after a message box.
    int ValidateLogin();
    int Role() const { return m_nRole; }
    // The start-up thread's decision: true when the last repair is too old
    // (or lies in the future) and a repair is asked for instead.
    static bool RepairDue(const std::wstring& lastRepair);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTaskResult(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnLogin(WORD, WORD, HWND, BOOL&);
    LRESULT OnSettings(WORD, WORD, HWND, BOOL&);
    LRESULT OnPlate(WORD, WORD, HWND, BOOL&);
    LRESULT OnTypeChange(WORD, WORD, HWND, BOOL&);
    LRESULT OnUserChange(WORD, WORD, HWND, BOOL&);

    int SelectedItemData() const;
    void ModuleCheck();
    void StartUpdate();
    void BaseDataDone(bool saveVersions);
    static DWORD WINAPI StartupThread(LPVOID param);
    void JoinStartup();

    HWND m_hUser = nullptr;
    HWND m_hPassword = nullptr;
    HWND m_hPlate = nullptr;
    HWND m_hType = nullptr;
    int m_nRole = -1;
    HANDLE m_hStartup = nullptr;
};

// Creates <app>\Updater.exe without waiting for it; true when it started.
bool StartUpdaterProgram();
