// The owner-drawn drop-down combo box: 40-pixel items on grey, and typed
// text completed from the list. Its edit child runs message map 1, so the
// combo decides where the edit's keys go.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

class CFdxComBox : public CWindowImpl<CFdxComBox, CComboBoxT<CWindow>>, public COwnerDraw<CFdxComBox> {
public:
    CFdxComBox();
    ~CFdxComBox() override;
    // The system never copies a control; a copy would delete the brush twice.
    CFdxComBox(const CFdxComBox&) = delete;
    CFdxComBox& operator=(const CFdxComBox&) = delete;

    // Takes over the edit child at client point (3, 3), when there is one,
    // then the combo box itself.
    BOOL SubclassWindow(HWND hWnd);
    // Gives back the combo box and its edit child.
    HWND UnsubclassWindow(BOOL bForce = FALSE);

    BEGIN_MSG_MAP(CFdxComBox)
        MESSAGE_HANDLER(WM_CTLCOLOREDIT, OnCtlColorEdit)
        REFLECTED_COMMAND_CODE_HANDLER(CBN_EDITUPDATE, OnEditUpdate)
        CHAIN_MSG_MAP_ALT(COwnerDraw<CFdxComBox>, 1)
        DEFAULT_REFLECTION_HANDLER()
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_KEYDOWN, OnEditKeyDown)
        MESSAGE_HANDLER(WM_KEYUP, OnEditKeyUp)
    END_MSG_MAP()

    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

    HWND GetEditWindow() const { return m_edit.m_hWnd; }
    int GetAutoComplete() const { return m_bAutoComplete; }

private:
    LRESULT OnCtlColorEdit(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnEditUpdate(WORD wNotifyCode, WORD wID, HWND hWndCtl, BOOL& bHandled);
    LRESULT OnEditKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnEditKeyUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // Cleared by Delete and Backspace: deleting must not complete again.
    int m_bAutoComplete = 1;
    CContainedWindow m_edit;
    HBRUSH m_hEditBrush = nullptr;
};
