// The owner-drawn push button of the terminal's screens: a rounded frame
// with a grey gradient, blue when it has the focus, flat when disabled. The
// navigation keys go to the view.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include "FdxCommon.h"

class CFdxButton : public CWindowImpl<CFdxButton, CButton>, public COwnerDraw<CFdxButton> {
public:
    CFdxButton();
    ~CFdxButton() override;
    // A copy shares the window handle and the GDI objects.
    CFdxButton(const CFdxButton& other);
    CFdxButton& operator=(const CFdxButton& other);

    BEGIN_MSG_MAP(CFdxButton)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        MESSAGE_HANDLER(WM_KEYUP, OnKey)
        CHAIN_MSG_MAP_ALT(COwnerDraw<CFdxButton>, 1)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    // Called through the reflected WM_DRAWITEM.
    void DrawItem(LPDRAWITEMSTRUCT dis);

private:
    LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    void DrawCaption(HDC hdc, RECT rc, UINT state);

    fdx::GdiRef<HBRUSH> m_brFill;
    fdx::GdiRef<HBRUSH> m_brFocus;
    fdx::GdiRef<HPEN> m_penFrame;
    fdx::GdiRef<HPEN> m_penFocus;
    // Made with the others but never drawn with.
    fdx::GdiRef<HPEN> m_penDash;
    COLORREF m_crText = RGB(0, 0, 0);
    COLORREF m_crDisabledText = RGB(170, 170, 170);
    COLORREF m_crFocusText = RGB(250, 250, 250);
};
