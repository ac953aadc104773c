// The settings menu, the administrator's exit and password views, and the
// two plain form views that no menu entry opens.
#pragma once

#include "CFdxListBox.h"
#include "CModuleDialog.h"

// Shows a settings list and opens an entry when list control 1250 is double-clicked; command 2
// leads back. The map tries its entries from top to bottom, so CHAIN_MSG_MAP has to stay last for
// these handlers to win over the ones in CModuleDialog.
class CSettingsMenuView : public CModuleDialog {
public:
    enum { IDD = 204 };
    CSettingsMenuView();
    ~CSettingsMenuView() override;

    BEGIN_MSG_MAP(CSettingsMenuView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_MODULE_NOTIFY, OnIgnore)
        COMMAND_ID_HANDLER(2, OnBack)
        COMMAND_HANDLER(1250, LBN_DBLCLK, OnOpen)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

    // The view of the entry, or 0 for none.
    static int EntryView(const std::wstring& text);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    // The map sets the BOOL& to TRUE before the call and this leaves it so, which ends
    // WM_MODULE_NOTIFY here and keeps it from the CModuleDialog map.
    LRESULT OnIgnore(UINT, WPARAM, LPARAM, BOOL&) { return 0; }
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
    LRESULT OnOpen(WORD, WORD, HWND, BOOL&);

    CFdxListBox m_list;
    // A raw GDI handle does not release itself; null means that there is no font to delete.
    HFONT m_font = nullptr;
};

// Handles WM_SHOWWINDOW besides WM_INITDIALOG: the latter comes once per window, the former again
// when the window is hidden or shown.
class CAdminExitView : public CModuleDialog {
public:
    enum { IDD = 210 };
    CAdminExitView();

    BEGIN_MSG_MAP(CAdminExitView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
        COMMAND_ID_HANDLER(1, OnOK)
        COMMAND_ID_HANDLER(2, OnBack)
        COMMAND_HANDLER(1137, EN_CHANGE, OnIgnore)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
    // Ends the EN_CHANGE of edit 1137 here, so typing in it does not reach the CModuleDialog map.
    LRESULT OnIgnore(WORD, WORD, HWND, BOOL&) { return 0; }
    void Refresh();
};

class CAdminPasswordView : public CModuleDialog {
public:
    enum { IDD = 209 };
    CAdminPasswordView();

    BEGIN_MSG_MAP(CAdminPasswordView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_SHOWWINDOW, OnShowWindow)
        COMMAND_ID_HANDLER(1, OnOK)
        COMMAND_ID_HANDLER(2, OnBack)
        COMMAND_HANDLER(1362, EN_CHANGE, OnChange)
        COMMAND_HANDLER(1363, EN_CHANGE, OnChange)
        COMMAND_HANDLER(1120, EN_CHANGE, OnChange)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnShowWindow(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
    // Edits 1362, 1363 and 1120 share this handler, and id tells which of them changed.
    LRESULT OnChange(WORD, WORD id, HWND, BOOL&);
    void Refresh();
};

class CAccessPathView : public CModuleDialog {
public:
    enum { IDD = 233 };
    CAccessPathView();

    BEGIN_MSG_MAP(CAccessPathView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(1, OnOK)
        COMMAND_ID_HANDLER(2, OnBack)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnOK(WORD, WORD, HWND, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
};

// Commands 1 and 2, the standard OK and Cancel ids, both run OnBack, so either one leaves the view
// in the same way.
class CTransferTimerView : public CModuleDialog {
public:
    enum { IDD = 216 };
    CTransferTimerView();

    BEGIN_MSG_MAP(CTransferTimerView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        COMMAND_ID_HANDLER(1, OnBack)
        COMMAND_ID_HANDLER(2, OnBack)
        CHAIN_MSG_MAP(CModuleDialog)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnBack(WORD, WORD, HWND, BOOL&);
};
