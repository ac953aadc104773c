// The Bluetooth dialog: search, pick a device, pair the serial port with it
// by address and PIN, or drop the pairing.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include <string>

#include "SharedUIResources.h"
#include "ZrMessageDef.h"

// Keeps its window for as long as the object lives: closing only hides it, so the list, the typed
// texts and the picked name are still there when it is shown again. The destructor destroys the
// window.
class CBluetoothDlg : public CDialogImpl<CBluetoothDlg> {
public:
    enum { IDD = sharedui::IDD_BLUETOOTH };

    CBluetoothDlg() = default;
    ~CBluetoothDlg() override;
    CBluetoothDlg(const CBluetoothDlg&) = delete;
    CBluetoothDlg& operator=(const CBluetoothDlg&) = delete;

    // OK and Back share one handler. The list reports a selection through LBN_SELCHANGE, and
    // search results arrive as WM_STATUS_NOTIFY.
    BEGIN_MSG_MAP(CBluetoothDlg)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_STATUS_NOTIFY, OnStatusNotify)
        COMMAND_ID_HANDLER(sharedui::IDC_BT_OK, OnHide)
        COMMAND_ID_HANDLER(sharedui::IDC_BT_BACK, OnHide)
        COMMAND_ID_HANDLER(sharedui::IDC_BT_SEARCH, OnSearch)
        COMMAND_ID_HANDLER(sharedui::IDC_BT_DISCONNECT, OnDisconnect)
        COMMAND_ID_HANDLER(sharedui::IDC_BT_CONNECT, OnConnect)
        COMMAND_HANDLER(sharedui::IDC_BT_LIST, LBN_SELCHANGE, OnSelChange)
    END_MSG_MAP()

    HINSTANCE GetResourceInstance() { return sharedui::ResourceInstance(); }

    // Empty until a list line has been picked; the reference follows later picks.
    const std::wstring& SelectedName() const { return m_selectedName; }

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnStatusNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&);
    LRESULT OnHide(WORD, WORD, HWND, BOOL&);
    // Returns at once, without waiting for the search to finish.
    LRESULT OnSearch(WORD, WORD, HWND, BOOL&);
    LRESULT OnDisconnect(WORD, WORD, HWND, BOOL&);
    LRESULT OnConnect(WORD, WORD, HWND, BOOL&);
    LRESULT OnSelChange(WORD, WORD, HWND, BOOL&);
    // Empties the list before adding lines, so a repeated search does not leave duplicates.
    void FillList();
    std::wstring ItemText(int id) const;
    // Shows a message box and returns only when the user has closed it.
    void Tell(const std::wstring& text);

    // Set in OnInitDialog, so the list methods need the dialog to have been created.
    HWND m_list = nullptr;
    std::wstring m_selectedName;
};
