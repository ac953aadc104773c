/*
 * Handles two windows at once, the combo box and its edit child. A key in the edit first sets
 * whether completion is allowed, then reaches the native edit and, unless the list can still use
 * it, the view. The text change comes back as a reflected CBN_EDITUPDATE, where OnEditUpdate
 * completes it from the list. Measuring and drawing of the items arrive separately through
 * COwnerDraw.
 */
#include "CFdxComBox.h"

#include "FdxCommon.h"

namespace {

constexpr int kFieldHeight = 25;
constexpr int kItemHeight = 40;
constexpr COLORREF kEditText = RGB(255, 0, 0);
constexpr COLORREF kEditBack = RGB(216, 216, 216);
constexpr COLORREF kSelectedFill = RGB(238, 238, 238);
constexpr COLORREF kItemFill = RGB(218, 218, 218);
constexpr COLORREF kSelectedText = RGB(0, 0, 0);
constexpr COLORREF kItemText = RGB(255, 255, 255);

}  // namespace

CFdxComBox::CFdxComBox() : m_edit(L"EDIT", this, 1), m_hEditBrush(CreateSolidBrush(kEditBack)) {}

CFdxComBox::~CFdxComBox() {
    // The brush is handed out on each WM_CTLCOLOREDIT, so it has to live as long as this object.
    if (m_hEditBrush) DeleteObject(m_hEditBrush);
}

BOOL CFdxComBox::SubclassWindow(HWND hWnd) {
    if (!hWnd || !::IsWindow(hWnd)) return FALSE;
    HWND edit = ::ChildWindowFromPoint(hWnd, POINT{3, 3});
    // ChildWindowFromPoint returns the combo itself when no child lies at the point, hence the
    // comparison with hWnd.
    bool editTaken = edit && edit != hWnd && m_edit.SubclassWindow(edit);
    if (!CWindowImpl<CFdxComBox, CComboBoxT<CWindow>>::SubclassWindow(hWnd)) {
        // Undone so that a failure leaves neither window attached.
        if (editTaken) m_edit.UnsubclassWindow();
        return FALSE;
    }
    return TRUE;
}

HWND CFdxComBox::UnsubclassWindow(BOOL bForce) {
    if (m_edit.m_hWnd) m_edit.UnsubclassWindow(bForce);
    return CWindowImpl<CFdxComBox, CComboBoxT<CWindow>>::UnsubclassWindow(bForce);
}

LRESULT CFdxComBox::OnCtlColorEdit(UINT, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (!m_edit.m_hWnd || reinterpret_cast<HWND>(lParam) != m_edit.m_hWnd) {
        bHandled = FALSE;
        return 0;
    }
    HDC dc = reinterpret_cast<HDC>(wParam);
    ::SetTextColor(dc, kEditText);
    ::SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(m_hEditBrush);
}

LRESULT CFdxComBox::OnEditUpdate(WORD, WORD, HWND, BOOL&) {
    if (!m_bAutoComplete) return 0;
    CString typed;
    GetWindowText(typed);
    const int n = typed.GetLength();
    // Nothing typed begins every item: nothing to complete.
    if (n == 0) return 0;
    // Read before SelectString, which replaces both the text and the selection.
    DWORD sel = GetEditSel();
    const int start = LOWORD(sel);
    const int end = HIWORD(sel);
    // Searches the whole list for an item that begins with the typed text. Without a match the
    // text and selection are put back.
    if (SelectString(-1, typed) == CB_ERR) {
        SetWindowText(typed);
        SetEditSel(start, end);
        return 0;
    }
    // A caret inside the text stays where it was.
    if (end < n) {
        SetEditSel(start, end);
    } else {
        // Typing "Ber" with "Berlin" in the list selects "lin", so the next key overwrites the
        // suggestion.
        SetEditSel(n, -1);
    }
    return 0;
}

// The edit's combo and view are found through the edit itself, which is
// subclassed even while the combo is not.
LRESULT CFdxComBox::OnEditKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    // Set before the edit handles the key, because the update it causes reads this flag.
    m_bAutoComplete = (wParam == VK_DELETE || wParam == VK_BACK) ? 0 : 1;
    HWND combo = ::GetParent(m_edit.m_hWnd);
    // Read before the edit moves the selection: the arrows stay in the list
    // until it is at its end, then they go on to the view.
    const int cur = static_cast<int>(::SendMessage(combo, CB_GETCURSEL, 0, 0));
    // With three items last is 2: Down at item 1 stays in the list, and at item 2 it goes on to
    // the view. An empty list gives -1 for both values, so Down goes to the view.
    const int last = static_cast<int>(::SendMessage(combo, CB_GETCOUNT, 0, 0)) - 1;
    bool toView = true;
    if (wParam == VK_UP && cur > 0) toView = false;
    if (wParam == VK_DOWN && cur != last) toView = false;
    LRESULT result = m_edit.DefWindowProc(uMsg, wParam, lParam);
    // Nothing of this object is touched after the view had the key: it may
    // destroy the control.
    if (toView) fdx::SendKeyToParent(combo, uMsg, wParam, lParam);
    return result;
}

LRESULT CFdxComBox::OnEditKeyUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
    fdx::SendKeyToParent(::GetParent(m_edit.m_hWnd), uMsg, wParam, lParam);
    return 0;
}

void CFdxComBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    if (!lpMeasureItemStruct) return;
    // An id of -1 asks for the height of the field, any other for that of a list item.
    lpMeasureItemStruct->itemHeight =
        lpMeasureItemStruct->itemID == static_cast<UINT>(-1) ? kFieldHeight : kItemHeight;
}

void CFdxComBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // An id of -1 means that there is no item to draw.
    if (!lpDrawItemStruct || lpDrawItemStruct->itemID == static_cast<UINT>(-1)) return;
    HDC dc = lpDrawItemStruct->hDC;
    RECT rc = lpDrawItemStruct->rcItem;
    const bool selected = (lpDrawItemStruct->itemState & ODS_SELECTED) != 0;
    HBRUSH fill = ::CreateSolidBrush(selected ? kSelectedFill : kItemFill);
    ::FillRect(dc, &rc, fill);
    ::DeleteObject(fill);

    CString text;
    GetLBText(static_cast<int>(lpDrawItemStruct->itemID), text);
    COLORREF oldText = ::SetTextColor(dc, selected ? kSelectedText : kItemText);
    int oldMode = ::SetBkMode(dc, TRANSPARENT);
    ::DrawText(dc, text, text.GetLength(), &rc, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
}
