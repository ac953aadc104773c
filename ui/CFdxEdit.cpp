#include "CFdxEdit.h"

#include "GlobalBiz.h"

CFdxEdit::CFdxEdit()
    : m_penNormal(::CreatePen(PS_SOLID, 1, RGB(0, 0, 0))),
      m_penDisabled(::CreatePen(PS_SOLID, 1, RGB(200, 200, 200))),
      m_penFocus(::CreatePen(PS_DASH, 2, RGB(250, 1, 1))) {}

CFdxEdit::~CFdxEdit() = default;

LRESULT CFdxEdit::OnPaint(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // A multi-line edit keeps the native look.
    if (GetStyle() & ES_MULTILINE) {
        bHandled = FALSE;
        return 0;
    }
    fdx::OffscreenPaint paint(m_hWnd);
    HDC hdc = paint.Dc();
    if (!hdc) return 0;
    const RECT client = paint.Client();

    // White under the frame too: the gaps of the dashed pen stay white.
    ::FillRect(hdc, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    HPEN pen = m_bFocused ? m_penFocus.Get() : (!IsWindowEnabled() ? m_penDisabled.Get() : m_penNormal.Get());
    {
        fdx::SelectScope penScope(hdc, pen);
        fdx::SelectScope brushScope(hdc, ::GetStockObject(WHITE_BRUSH));
        ::Rectangle(hdc, client.left, client.top, client.right, client.bottom);
    }

    CString text;
    GetWindowText(text);
    if (text.IsEmpty()) return 0;

    if (m_bFontPending) {
        HDC fresh = ::CreateCompatibleDC(nullptr);
        HFONT font = fresh ? static_cast<HFONT>(::GetCurrentObject(fresh, OBJ_FONT)) : nullptr;
        if (fresh) ::DeleteDC(fresh);
        SetFont(font, TRUE);
        m_bFontPending = 0;
    }
    fdx::SelectScope fontScope(hdc, GetFont());
    RECT rc = client;
    ::OffsetRect(&rc, 1, 1);
    ::SetTextColor(hdc, RGB(0, 0, 0));
    ::SetBkMode(hdc, TRANSPARENT);
    // Centred vertically as the native edit places its caret.
    UINT format = DT_SINGLELINE | DT_VCENTER | ((GetStyle() & ES_RIGHT) ? DT_RIGHT : DT_LEFT);
    if (GetStyle() & ES_PASSWORD) {
        CString masked(L'*', text.GetLength());
        ::DrawText(hdc, masked, -1, &rc, format);
    } else {
        ::DrawText(hdc, text, -1, &rc, format);
    }
    return 0;
}

LRESULT CFdxEdit::OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    ShowFocus(0);
    HWND self = m_hWnd;
    LRESULT result = DefWindowProc(uMsg, wParam, lParam);
    // Business asks which edit had the focus last. The view may have closed
    // itself on EN_KILLFOCUS, so only the saved handle is used here.
    theBiz.hLastEdit = self;
    return result;
}
