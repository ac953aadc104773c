// The list box's drawing (its own or its owner's) and its stylus, key and
// scroll input.
#include <algorithm>

#include "listbox.h"

namespace oslayer::controls::lists {

namespace {

// Draws the rows and turns stylus, character and scroll input into changes of selection and top
// row. Painting goes through DrawItem, which either asks the owner or draws the text itself,
// reading sel_, caret_ and focus_ as they are at that moment, so they must be updated first. A
// press starts tracking under mouse capture, moves change the selection, and the release reports
// the result. A dropped list reports to its combo through host_, and a plain one notifies its
// parent.
constexpr UINT kNoItem = static_cast<UINT>(-1);

}  // namespace

// ---------------------------------------------------------------- drawing

void ListBox::RedrawItem(int index, UINT action) {
    if (!redraw_ || index < 0 || index >= Count()) return;
    RECT rc = ItemRect(index);
    RECT content = Content();
    RECT visible{};
    if (!IntersectRect(&visible, &rc, &content)) return;
    if (!OwnerDraw()) {
        // A plain row is only invalidated; Paint later draws it in whatever state it then has.
        InvalidateRect(hwnd_, &visible, TRUE);
        return;
    }
    // The owner draws (de)selection changes at once, told what changed.
    HDC dc = GetDC(hwnd_);
    if (!dc) return;
    IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
    HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : nullptr;
    // Called for the colours it may set in the device context; the brush it returns is of use only
    // to Paint.
    window::ControlColor(hwnd_, dc, WM_CTLCOLORLISTBOX);
    DrawItem(dc, index, action);
    if (oldFont) SelectObject(dc, oldFont);
    ReleaseDC(hwnd_, dc);
}

void ListBox::DrawItem(HDC hdc, int index, UINT action) {
    RECT rc = ItemRect(index);
    const bool selected = index == sel_;
    // A dropped list is a window of its own, so the enabled state that counts is the combo's.
    const bool enabled = IsWindowEnabled(host_ ? host_->ComboHwnd() : hwnd_);
    if (OwnerDraw()) {
        Target t = OwnerDrawTarget();
        DRAWITEMSTRUCT dis{};
        dis.CtlType = t.type;
        dis.CtlID = t.id;
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = action;
        dis.itemState = (selected ? ODS_SELECTED : 0u) | (focus_ && index == caret_ ? ODS_FOCUS : 0u) |
                        (enabled ? 0u : ODS_DISABLED);
        dis.hwndItem = t.item;
        dis.hDC = hdc;
        dis.rcItem = rc;
        // The index is not checked here; callers pass one that is in the list.
        dis.itemData = items_[static_cast<size_t>(index)].data;
        if (t.owner) SendMessage(t.owner, WM_DRAWITEM, t.id, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    COLORREF oldText = GetTextColor(hdc);
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    if (selected) {
        FillSolid(hdc, rc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else if (!enabled) {
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    }
    RECT text = rc;
    text.left += 2;
    const std::wstring& s = items_[static_cast<size_t>(index)].text;
    // DT_NOPREFIX shows an ampersand as it is instead of underlining the next letter.
    DrawText(hdc, s.c_str(), static_cast<int>(s.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    if (focus_ && index == caret_ && !host_) DrawFocusRect(hdc, &rc);
    SetTextColor(hdc, oldText);
    SetBkMode(hdc, oldMode);
}

void ListBox::Paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) return;
    // Must come before the first row is placed, as ItemRect and the loop below depend on the
    // heights.
    EnsureMeasured();
    HGDIOBJ oldFont = font_ ? SelectObject(dc, font_) : nullptr;
    HBRUSH background = window::ControlColor(hwnd_, dc, WM_CTLCOLORLISTBOX);
    RECT content = Content();
    FillRect(dc, &content, background);
    int y = content.top;
    // Runs until the bottom edge is passed, so a partly visible last row is drawn too.
    for (int i = top_; i < Count() && y < content.bottom; ++i) {
        DrawItem(dc, i, ODA_DRAWENTIRE);
        y += HeightOf(i);
    }
    if (oldFont) SelectObject(dc, oldFont);
    EndPaint(hwnd_, &ps);
}

void ListBox::SetFocusState(bool focus) {
    // A repeated focus message with the same state draws nothing, so the owner is not told twice.
    if (focus_ == focus) return;
    focus_ = focus;
    if (!OwnerDraw()) {
        if (caret_ >= 0 && caret_ < Count()) RedrawItem(caret_, ODA_FOCUS);
        return;
    }
    if (Count() > 0) {
        RedrawItem(caret_, ODA_FOCUS);
        return;
    }
    // An empty owner-drawn list is told about the focus with item -1.
    HDC dc = redraw_ ? GetDC(hwnd_) : nullptr;
    if (!dc) return;
    Target t = OwnerDrawTarget();
    RECT content = Content();
    DRAWITEMSTRUCT dis{};
    dis.CtlType = t.type;
    dis.CtlID = t.id;
    dis.itemID = kNoItem;
    dis.itemAction = ODA_FOCUS;
    dis.itemState = focus ? ODS_FOCUS : 0u;
    dis.hwndItem = t.item;
    dis.hDC = dc;
    dis.rcItem = RECT{content.left, content.top, content.right, content.top + FixedItemHeight()};
    if (t.owner) SendMessage(t.owner, WM_DRAWITEM, t.id, reinterpret_cast<LPARAM>(&dis));
    ReleaseDC(hwnd_, dc);
}

// ---------------------------------------------------------------- input

void ListBox::BeginComboTracking(bool stylusDown) {
    comboArmed_ = stylusDown;
    tracking_ = stylusDown;
    selAtDown_ = sel_;
    SetCapture(hwnd_);
}

void ListBox::EndComboTracking() {
    tracking_ = false;
    comboArmed_ = false;
    if (GetCapture() == hwnd_) {
        // Marks the release as the list's own; WM_CAPTURECHANGED arrives inside the call and would
        // otherwise be reported to the combo as a lost capture.
        releasingCapture_ = true;
        ReleaseCapture();
        releasingCapture_ = false;
    }
}

void ListBox::MouseDown(POINT pt, bool doubleClick) {
    EnsureMeasured();
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (host_ && !PtInRect(&client, pt)) {
        // The dropped list holds the stylus, so taps on its own scroll bar
        // come here too.
        POINT screen = pt;
        // The window rectangle includes the scroll bar and is in screen coordinates, so the point
        // has to be converted before the test.
        ClientToScreen(hwnd_, &screen);
        RECT window{};
        GetWindowRect(hwnd_, &window);
        if (PtInRect(&window, screen)) {
            BarTap(pt);
            return;
        }
        host_->ListPressedOutside();
        return;
    }
    if (!host_ && GetFocus() != hwnd_) SetFocus(hwnd_);
    // Taking the focus runs notification handlers in the parent, which may destroy this window.
    if (Destroyed()) return;
    tracking_ = true;
    comboArmed_ = false;
    // Kept before the selection changes, for the comparison on release.
    selAtDown_ = sel_;
    SetCapture(hwnd_);
    int index = ItemAt(pt);
    if (index >= 0) {
        // Select does not scroll, so a partly visible row stays under the stylus. A tap below the
        // last item keeps the selection.
        Select(index);
        if (host_ && index != selAtDown_) host_->ListSelectionTracked();
    }
    if (doubleClick && !host_) Notify(LBN_DBLCLK);
}

void ListBox::MouseMove(POINT pt) {
    if (!tracking_) return;
    RECT content = Content();
    if (pt.x < content.left || pt.x >= content.right) return;
    int index = -1;
    if (pt.y < content.top) {
        // Each move above or below the list scrolls one row and selects the row at that edge.
        // Below, with 10 items, top_ 2 and 3 rows to a page, the top becomes 3 and item 5 is
        // selected. An empty list yields -1 and selects nothing.
        SetTop(top_ - 1);
        index = top_;
    } else if (pt.y >= content.bottom) {
        SetTop(top_ + 1);
        index = std::min(Count() - 1, top_ + PerPage() - 1);
    } else {
        index = ItemAt(pt);
    }
    if (index >= 0 && index != sel_) {
        int before = sel_;
        SetSelection(index);
        if (host_ && sel_ != before) host_->ListSelectionTracked();
    }
}

void ListBox::MouseUp(POINT pt) {
    // This release belongs to a tap on the scroll bar and must not choose an item.
    if (pressedOnBar_) {
        pressedOnBar_ = false;
        return;
    }
    if (!tracking_) return;
    tracking_ = false;
    if (host_) {
        bool armed = comboArmed_;
        // Cleared on the first release, so a later one outside the list is passed on to the combo.
        comboArmed_ = false;
        int index = ItemAt(pt);
        // The tap that dropped the list may end outside it: the list stays.
        if (index < 0 && armed) return;
        host_->ListReleased(index >= 0);
        return;
    }
    if (GetCapture() == hwnd_) {
        releasingCapture_ = true;
        ReleaseCapture();
        releasingCapture_ = false;
    }
    // Sent once, after the capture is released, and compared with the state at the press: dragging
    // from the selected item 2 to 5 and back sends nothing.
    if (sel_ != selAtDown_) Notify(LBN_SELCHANGE);
}

void ListBox::OnChar(wchar_t ch) {
    // Control characters such as Enter and Backspace are not searched for.
    if (ch < L' ' || !HasStrings() || Count() == 0) return;
    std::wstring prefix(1, ch);
    int start = sel_ >= 0 ? sel_ : -1;
    // The search starts after the selection, so typing the same letter again steps through the
    // items that begin with it and wraps round at the end.
    int found = Find(start, reinterpret_cast<LPARAM>(prefix.c_str()), false);
    if (found >= 0) SelectByUser(found);
}

void ListBox::OnVScroll(int code) {
    int page = std::max(1, PerPage());
    switch (code) {
    case SB_LINEUP:
        SetTop(top_ - 1);
        break;
    case SB_LINEDOWN:
        SetTop(top_ + 1);
        break;
    case SB_PAGEUP:
        SetTop(top_ - page);
        break;
    case SB_PAGEDOWN:
        SetTop(top_ + page);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        // The position is read from the bar because the one in the message has only 16 bits.
        si.fMask = SIF_TRACKPOS;
        GetScrollInfo(hwnd_, SB_VERT, &si);
        SetTop(si.nTrackPos);
        break;
    }
    case SB_TOP:
        SetTop(0);
        break;
    case SB_BOTTOM:
        // One past the last item; SetTop brings it back to MaxTop.
        SetTop(Count());
        break;
    default:
        break;
    }
}

// A tap on the bar of the dropped list: arrows scroll a line, the track a
// page on the side of the thumb.
void ListBox::BarTap(POINT pt) {
    // Set before the position is looked at, so the release is swallowed even when the tap hits the
    // frame and scrolls nothing.
    pressedOnBar_ = true;
    tracking_ = false;
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (pt.x < client.right) return;
    const int arrow = GetSystemMetrics(SM_CYVSCROLL);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    GetScrollInfo(hwnd_, SB_VERT, &si);
    int code;
    if (pt.y < arrow) {
        code = SB_LINEUP;
    } else if (pt.y >= client.bottom - arrow) {
        code = SB_LINEDOWN;
    } else {
        int span = std::max(1, si.nMax - si.nMin + 1);
        // Maps the position onto the track between the arrows. With a client of 100, arrows of 10,
        // a range of 0 to 9 and position 5 this is 10 + 80 * 5 / 10 = 50, so a tap at 30 pages up
        // and one at 70 pages down.
        int thumbCentre = arrow + (client.bottom - 2 * arrow) * (si.nPos - si.nMin) / span;
        code = pt.y < thumbCentre ? SB_PAGEUP : SB_PAGEDOWN;
    }
    SendMessage(hwnd_, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
}

int ListBox::HeightFor(int maxItems) {
    EnsureMeasured();
    int h = 0;
    for (int i = 0; i < std::min(Count(), maxItems); ++i) h += HeightOf(i);
    // An empty list still gets one row: with rows of 20 it is 22 high, and three items need 62.
    if (Count() == 0) h = FixedItemHeight();
    return h + 2;  // the frame
}

}  // namespace oslayer::controls::lists
