// The button control: pressing with the stylus or the space bar, checking,
// radio groups, BN_ notifications and the plain CE drawing.
#include "button.h"

#include <algorithm>

#include "draw.h"
#include "oslayer/resource.h"

namespace oslayer::controls {

namespace {

constexpr int kBoxSize = 13;
constexpr int kBoxGap = 4;

// The coordinates are signed: while the button holds the capture, the stylus may be left of or
// above it.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

// The types for which check_ has a meaning; for the others SetCheck does nothing and BM_GETCHECK
// reports unchecked.
bool Button::IsCheckType() const {
    DWORD t = Type();
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || IsRadio();
}

bool Button::IsRadio() const { return Type() == BS_RADIOBUTTON || Type() == BS_AUTORADIOBUTTON; }

// Such a button keeps its check state but is painted as a push button that stays down while
// checked.
bool Button::IsPushLike() const { return IsCheckType() && (Style() & BS_PUSHLIKE); }

// Besides the dialog manager, CheckRadioInGroup relies on this answer: it finds the other radio
// buttons of a group by their DLGC_RADIOBUTTON.
UINT Button::DialogCode() const {
    switch (Type()) {
    case BS_PUSHBUTTON:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX:
        return DLGC_STATIC;
    default:
        // Owner-drawn buttons are not push buttons to the dialog manager, so
        // moving the default never restyles them.
        return DLGC_BUTTON;
    }
}

// The parent draws inside the SendMessage call, so the structure can live on the stack and the DC
// stays the caller's to release. Without a parent nothing is drawn.
void Button::DrawOwner(HDC hdc, UINT action) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(Id());
    dis.itemAction = action;
    dis.itemState = (pushed_ ? ODS_SELECTED : 0) | (Focused() ? ODS_FOCUS : 0) | (Enabled() ? 0 : ODS_DISABLED);
    dis.hwndItem = Hwnd();
    dis.hDC = hdc;
    dis.rcItem = Client();
    if (HWND parent = Parent()) {
        SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&dis));
    }
}

// Draws at once on a DC of its own, outside WM_PAINT, so the owner learns which action changed; an
// invalidation would only bring ODA_DRAWENTIRE.
void Button::RedrawOwner(UINT action) {
    if (!IsWindowVisible(Hwnd())) return;
    HDC hdc = GetDC(Hwnd());
    if (!hdc) return;
    DrawOwner(hdc, action);
    ReleaseDC(Hwnd(), hdc);
}

// Every change of pushed_ goes through here. The early return keeps a stream of mouse moves over
// the button from repeating notifications and drawing.
void Button::SetPushed(bool pushed) {
    if (pushed_ == pushed) return;
    // Set before the notification, so a parent that asks for BM_GETSTATE in its handler sees the
    // new state.
    pushed_ = pushed;
    if (Style() & BS_NOTIFY) {
        Command(pushed ? BN_HILITE : BN_UNHILITE);
        // The parent may have destroyed the button while handling the notification.
        if (!Alive()) return;
    }
    if (Type() == BS_OWNERDRAW) {
        RedrawOwner(ODA_SELECT);
    } else {
        Invalidate();
    }
}

// Brings the state into the range of the type: 2 sent to a plain check box is stored as 1, and 7
// sent to a three-state one as 2.
void Button::SetCheck(UINT state) {
    if (!IsCheckType()) return;
    DWORD t = Type();
    if (t != BS_3STATE && t != BS_AUTO3STATE && state > BST_CHECKED) state = BST_CHECKED;
    if (state > BST_INDETERMINATE) state = BST_INDETERMINATE;
    if (IsRadio()) {
        // The checked radio button of a group is its tab stop.
        DWORD style = Style();
        DWORD wanted = state ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        // Done before the test for an unchanged check, so an unchecked radio button that was given
        // WS_TABSTOP still loses it when it is told to be unchecked.
        if (wanted != style) SetStyle(wanted);
    }
    if (check_ == state) return;
    check_ = state;
    Invalidate();
}

