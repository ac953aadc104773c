// Bluetooth settings: search, pick or type a device, enter its PIN, connect;
// a successful connection is remembered for the other modules.
#pragma once

#include <string>
#include <vector>

#include "CModuleDialog.h"

class CBluetoothView : public CModuleDialog {
public:
    enum { IDD = 1393 };
    CBluetoothView();

    BEGIN_MSG_MAP(CBluetoothView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_MODULE_NOTIFY, OnTaskResult)
        COMMAND_ID_HANDLER(1258, OnSearch)
        COMMAND_ID_HANDLER(998, OnConnect)
        COMMAND_ID_HANDLER(999, OnDisconnect)
        COMMAND_HANDLER(1000, LBN_SELCHANGE, OnSelect)
        COMMAND_ID_HANDLER(1, OnBack)
        COMMAND_ID_HANDLER(2, OnBack)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    // The entries a search text gives, before the list box sorts them.
    static std::vector<std::wstring> SplitSearchText(const std::wstring& text);
    void FillList();
    // Name and address of a list entry into the view.
    void SplitEntry(const std::wstring& entry);
    void Connect();
    const std::wstring& DeviceName() const { return m_name; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnTaskResult(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnSearch(WORD, WORD, HWND, BOOL&);
    LRESULT OnConnect(WORD, WORD, HWND, BOOL&) {
        Connect();
        return 0;
    }
    LRESULT OnDisconnect(WORD, WORD, HWND, BOOL&);
    LRESULT OnSelect(WORD, WORD, HWND, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);

    HWND m_hList = nullptr;
    std::wstring m_name;
};
