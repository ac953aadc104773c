// Pieces the list controls share.
#include "list_common.h"

#include <algorithm>
#include <cwctype>
#include <vector>

namespace oslayer::controls::lists {

// Gives the list controls their common ground: messages to other windows, text comparison and
// copying, font measuring and simple drawing. SendCommand and SendNotify wait for the receiver, so
// its answer comes back as their result. The prefix and equality tests rest on CompareNoCase, and
// edges and arrows are built from FillSolid rectangles.
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

int ControlId(HWND hwnd) { return static_cast<int>(GetWindowLong(hwnd, GWL_ID)); }

LRESULT SendCommand(HWND target, HWND from, UINT code) {
    if (!target) return 0;
    return SendMessage(target, WM_COMMAND, MAKEWPARAM(ControlId(from), code), reinterpret_cast<LPARAM>(from));
}

// The header is usually the first member of a larger structure, such as NMHEADER, which the parent
// reaches through the same pointer. Since the send is synchronous, that structure may live on the
// sender's stack.
LRESULT SendNotify(HWND from, NMHDR* hdr, UINT code) {
    hdr->hwndFrom = from;
    hdr->idFrom = static_cast<UINT_PTR>(ControlId(from));
    hdr->code = code;
    HWND parent = GetParent(from);
    if (!parent) return 0;
    return SendMessage(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

// Compares lowercased characters by numeric value, not by a language's sorting rules. When one
// text is the start of the other, the shorter sorts first: "ab" against "ABC" gives -1.
int CompareNoCase(const std::wstring& a, const std::wstring& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        wint_t x = std::towlower(static_cast<wint_t>(a[i]));
        wint_t y = std::towlower(static_cast<wint_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix) {
    // Ensures the cut below has the prefix's full length; an empty prefix matches every text.
    if (prefix.size() > text.size()) return false;
    return CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) { return CompareNoCase(a, b) == 0; }

std::wstring TextOf(HWND hwnd) {
    int n = static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
    if (n <= 0) return {};
    // One character more than the reported length, for the terminator WM_GETTEXT writes.
    std::vector<wchar_t> buf(static_cast<size_t>(n) + 1);
    int got = static_cast<int>(SendMessage(hwnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data())));
    // The count comes from a second message, so it is limited to the length first reported and
    // cannot run past the buffer.
    return std::wstring(buf.data(), static_cast<size_t>(std::clamp(got, 0, n)));
}

int CopyOut(const std::wstring& text, LPWSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // One place is reserved for the terminator: "header" into a buffer of 5 copies "head" and
    // returns 4.
    int n = std::min(static_cast<int>(text.size()), size - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

int FontHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // The font must be selected out again before the device context is deleted; it belongs to the
    // caller.
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    // Falls back to 12 if no metrics were obtained, so layouts never get a zero height.
    return tm.tmHeight > 0 ? tm.tmHeight : 12;
}

int TextWidth(HFONT font, const std::wstring& text) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old) SelectObject(dc, old);
    DeleteDC(dc);
    return size.cx;
}

void FillSolid(HDC hdc, const RECT& rc, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
}

void DrawEdge3D(HDC hdc, const RECT& rc, bool sunken) {
    if (rc.right - rc.left < 2 || rc.bottom - rc.top < 2) return;
    COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF dark = GetSysColor(COLOR_BTNSHADOW);
    COLORREF topLeft = sunken ? dark : light;
    COLORREF bottomRight = sunken ? light : dark;
    FillSolid(hdc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, topLeft);
    FillSolid(hdc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, topLeft);
    // Drawn after the top and left lines, so the top-right and bottom-left corner pixels take the
    // bottom-right colour.
    FillSolid(hdc, RECT{rc.left, rc.bottom - 1, rc.right, rc.bottom}, bottomRight);
    FillSolid(hdc, RECT{rc.right - 1, rc.top, rc.right, rc.bottom}, bottomRight);
}

void DrawArrow(HDC hdc, const RECT& rc, int dir, COLORREF color) {
    int w = rc.right - rc.left;
    int h = rc.bottom - rc.top;
    // A quarter of the shorter side, but at least 2. A 16 by 20 box gives 4, and the upward arrow
    // is then four rows 1, 3, 5 and 7 pixels wide.
    int size = std::max(2, std::min(w, h) / 4);
    int cx = rc.left + w / 2;
    int cy = rc.top + h / 2;
    for (int i = 0; i < size; ++i) {
        RECT line{};
        switch (dir) {
        case 0:  // up
            line = RECT{cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1};
            break;
        case 1:  // down
            line = RECT{cx - (size - 1 - i), cy - size / 2 + i, cx + (size - 1 - i) + 1, cy - size / 2 + i + 1};
            break;
        case 2:  // left
            line = RECT{cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1};
            break;
        default:  // right
            line = RECT{cx - size / 2 + i, cy - (size - 1 - i), cx - size / 2 + i + 1, cy + (size - 1 - i) + 1};
            break;
        }
        FillSolid(hdc, line, color);
    }
}

UINT RemeasureMessage() {
    // Registered once on first use; the system returns the same number for the same string, so all
    // callers agree on it.
    static const UINT message = RegisterWindowMessage(L"oslayer.listcontrols.remeasure");
    return message;
}

}  // namespace oslayer::controls::lists
