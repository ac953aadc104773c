// The views' slider over a dialog's trackbar. The trackbar draws and moves
// its thumb; the wrapper keeps the range and the committed position,
// swallows the stylus while it is disabled, and tells the parent once, when
// the stylus is lifted inside it at a new position: it posts
// WM_SLIDER_POSITION (WM_USER+501) with the control id and the position.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

class CFdxBitSlider : public CWindowImpl<CFdxBitSlider, CWindow> {
public:
    CFdxBitSlider();
    ~CFdxBitSlider() override;
    // A copy shares the window handle and takes the state.
    CFdxBitSlider(const CFdxBitSlider&) = default;
    CFdxBitSlider& operator=(const CFdxBitSlider&) = default;

    // 1 once attached.
    BOOL SubclassWindow(HWND hWnd);

    void SetRange(int nMin, int nMax, int bRedraw);
    // Ignored while dragging or disabled; places the trackbar's thumb too.
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    void GetRange(int& nMin, int& nMax) const {
        nMin = m_nMin;
        nMax = m_nMax;
    }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    void SetCtrlID(int nID) { m_nCtrlID = nID; }
    void SetPageSize(int nSize) { m_nPageSize = nSize; }
    void SetButtonWidth(int nWidth) { m_nButtonWidth = nWidth; }
    // The wrapper's own state; the native window stays enabled.
    void EnableWindow(int bEnable);
    BOOL IsWindowEnabled() const { return m_bEnabled; }

    BEGIN_MSG_MAP(CFdxBitSlider)
        MESSAGE_HANDLER(WM_LBUTTONDOWN, OnLButtonDown)
        MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDown)
        MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
        MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
        MESSAGE_HANDLER(WM_CAPTURECHANGED, OnCaptureChanged)
        MESSAGE_HANDLER(WM_TIMER, OnTimer)
        MESSAGE_HANDLER(WM_SIZE, OnSize)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

private:
    LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnCaptureChanged(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    int ClampPos(int nPos) const;
    int PosToPixel(int nPos) const;
    void EndDrag();

    int m_nMin = 0;
    int m_nMax = 0;
    int m_nPos = 0;
    int m_nCtrlID = 0;
    int m_nPageSize = 5;
    int m_nMargin = 10;
    int m_nButtonWidth = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nThumbPixel = 0;
    BOOL m_bDragging = FALSE;
    BOOL m_bEnabled = TRUE;
};
