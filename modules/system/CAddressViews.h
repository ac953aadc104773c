// The server view (four back-ends, main and spare pair each) and the
// upload-address view (the two upload servers).
#pragma once

#include "CModuleDialog.h"

class CServerAddressView : public CModuleDialog {
public:
    enum { IDD = 1392 };
    CServerAddressView();

    BEGIN_MSG_MAP(CServerAddressView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_UPDATE_DONE, OnUpdateDone)
        COMMAND_ID_HANDLER(1, OnSave)
        COMMAND_ID_HANDLER(2, OnBack)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    void Fill();
    // False when a port was refused (the rows that passed are stored).
    bool Save();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnUpdateDone(UINT, WPARAM, LPARAM, BOOL&) {
        Fill();
        return 0;
    }
    LRESULT OnSave(WORD, WORD, HWND, BOOL&) {
        Save();
        return 0;
    }
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
};

class CUploadAddressView : public CModuleDialog {
public:
    enum { IDD = 212 };
    CUploadAddressView();

    BEGIN_MSG_MAP(CUploadAddressView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_UPDATE_DONE, OnUpdateDone)
        COMMAND_ID_HANDLER(1, OnSave)
        COMMAND_ID_HANDLER(2, OnBack)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    void Load();
    bool Save();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnUpdateDone(UINT, WPARAM, LPARAM, BOOL&) {
        Load();
        return 0;
    }
    LRESULT OnSave(WORD, WORD, HWND, BOOL&) {
        Save();
        return 0;
    }
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
};
