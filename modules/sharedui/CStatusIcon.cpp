/*
 * Paints one status icon through a memory canvas: first the band colour, then image m_state of the
 * strip, or the window text when there is no strip. The setters only store a value and request a
 * repaint, so they may be called before the window exists.
 */
#include "CStatusIcon.h"

#include <vector>

#include "BoxPaint.h"

using namespace sharedui;

CStatusIcon::~CStatusIcon() {
    if (m_background) DeleteObject(m_background);
}

void CStatusIcon::SetState(int state) {
    m_state = state;
    // No erase is needed, since OnPaint covers the whole client area.
    if (IsWindow()) Invalidate(FALSE);
}

void CStatusIcon::SetImageList(HIMAGELIST list) {
    m_images = list;
    if (IsWindow()) Invalidate(FALSE);
}

HBRUSH CStatusIcon::Background(HDC hdc, const RECT& client) {
    // Built at the first paint and then reused. A later size change does no harm, because a
    // pattern brush repeats and the pattern is one flat colour.
    if (m_background) return m_background;
    // The parent is one flat colour, so its part under the icon is too.
    HDC dc = CreateCompatibleDC(hdc);
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, client.right > 0 ? client.right : 1, client.bottom > 0 ? client.bottom : 1);
    HGDIOBJ old = SelectObject(dc, bitmap);
    FillSolid(dc, client, kBandColour);
    SelectObject(dc, old);
    DeleteDC(dc);
    m_background = CreatePatternBrush(bitmap);
    // The brush keeps its own copy of the pattern, so the bitmap can go.
    DeleteObject(bitmap);
    return m_background;
}

LRESULT CStatusIcon::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    PAINTSTRUCT ps{};
    HDC target = BeginPaint(m_hWnd, &ps);
    RECT client{};
    GetClientRect(&client);
    {
        // The inner block destroys the canvas, and so copies the picture to the screen, before
        // EndPaint releases the target DC.
        MemoryCanvas canvas(target, client);
        HDC hdc = canvas.Dc();
        FillRect(hdc, &client, Background(target, client));
        if (m_images) {
            ImageList_Draw(m_images, m_state, hdc, 0, 0, ILD_TRANSPARENT);
        } else {
            const int n = GetWindowTextLength();
            std::vector<wchar_t> text(size_t(n) + 1, L'\0');
            GetWindowText(text.data(), n + 1);
            // Replaces the font the canvas took from the target DC with the control's own; the
            // canvas restores its original font when it goes.
            SelectObject(hdc, GetFont());
            DrawLine(hdc, text.data(), client, RGB(255, 255, 255), CLR_INVALID, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    EndPaint(m_hWnd, &ps);
    return 0;
}
