#include "CFdxTabCtrl.h"

CFdxTabCtrl::CFdxTabCtrl() = default;

CFdxTabCtrl::~CFdxTabCtrl() = default;

CFdxTabCtrl::CFdxTabCtrl(const CFdxTabCtrl& other)
    : CWindowImpl<CFdxTabCtrl, CEdit>(other), m_bFocused(other.m_bFocused) {}

CFdxTabCtrl& CFdxTabCtrl::operator=(const CFdxTabCtrl& other) {
    if (this == &other) return *this;
    CWindowImpl<CFdxTabCtrl, CEdit>::operator=(other);
    m_bFocused = other.m_bFocused;
    return *this;
}

LRESULT CFdxTabCtrl::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    m_bFocused = 1;
    Invalidate(FALSE);
    bHandled = FALSE;
    return 0;
}

LRESULT CFdxTabCtrl::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    m_bFocused = 0;
    Invalidate(FALSE);
    bHandled = FALSE;
    return 0;
}

LRESULT CFdxTabCtrl::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    Invalidate(FALSE);
    bHandled = FALSE;
    return 0;
}

LRESULT CFdxTabCtrl::OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    fdx::SendKeyToParent(m_hWnd, uMsg, wParam, lParam);
    return 0;
}
