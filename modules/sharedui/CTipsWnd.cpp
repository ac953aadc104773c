/*
 * Shows a text in a small box and waits for a click on its close square. ShowTip stores the text
 * and shows the window, OnPaint draws the box and records where the close square lies, and
 * OnLButtonDown tests clicks against that record. Closing only hides the window, so the next
 * ShowTip can use it again.
 */
#include "CTipsWnd.h"

#include "BoxPaint.h"

using namespace sharedui;

namespace {
constexpr COLORREF kCloseFill = RGB(210, 210, 210);
}

CTipsWnd::CTipsWnd()
    : m_thinPen(CreatePen(PS_SOLID, 1, RGB(60, 60, 60))), m_thickPen(CreatePen(PS_SOLID, 2, RGB(50, 50, 50))) {}

CTipsWnd::~CTipsWnd() {
    // The window goes before the pens because painting uses them.
    if (IsWindow()) DestroyWindow();
    DeleteObject(m_thinPen);
    DeleteObject(m_thickPen);
}

void CTipsWnd::ShowTip(const std::wstring& text) {
    // Without a window the call is dropped entirely: the text is not kept for later.
    if (!IsWindow()) return;
    m_text = text;
    m_closed = false;
    SetWindowPos(HWND_TOP, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), SWP_SHOWWINDOW);
    Invalidate(FALSE);
    // Paints before returning, so the tip is visible even if the caller keeps the thread busy
    // afterwards.
    UpdateWindow();
}

LRESULT CTipsWnd::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps{};
    HDC target = BeginPaint(m_hWnd, &ps);
    HGDIOBJ oldFont = SelectObject(target, GetFont());
    {
        // The canvas lives in its own block so that it is gone before EndPaint releases the device
        // context it was built on.
        MemoryCanvas canvas(target, m_box);
        HDC hdc = canvas.Dc();
        Draw3dFrame(hdc, m_box, kFrameLight, kFrameDark);
        const RECT inner = Shrunk(m_box, 2, 2);

        RECT caption = inner;
        caption.bottom = caption.top + 20;
        FillSolid(hdc, caption, kCaptionColour);

        RECT close = {caption.right - 20, caption.top, caption.right, caption.bottom};
        close = Shrunk(close, 2, 2);
        // Kept for the click test. It is empty until the first paint, and a point never lies in an
        // empty rectangle.
        m_closeBox = close;
        FillSolid(hdc, close, kCloseFill);
        HGDIOBJ oldPen = SelectObject(hdc, m_thinPen);
        // Rectangle also fills with the current brush; the null brush leaves the fill beneath the
        // outline intact.
        HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
        Rectangle(hdc, close.left, close.top, close.right, close.bottom);
        SelectObject(hdc, oldBrush);
        const RECT cross = Shrunk(close, 2, 2);
        SelectObject(hdc, m_thickPen);
        MoveToEx(hdc, cross.left, cross.top, nullptr);
        LineTo(hdc, cross.right, cross.bottom);
        MoveToEx(hdc, cross.right, cross.top, nullptr);
        LineTo(hdc, cross.left, cross.bottom);
        // Puts the original pen back, so neither of the member pens stays selected when the canvas
        // ends.
        SelectObject(hdc, oldPen);

        RECT captionText = Shrunk(caption, 2, 2);
        // The caption stops at the close square and cannot run over it.
        captionText.right = close.left;
        DrawLine(hdc, m_caption, captionText, kCaptionText, kCaptionColour, DT_LEFT | kTextFlags);

        const RECT body = {inner.left, caption.bottom, inner.right, m_box.bottom - 2};
        FillSolid(hdc, body, kBodyColour);
        DrawLine(hdc, m_text, Shrunk(body, 2, 2), kCaptionText, kBodyColour, DT_CENTER | kTextFlags);
    }
    SelectObject(target, oldFont);
    EndPaint(m_hWnd, &ps);
    return 0;
}

LRESULT CTipsWnd::OnLButtonDown(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // The macros keep the sign, which matters for negative coordinates on a multi-monitor desktop.
    const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (PtInRect(&m_closeBox, pt)) {
        m_closed = true;
        ShowWindow(SW_HIDE);
    }
    return 1;
}
