/*
 * Paints the button in layers whenever its parent reflects WM_DRAWITEM, and hands its keys to the
 * parent. DrawItem lays down the plain or disabled face, paints the focus face over it and leaves
 * the text to DrawCaption, which must come last or the fills would hide it. The brushes and pens
 * are made once in the constructor and used for every paint.
 */
#include "CFdxButton.h"

namespace {

// RoundRect takes the width and height of the corner ellipse, so the radius is 3 pixels.
constexpr int kCorner = 6;

}  // namespace

CFdxButton::CFdxButton()
    : m_brFill(::CreateSolidBrush(RGB(246, 246, 254))),
      m_brFocus(::CreateSolidBrush(RGB(66, 171, 254))),
      m_penFrame(::CreatePen(PS_SOLID, 1, RGB(112, 112, 112))),
      m_penFocus(::CreatePen(PS_SOLID, 1, RGB(66, 171, 254))),
      m_penDash(::CreatePen(PS_DASH, 1, RGB(250, 1, 1))) {}

CFdxButton::~CFdxButton() = default;

// Written out by hand, so a new member must be added here and in the assignment below, or copies
// would miss it.
CFdxButton::CFdxButton(const CFdxButton& other)
    : CWindowImpl<CFdxButton, CButton>(other),
      COwnerDraw<CFdxButton>(other),
      m_brFill(other.m_brFill),
      m_brFocus(other.m_brFocus),
      m_penFrame(other.m_penFrame),
      m_penFocus(other.m_penFocus),
      m_penDash(other.m_penDash),
      m_crText(other.m_crText),
      m_crDisabledText(other.m_crDisabledText),
      m_crFocusText(other.m_crFocusText) {}

CFdxButton& CFdxButton::operator=(const CFdxButton& other) {
    if (this == &other) return *this;
    CWindowImpl<CFdxButton, CButton>::operator=(other);
    m_brFill = other.m_brFill;
    m_brFocus = other.m_brFocus;
    m_penFrame = other.m_penFrame;
    m_penFocus = other.m_penFocus;
    m_penDash = other.m_penDash;
    m_crText = other.m_crText;
    m_crDisabledText = other.m_crDisabledText;
    m_crFocusText = other.m_crFocusText;
    return *this;
}

// bHandled stays as it is, so the native button does not get the key from here.
LRESULT CFdxButton::OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    fdx::SendKeyToParent(m_hWnd, uMsg, wParam, lParam);
    return 0;
}

void CFdxButton::DrawItem(LPDRAWITEMSTRUCT dis) {
    if (!dis || !dis->hDC) return;
    HDC hdc = dis->hDC;
    const RECT rc = dis->rcItem;
    const UINT state = dis->itemState;

    ::SetBkMode(hdc, TRANSPARENT);
    // The device context is borrowed: what it held before is kept and selected again at the end.
    HGDIOBJ oldPen = ::SelectObject(hdc, m_penFrame);
    HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldFont = nullptr;
    if (HFONT font = GetFont()) oldFont = ::SelectObject(hdc, font);

    // The gradients count from 0, not from rc.left and rc.top. That fits a button, whose item
    // rectangle starts at the client origin.
    const int right = rc.right;
    const int bottom = rc.bottom;
    if (state & ODS_DISABLED) {
        ::FillRect(hdc, &rc, m_brFill);
        ::RoundRect(hdc, rc.left, rc.top, rc.right, rc.bottom, kCorner, kCorner);
        RECT inner = rc;
        ::InflateRect(&inner, -2, -2);
        ::FillRect(hdc, &inner, m_brFill);
    } else {
        ::FillRect(hdc, &rc, m_brFill);
        ::RoundRect(hdc, rc.left, rc.top, rc.right, rc.bottom, kCorner, kCorner);
        // The two halves meet at bottom / 2: at height 40 they cover 2 to 20 and 20 to 38, which
        // leaves the frame visible.
        fdx::FillVerticalGradient(hdc, 2, 2, right - 2, bottom / 2, RGB(242, 242, 242), RGB(235, 235, 235));
        fdx::FillVerticalGradient(hdc, 2, bottom / 2, right - 2, bottom - 2, RGB(221, 221, 221), RGB(207, 207, 207));
    }
    // The handles returned by the two selections below are dropped on purpose of order: oldPen and
    // oldBrush already hold the originals.
    if (state & ODS_FOCUS) {
        ::SelectObject(hdc, m_penFocus);
        ::SelectObject(hdc, m_brFocus);
        ::FillRect(hdc, &rc, m_brFill);
        ::RoundRect(hdc, rc.left, rc.top, rc.right, rc.bottom, kCorner, kCorner);
        fdx::FillVerticalGradient(hdc, 2, 2, right - 2, bottom / 2, RGB(66, 171, 254), RGB(0, 152, 255));
        fdx::FillVerticalGradient(hdc, 2, bottom / 2, right - 2, bottom - 2, RGB(0, 146, 254), RGB(17, 150, 250));
    }

    DrawCaption(hdc, rc, state);

    if (oldFont) ::SelectObject(hdc, oldFont);
    ::SelectObject(hdc, oldBrush);
    ::SelectObject(hdc, oldPen);
}

void CFdxButton::DrawCaption(HDC hdc, RECT rc, UINT state) {
    CString caption;
    GetWindowText(caption);
    if (caption.IsEmpty()) return;

    // rc is a copy, so the shift of a pressed caption does not reach DrawItem.
    if (state & ODS_SELECTED) ::OffsetRect(&rc, 1, 1);
    // Focus is tested before disabled, just as the focus face covers the disabled one.
    if (state & ODS_FOCUS) {
        ::SetTextColor(hdc, m_crFocusText);
    } else if (state & ODS_DISABLED) {
        ::SetTextColor(hdc, m_crDisabledText);
    } else {
        ::SetTextColor(hdc, m_crText);
    }

    const DWORD style = GetStyle();
    UINT format = 0;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask; both bits or neither
    // mean centred.
    switch (style & BS_CENTER) {
    case BS_LEFT:
        format |= DT_LEFT;
        break;
    case BS_RIGHT:
        format |= DT_RIGHT;
        break;
    default:
        format |= DT_CENTER;
        break;
    }
    // The same holds for BS_VCENTER, which is BS_TOP and BS_BOTTOM together.
    const DWORD vertical = style & BS_VCENTER;
    if (!(style & BS_MULTILINE)) {
        format |= DT_SINGLELINE;
        if (vertical == BS_TOP) {
            format |= DT_TOP;
        } else if (vertical == BS_BOTTOM) {
            format |= DT_BOTTOM;
        } else {
            format |= DT_VCENTER;
        }
        ::DrawText(hdc, caption, -1, &rc, format);
        return;
    }

    format |= DT_WORDBREAK;
    // DrawText aligns vertically only for a single line, so wrapped text is measured on a copy of
    // the rectangle and its top is moved.
    if (vertical != BS_TOP) {
        RECT measured = rc;
        ::DrawText(hdc, caption, -1, &measured, format | DT_CALCRECT);
        const int free = static_cast<int>((rc.bottom - rc.top) - (measured.bottom - measured.top));
        // A 60 pixel button with 20 pixels of text has 40 free: the top moves by 20 when centred
        // and by 40 at the bottom. Text that is too tall starts at the top.
        if (free > 0) rc.top += vertical == BS_BOTTOM ? free : free / 2;
    }
    ::DrawText(hdc, caption, -1, &rc, format);
}