// Works by messages rather than direct calls, so subclassed buttons see their checks change. For
// siblings A (WS_GROUP), B, C and D (WS_GROUP), a click on C walks back to A, unchecks A and B,
// and stops at D.
void Button::CheckRadioInGroup() {
    SendMessage(Hwnd(), BM_SETCHECK, BST_CHECKED, 0);
    HWND parent = Parent();
    if (!parent) return;
    // The group runs from the nearest window with WS_GROUP at or before this
    // one up to the next window with WS_GROUP.
    HWND start = Hwnd();
    while (!(GetWindowLong(start, GWL_STYLE) & WS_GROUP)) {
        HWND prev = GetWindow(start, GW_HWNDPREV);
        // With no WS_GROUP before this button, the group starts at the first sibling.
        if (!prev) break;
        start = prev;
    }
    for (HWND w = start; w; w = GetWindow(w, GW_HWNDNEXT)) {
        // The start usually carries WS_GROUP itself, so only a later one ends the group.
        if (w != start && (GetWindowLong(w, GWL_STYLE) & WS_GROUP)) break;
        if (w == Hwnd()) continue;
        if (SendMessage(w, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) SendMessage(w, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The auto types change their check first, so the parent reads the new state in its BN_CLICKED
// handler. The other types only notify and leave the check to the parent.
void Button::Click() {
    switch (Type()) {
    case BS_AUTOCHECKBOX:
        SendMessage(Hwnd(), BM_SETCHECK, check_ ? BST_UNCHECKED : BST_CHECKED, 0);
        break;
    case BS_AUTO3STATE:
        // Goes round from unchecked (0) to checked (1), indeterminate (2) and back to 0.
        SendMessage(Hwnd(), BM_SETCHECK, (check_ + 1) % 3, 0);
        break;
    case BS_AUTORADIOBUTTON:
        CheckRadioInGroup();
        break;
    default:
        break;
    }
    if (Alive()) Command(BN_CLICKED);
}

// Takes the focus first, since the focus change runs other windows' code that may destroy the
// button. The capture then brings the moves and the release here even when the stylus leaves the
// button.
void Button::PressStart() {
    if (!Focused()) {
        SetFocus(Hwnd());
        if (!Alive()) return;
    }
    SetCapture(Hwnd());
    tracking_ = true;
    SetPushed(true);
}

// Ends a press; click tells whether the release was inside. Click comes last, when the button is
// up and the capture given back, because the parent's handler may do anything, such as destroying
// the button.
void Button::PressEnd(bool click) {
    bool wasTracking = tracking_;
    // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise be taken for a press
    // broken off from outside.
    tracking_ = false;
    // Must be read before SetPushed clears pushed_.
    bool inside = pushed_ && click;
    SetPushed(false);
    if (!Alive()) return;
    // A notification handler may have moved the capture to another window, which must keep it.
    if (wasTracking && GetCapture() == Hwnd()) ReleaseCapture();
    if (inside && Alive()) Click();
}

LRESULT Button::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        // A group box is drawn over the controls it frames: it must neither
        // hide them nor take their taps.
        if (Type() == BS_GROUPBOX) {
            SetWindowLong(Hwnd(), GWL_EXSTYLE, GetWindowLong(Hwnd(), GWL_EXSTYLE) | WS_EX_TRANSPARENT);
        }
        return 0;
    case WM_PAINT: {
        PaintScope paint(Hwnd());
        Paint(paint.Dc());
        return 0;
    }
    case WM_GETDLGCODE:
        return DialogCode();
    case WM_NCHITTEST:
        return Type() == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_LBUTTONDBLCLK:
        // These report the second tap as a double click; the others take it
        // as another press.
        if (Type() == BS_RADIOBUTTON || Type() == BS_OWNERDRAW || (Style() & BS_NOTIFY)) {
            Command(BN_DBLCLK);
            return 0;
        }
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (Type() == BS_GROUPBOX) return 0;
        PressStart();
        return 0;
    case WM_MOUSEMOVE:
        // Sliding off the button lets it up and sliding back presses it again; tracking goes on
        // until the release or the loss of the capture.
        if (tracking_) {
            RECT rc = Client();
            SetPushed(PtInRect(&rc, PointOf(lParam)) != FALSE);
        }
        return 0;
    case WM_LBUTTONUP:
        if (tracking_) {
            RECT rc = Client();
            PressEnd(PtInRect(&rc, PointOf(lParam)) != FALSE);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Another window took the capture, so the press ends without a click.
        if (tracking_ && reinterpret_cast<HWND>(lParam) != Hwnd()) {
            tracking_ = false;
            SetPushed(false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && Type() != BS_GROUPBOX) {
            // Key repeat sends this again and again; SetPushed ignores the repeats.
            spaceDown_ = true;
            SetPushed(true);
        }
        return 0;
    case WM_KEYUP:
        // A release counts only when the key went down on this button, not when the focus came
        // here with the space bar already held.
        if (wParam == VK_SPACE && spaceDown_) {
            spaceDown_ = false;
            // Something like BM_SETSTATE may have let the button up in the meantime; then the
            // release does not click.
            bool click = pushed_;
            SetPushed(false);
            if (click && Alive()) Click();
        }
        return 0;
    case WM_SETFOCUS:
        if (Type() == BS_OWNERDRAW) {
            RedrawOwner(ODA_FOCUS);
        } else {
            Invalidate();
        }
        if (Style() & BS_NOTIFY) Command(BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Losing the focus cancels a press by key or stylus without a click. As in PressEnd,
        // tracking_ is cleared before the capture is released.
        spaceDown_ = false;
        if (tracking_) {
            tracking_ = false;
            if (GetCapture() == Hwnd()) ReleaseCapture();
        }
        SetPushed(false);
        if (!Alive()) return 0;
        if (Type() == BS_OWNERDRAW) {
            RedrawOwner(ODA_FOCUS);
        } else {
            Invalidate();
        }
        if (Style() & BS_NOTIFY) Command(BN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        if (!wParam && (Style() & BS_NOTIFY)) Command(BN_DISABLE);
        return Default(msg, wParam, lParam);
    case BM_GETCHECK:
        return IsCheckType() ? check_ : BST_UNCHECKED;
    case BM_SETCHECK:
        SetCheck(static_cast<UINT>(wParam));
        return 0;
    case BM_GETSTATE:
        // The check state fills the low two bits and the flags lie above it: a checked, pressed
        // button with the focus gives 1 | 4 | 8 = 13.
        return static_cast<LRESULT>((IsCheckType() ? check_ : 0) | (pushed_ ? BST_PUSHED : 0) |
                                    (Focused() ? BST_FOCUS : 0));
    case BM_SETSTATE:
        SetPushed(wParam != 0);
        return 0;
    case BM_SETSTYLE: {
        // Only the type bits are taken from wParam; flags such as BS_NOTIFY or BS_LEFTTEXT stay as
        // they were.
        DWORD style = (Style() & ~BS_TYPEMASK) | (static_cast<DWORD>(wParam) & BS_TYPEMASK);
        SetStyle(style);
        if (LOWORD(lParam)) Invalidate(true);
        return 0;
    }
    case BM_CLICK:
        // As the stylus would: the press and release go through the window's
        // procedure (and so through any subclass).
        if (!Enabled()) return 0;
        // Position 0 is the client corner (0, 0), which lies inside any client area that is not
        // empty, so the release counts as a click.
        SendMessage(Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
        // Handling the press may have destroyed the window.
        if (IsWindow(Hwnd())) SendMessage(Hwnd(), WM_LBUTTONUP, 0, 0);
        return 0;
    case BM_SETIMAGE: {
        if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
        // The caller gets the old handle back. The button does not delete images, so they remain
        // the program's to free.
        HANDLE old = image_;
        image_ = reinterpret_cast<HANDLE>(lParam);
        Invalidate(true);
        return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
        return reinterpret_cast<LRESULT>(image_);
    default:
        return Default(msg, wParam, lParam);
    }
}

void Button::Paint(HDC hdc) {
    RECT rc = Client();
    switch (Type()) {
    case BS_OWNERDRAW:
        DrawOwner(hdc, ODA_DRAWENTIRE);
        return;
    case BS_GROUPBOX:
        PaintGroup(hdc, rc);
        return;
    default:
        if (IsCheckType() && !IsPushLike()) {
            PaintCheck(hdc, rc);
        } else {
            PaintPush(hdc, rc);
        }
        return;
    }
}

// Draws the image, when one is set and the style asks for it, or else the text. The rectangle is a
// copy because aligning moves its top. Callers set their text colour first, so that the gray of a
// disabled button can replace it here.
void Button::PaintLabel(HDC hdc, RECT rc, UINT defaultAlign) {
    DWORD style = Style();
    FontScope font(hdc, Font());
    SetBkMode(hdc, TRANSPARENT);
    if (!Enabled()) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));

    if (image_ && (style & (BS_BITMAP | BS_ICON))) {
        if (style & BS_ICON) {
            int cx = GetSystemMetrics(SM_CXICON);
            int cy = GetSystemMetrics(SM_CYICON);
            // Centres by the sum of the edges: from 10 to 50 with an icon 32 wide, (60 - 32) / 2 =
            // 14. An image larger than the rectangle sticks out evenly on both sides.
            DrawIcon(hdc, (rc.left + rc.right - cx) / 2, (rc.top + rc.bottom - cy) / 2, static_cast<HICON>(image_));
        } else {
            BITMAP bm{};
            HBITMAP bitmap = static_cast<HBITMAP>(image_);
            if (GetObject(bitmap, sizeof(bm), &bm)) {
                HDC mem = CreateCompatibleDC(hdc);
                HGDIOBJ old = SelectObject(mem, bitmap);
                BitBlt(hdc, (rc.left + rc.right - bm.bmWidth) / 2, (rc.top + rc.bottom - bm.bmHeight) / 2,
                       bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
                // The program's bitmap must leave the DC before it is deleted, since a bitmap can
                // be selected into only one DC at a time.
                SelectObject(mem, old);
                DeleteDC(mem);
            }
        }
        return;
    }

    std::wstring text = Text();
    if (text.empty()) return;
    UINT align = defaultAlign;
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so it serves as the mask too. With neither bit
    // set the caller's default holds: centred for push buttons, left for check boxes.
    switch (style & BS_CENTER) {
    case BS_LEFT:
        align = DT_LEFT;
        break;
    case BS_RIGHT:
        align = DT_RIGHT;
        break;
    case BS_CENTER:
        align = DT_CENTER;
        break;
    default:
        break;
    }
    UINT vertical = style & BS_VCENTER;
    if (style & BS_MULTILINE) {
        RECT measure = rc;
        DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &measure, align | DT_WORDBREAK | DT_CALCRECT);
        // With 40 pixels of height and 26 of text, 14 are free: centred text moves down 7 and
        // bottom text 14. Text taller than the rectangle starts at the top, so its first lines
        // show.
        int free = (rc.bottom - rc.top) - (measure.bottom - measure.top);
        if (free > 0 && vertical != BS_TOP) rc.top += vertical == BS_BOTTOM ? free : free / 2;
        DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &rc, align | DT_WORDBREAK);
    } else {
        UINT v = vertical == BS_TOP ? DT_TOP : vertical == BS_BOTTOM ? DT_BOTTOM : DT_VCENTER;
        DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &rc, align | v | DT_SINGLELINE);
    }
}

void Button::PaintPush(HDC hdc, const RECT& rc) {
    // Asked for the protocol's sake: a push button paints its own face.
    oslayer::window::ControlColor(Hwnd(), hdc, WM_CTLCOLORBTN);
    // A checked push-like button looks pressed even while nobody presses it.
    bool down = pushed_ || (IsPushLike() && check_ == BST_CHECKED);
    FillSys(hdc, rc, COLOR_BTNFACE);
    RECT frame = rc;
    COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
    FrameSolid(hdc, frame, black);
    InflateRect(&frame, -1, -1);
    // The second frame moves the edge, the label and the focus rectangle in by one more pixel.
    if (Type() == BS_DEFPUSHBUTTON) {
        FrameSolid(hdc, frame, black);
        InflateRect(&frame, -1, -1);
    }
    if (down) {
        Line(hdc, frame.left, frame.top, frame.right, frame.top, GetSysColor(COLOR_BTNSHADOW));
        Line(hdc, frame.left, frame.top, frame.left, frame.bottom, GetSysColor(COLOR_BTNSHADOW));
    } else {
        ThinEdge(hdc, frame, false);
    }
    RECT label = frame;
    InflateRect(&label, -2, -1);
    if (down) OffsetRect(&label, 1, 1);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    PaintLabel(hdc, label, DT_CENTER);
    if (Focused()) {
        RECT focus = frame;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(hdc, &focus);
    }
}

void Button::PaintCheck(HDC hdc, const RECT& rc) {
    HBRUSH background = oslayer::window::ControlColor(Hwnd(), hdc, WM_CTLCOLORSTATIC);
    FillRect(hdc, &rc, background);
    // The box shrinks with a control lower than kBoxSize, so it is never cut off at the top and
    // bottom.
    int size = std::min<int>(kBoxSize, rc.bottom - rc.top);
    bool boxRight = (Style() & BS_LEFTTEXT) != 0;
    RECT box{};
    box.top = rc.top + (rc.bottom - rc.top - size) / 2;
    box.bottom = box.top + size;
    box.left = boxRight ? rc.right - size : rc.left;
    box.right = box.left + size;

    bool enabled = Enabled();
    int face = pushed_ || !enabled ? COLOR_BTNFACE : COLOR_WINDOW;
    COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (IsRadio()) {
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
        HGDIOBJ oldPen = SelectObject(hdc, pen);
        HGDIOBJ oldBrush = SelectObject(hdc, GetSysColorBrush(face));
        // Corner ellipses as large as the box turn the rounded rectangle into a circle.
        RoundRect(hdc, box.left, box.top, box.right, box.bottom, size, size);
        if (check_) {
            HBRUSH dot = CreateSolidBrush(ink);
            HPEN dotPen = CreatePen(PS_SOLID, 1, ink);
            SelectObject(hdc, dot);
            SelectObject(hdc, dotPen);
            // For a box of 13 the inset is 13 / 4 + 1 = 4, which leaves a dot 5 across.
            int inset = size / 4 + 1;
            RoundRect(hdc, box.left + inset, box.top + inset, box.right - inset, box.bottom - inset, size, size);
            // GDI objects must not be deleted while selected, so the outline pen and the face
            // brush go back in first.
            SelectObject(hdc, pen);
            SelectObject(hdc, GetSysColorBrush(face));
            DeleteObject(dot);
            DeleteObject(dotPen);
        }
        SelectObject(hdc, oldBrush);
        SelectObject(hdc, oldPen);
        DeleteObject(pen);
    } else {
        FillSys(hdc, box, face);
        FrameSolid(hdc, box, GetSysColor(COLOR_WINDOWFRAME));
        if (check_) {
            COLORREF mark = check_ == BST_INDETERMINATE ? GetSysColor(COLOR_GRAYTEXT) : ink;
            // A tick three pixels thick: down to the bottom third, then up.
            int x0 = box.left + 3;
            int yMid = box.top + size / 2;
            for (int t = 0; t < 3; ++t) {
                for (int i = 0; i <= 2; ++i) SetPixel(hdc, x0 + i, yMid - 1 + i + t, mark);
                for (int i = 0; i <= size - 9; ++i) SetPixel(hdc, x0 + 3 + i, yMid + 1 - i + t, mark);
            }
        }
    }

    RECT label = rc;
    if (boxRight) {
        label.right = box.left - kBoxGap;
    } else {
        label.left = box.right + kBoxGap;
    }
    PaintLabel(hdc, label, DT_LEFT);
    if (Focused()) {
        std::wstring text = Text();
        RECT focus = label;
        if (!text.empty()) {
            FontScope font(hdc, Font());
            SIZE extent{};
            GetTextExtentPoint32(hdc, text.c_str(), static_cast<int>(text.size()), &extent);
            // The focus rectangle hugs the text but never leaves the control; without text it
            // surrounds the whole label area.
            focus.right = std::min<LONG>(label.right, label.left + extent.cx + 2);
            int top = (rc.top + rc.bottom - extent.cy) / 2;
            focus.top = std::max<LONG>(rc.top, top - 1);
            focus.bottom = std::min<LONG>(rc.bottom, top + extent.cy + 1);
        }
        focus.left = std::max<LONG>(rc.left, focus.left - 1);
        DrawFocusRect(hdc, &focus);
    }
}

void Button::PaintGroup(HDC hdc, const RECT& rc) {
    // Only the frame and the caption: the controls of the group lie beneath
    // the box and must not be painted over.
    std::wstring text = Text();
    FontScope font(hdc, Font());
    TEXTMETRIC tm{};
    GetTextMetrics(hdc, &tm);
    // The top line of the frame runs through the middle of the caption: with a font 16 high it
    // lies 8 pixels down.
    int lineY = rc.top + tm.tmHeight / 2;
    RECT frame{rc.left, lineY, rc.right, rc.bottom};
    ThinEdge(hdc, frame, true);
    RECT inner = frame;
    InflateRect(&inner, -1, -1);
    ThinEdge(hdc, inner, false);
    if (text.empty()) return;
    HBRUSH background = oslayer::window::ControlColor(Hwnd(), hdc, WM_CTLCOLORSTATIC);
    SIZE extent{};
    GetTextExtentPoint32(hdc, text.c_str(), static_cast<int>(text.size()), &extent);
    // Wipes the piece of frame behind the caption. For text 40 wide it spans 6 to 50 while the
    // text runs from 8 to 48, which leaves a gap of 2 on either side; a long caption is cut 2
    // pixels before the right edge.
    RECT caption{rc.left + 6, rc.top, std::min<LONG>(rc.right - 2, rc.left + 10 + extent.cx), rc.top + tm.tmHeight};
    FillRect(hdc, &caption, background);
    if (!Enabled()) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(hdc, TRANSPARENT);
    RECT textRc{caption.left + 2, caption.top, caption.right, caption.bottom};
    DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &textRc, DT_LEFT | DT_SINGLELINE | DT_TOP);
}

}  // namespace oslayer::controls
