// The edit of the terminal's screens: a white field framed black, light grey
// when disabled and dashed red while it has the focus; a masked edit shows
// one "*" per character. The navigation keys go to the view, and the edit
// that loses the focus is remembered in theBiz.
#pragma once

#include "CFdxFocusCtrl.h"
#include "FdxCommon.h"

class CFdxEdit : public CFdxFocusCtrl<CFdxEdit> {
public:
    CFdxEdit();
    ~CFdxEdit() override;
    // A copy shares the window handle and the pens.
    CFdxEdit(const CFdxEdit& other) = default;
    CFdxEdit& operator=(const CFdxEdit& other) = default;

    BEGIN_MSG_MAP(CFdxEdit)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        MESSAGE_HANDLER(WM_KILLFOCUS, OnKillFocus)
        CHAIN_MSG_MAP(CFdxFocusCtrl<CFdxEdit>)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    int m_bFontPending = 1;
    fdx::GdiRef<HPEN> m_penNormal;
    fdx::GdiRef<HPEN> m_penDisabled;
    fdx::GdiRef<HPEN> m_penFocus;
};
