// What the edit and the tab control share: a repaint when they gain or lose
// the focus or are tapped (the native control still gets those messages),
// and the navigation keys handed to the view. T may answer WM_KILLFOCUS
// itself before chaining this map; ShowFocus keeps the state then.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include "FdxCommon.h"

template <class T>
class CFdxFocusCtrl : public CWindowImpl<T, CEdit> {
public:
    BEGIN_MSG_MAP(CFdxFocusCtrl)
        MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        MESSAGE_HANDLER(WM_KEYUP, OnKey)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

protected:
    void ShowFocus(int bFocused) {
        m_bFocused = bFocused;
        this->Invalidate(FALSE);
    }

    int m_bFocused = 0;

private:
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        ShowFocus(1);
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        ShowFocus(0);
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        this->Invalidate(FALSE);
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
        fdx::SendKeyToParent(this->m_hWnd, uMsg, wParam, lParam);
        return 0;
    }
};
