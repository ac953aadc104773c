/*
 * Paints a static control as a cut-out of a two-part vertical gradient spanning the parent's
 * client area, with an image or centred white text on top. The first paint builds the cut-out as a
 * pattern brush, and later paints reuse it. Setting the image list or index just stores the value
 * and asks for a repaint.
 */
#include "CFdxStatic.h"

CFdxStatic::CFdxStatic() = default;

CFdxStatic::~CFdxStatic() = default;

// The image list is shared by handle, not duplicated, so it must outlive both controls.
CFdxStatic::CFdxStatic(const CFdxStatic& other)
    : CWindowImpl<CFdxStatic, CStatic>(other),
      m_brBack(other.m_brBack),
      m_pImageList(other.m_pImageList),
      m_nImageIndex(other.m_nImageIndex) {}

CFdxStatic& CFdxStatic::operator=(const CFdxStatic& other) {
    if (this == &other) return *this;
    CWindowImpl<CFdxStatic, CStatic>::operator=(other);
    m_brBack = other.m_brBack;
    m_pImageList = other.m_pImageList;
    m_nImageIndex = other.m_nImageIndex;
    return *this;
}

// A null list brings the text back. No erase is requested because OnPaint fills the whole client
// area.
void CFdxStatic::SetImageList(HIMAGELIST imageList) {
    m_pImageList = imageList;
    if (IsWindow()) InvalidateRect(nullptr, FALSE);
}

void CFdxStatic::SetImageIndex(int index) {
    m_nImageIndex = index;
    if (IsWindow()) InvalidateRect(nullptr, FALSE);
}

void CFdxStatic::BuildBackground(HDC reference) {
    HWND parent = GetParent();
    RECT area{};
    if (parent) {
        ::GetClientRect(parent, &area);
    } else {
        GetClientRect(&area);
    }
    // An empty client area still gets a bitmap of one pixel.
    const int width = area.right > 0 ? static_cast<int>(area.right) : 1;
    const int height = area.bottom > 0 ? static_cast<int>(area.bottom) : 1;

    RECT mine{};
    GetWindowRect(&mine);
    if (parent) {
        ::ScreenToClient(parent, reinterpret_cast<POINT*>(&mine.left));
        ::ScreenToClient(parent, reinterpret_cast<POINT*>(&mine.right));
    } else {
        ::OffsetRect(&mine, -mine.left, -mine.top);
    }
    const int cx = mine.right > mine.left ? static_cast<int>(mine.right - mine.left) : 1;
    const int cy = mine.bottom > mine.top ? static_cast<int>(mine.bottom - mine.top) : 1;

    HDC whole = ::CreateCompatibleDC(reference);
    HDC part = ::CreateCompatibleDC(reference);
    HBITMAP wholeBitmap = ::CreateCompatibleBitmap(reference, width, height);
    HBITMAP partBitmap = ::CreateCompatibleBitmap(reference, cx, cy);
    if (whole && part && wholeBitmap && partBitmap) {
        HGDIOBJ oldWhole = ::SelectObject(whole, wholeBitmap);
        fdx::FillVerticalGradient(whole, 0, 0, width, height / 2, RGB(120, 137, 139), RGB(33, 37, 48));
        fdx::FillVerticalGradient(whole, 0, height / 2, width, height, RGB(4, 9, 15), RGB(3, 9, 14));
        HGDIOBJ oldPart = ::SelectObject(part, partBitmap);
        ::BitBlt(part, 0, 0, cx, cy, whole, mine.left, mine.top, SRCCOPY);
        ::SelectObject(part, oldPart);
        ::SelectObject(whole, oldWhole);
        // The brush keeps its own copy of the pattern, so the bitmap can be deleted below. Both
        // bitmaps were deselected first, as a selected one cannot be deleted. If an object could
        // not be created the brush stays empty and the next paint tries again.
        m_brBack.Reset(::CreatePatternBrush(partBitmap));
    }
    if (partBitmap) ::DeleteObject(partBitmap);
    if (wholeBitmap) ::DeleteObject(wholeBitmap);
    if (part) ::DeleteDC(part);
    if (whole) ::DeleteDC(whole);
}

LRESULT CFdxStatic::OnPaint(UINT, WPARAM, LPARAM, BOOL&) {
    fdx::OffscreenPaint paint(m_hWnd);
    HDC hdc = paint.Dc();
    if (!hdc) return 0;
    RECT client = paint.Client();

    if (!m_brBack) BuildBackground(paint.Target());
    if (m_brBack) ::FillRect(hdc, &client, m_brBack);

    // An image replaces the text altogether.
    if (m_pImageList) {
        ::ImageList_Draw(m_pImageList, m_nImageIndex, hdc, client.left, client.top, ILD_TRANSPARENT);
        return 0;
    }
    CString text;
    GetWindowText(text);
    if (text.IsEmpty()) return 0;
    fdx::SelectScope fontScope(hdc, GetFont());
    ::SetTextColor(hdc, RGB(255, 255, 255));
    ::SetBkMode(hdc, TRANSPARENT);
    ::DrawText(hdc, text, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    return 0;
}
