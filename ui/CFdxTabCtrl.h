// The tab control of the terminal's screens: it keeps the native look and
// follows the focus like CFdxEdit, but is never remembered as the last edit.
// The navigation keys go to the view.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include "FdxCommon.h"

class CFdxTabCtrl : public CWindowImpl<CFdxTabCtrl, CEdit> {
public:
    CFdxTabCtrl();
    ~CFdxTabCtrl() override;
    CFdxTabCtrl(const CFdxTabCtrl& other);
    CFdxTabCtrl& operator=(const CFdxTabCtrl& other);

    BEGIN_MSG_MAP(CFdxTabCtrl)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        MESSAGE_HANDLER(WM_KEYUP, OnKey)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    int m_bFocused = 0;
};
