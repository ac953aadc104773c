/*
 * Leaves the dragging to the native trackbar and commits a position only when the button is
 * released. A press takes the capture and sets m_bDragging, which shuts SetPos; the release reads
 * the trackbar's position, compares it with m_nPos and posts the change to the parent. Losing the
 * capture ends the drag as well. A handler that clears bHandled lets the trackbar see the message,
 * and one that leaves it alone swallows it.
 */
#include "CFdxBitSlider.h"

#include <algorithm>

#include "ZrMessageDef.h"

CFdxBitSlider::CFdxBitSlider() {}
CFdxBitSlider::~CFdxBitSlider() {}

BOOL CFdxBitSlider::SubclassWindow(HWND hWnd) {
    if (!CWindowImpl<CFdxBitSlider, CWindow>::SubclassWindow(hWnd)) return FALSE;
    // Replaces an id given earlier through SetCtrlID. The size is read here too, since the window
    // got its first WM_SIZE before it was attached.
    m_nCtrlID = ::GetDlgCtrlID(m_hWnd);
    RECT rc{};
    GetClientRect(&rc);
    m_nWidth = rc.right - rc.left;
    m_nHeight = rc.bottom - rc.top;
    m_nThumbPixel = PosToPixel(m_nPos);
    return TRUE;
}

int CFdxBitSlider::ClampPos(int nPos) const { return std::max(m_nMin, std::min(nPos, m_nMax)); }

// Kept between the margins; an empty range puts the thumb at the first one.
int CFdxBitSlider::PosToPixel(int nPos) const {
    int pixel = m_nMargin;
    if (m_nMax > m_nMin) {
        // With width 220, margin 10 and range 0 to 100, position 25 gives 10 + 0.25 * 200 = 60.
        double share = static_cast<double>(nPos - m_nMin) / static_cast<double>(m_nMax - m_nMin);
        pixel = m_nMargin + static_cast<int>(share * static_cast<double>(m_nWidth - 2 * m_nMargin));
    }
    // The inner max keeps the upper bound from falling below the margin: at width 15 it is 10, not
    // 5.
    return std::max(m_nMargin, std::min(pixel, std::max(m_nMargin, m_nWidth - m_nMargin)));
}

// Comes before SetPos, which clamps to the range in force; with the initial range of 0 to 0 every
// position becomes 0.
void CFdxBitSlider::SetRange(int nMin, int nMax, int) {
    m_nMin = nMin;
    m_nMax = nMax;
    if (m_hWnd) ::SendMessage(m_hWnd, TBM_SETRANGE, FALSE, MAKELPARAM(nMin, nMax));
}

void CFdxBitSlider::SetPos(int nPos) {
    if (m_bDragging || !m_bEnabled) return;
    m_nPos = ClampPos(nPos);
    m_nThumbPixel = PosToPixel(m_nPos);
    // The thumb shows the committed position, so that a release compares
    // with what the user sees.
    if (m_hWnd) ::SendMessage(m_hWnd, TBM_SETPOS, TRUE, m_nPos);
}

void CFdxBitSlider::EndDrag() {
    // Cleared first, because ReleaseCapture sends WM_CAPTURECHANGED before it returns.
    m_bDragging = FALSE;
    if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
}

void CFdxBitSlider::EnableWindow(int bEnable) {
    m_bEnabled = bEnable ? TRUE : FALSE;
    if (!m_bEnabled && m_bDragging) EndDrag();
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, TRUE);
}

LRESULT CFdxBitSlider::OnLButtonDown(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    if (!m_bEnabled) return 0;
    ::SetCapture(m_hWnd);
    ::SetFocus(m_hWnd);
    m_bDragging = TRUE;
    bHandled = FALSE;
    return 0;
}

LRESULT CFdxBitSlider::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Moves reach the trackbar only during a drag.
    if (m_bDragging && m_bEnabled) bHandled = FALSE;
    return 0;
}

LRESULT CFdxBitSlider::OnLButtonUp(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    if (!m_bEnabled) return 0;
    RECT client{};
    GetClientRect(&client);
    POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (!::PtInRect(&client, pt)) {
        // Let go outside: the drag ends and the thumb goes back to the
        // committed position.
        ::SendMessage(m_hWnd, TBM_SETPOS, TRUE, m_nPos);
        EndDrag();
        bHandled = FALSE;
        return 0;
    }
    EndDrag();
    int pos = static_cast<int>(::SendMessage(m_hWnd, TBM_GETPOS, 0, 0));
    // A release at the committed position posts nothing.
    if (pos >= m_nMin && pos <= m_nMax && pos != m_nPos) {
        m_nPos = pos;
        m_nThumbPixel = PosToPixel(m_nPos);
        ::InvalidateRect(m_hWnd, nullptr, TRUE);
        HWND parent = ::GetParent(m_hWnd);
        // Posted, not sent, so the parent acts on it after this handler has finished.
        if (parent) ::PostMessage(parent, WM_SLIDER_POSITION, static_cast<WPARAM>(m_nCtrlID), static_cast<LPARAM>(pos));
    }
    bHandled = FALSE;
    return 0;
}

// Whoever takes the stylus away ends the drag, or SetPos would stay shut.
LRESULT CFdxBitSlider::OnCaptureChanged(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    if (reinterpret_cast<HWND>(lParam) != m_hWnd) m_bDragging = FALSE;
    bHandled = FALSE;
    return 0;
}

LRESULT CFdxBitSlider::OnTimer(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    MSG msg;
    // Takes the waiting timer messages off the queue, so that a backlog shrinks to the one being
    // handled.
    while (::PeekMessage(&msg, m_hWnd, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    bHandled = FALSE;
    return 0;
}

LRESULT CFdxBitSlider::OnSize(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
    m_nWidth = LOWORD(lParam);
    m_nHeight = HIWORD(lParam);
    // Needs the new width, so it follows the assignments above.
    m_nThumbPixel = PosToPixel(m_nPos);
    bHandled = FALSE;
    return 0;
}
