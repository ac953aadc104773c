// The edit control: typing, caret and selection, EN_ notifications,
// scrolling and drawing (the EM_ messages are in edit_messages.cpp).
#include "edit.h"

#include <algorithm>
#include <cwctype>

#include "draw.h"

namespace oslayer::controls {

namespace {

// Runs an edit control from its window messages: Handle passes each one to HandleMessage, which
// offers it to OnEditMessage first, and then brings the caret into line. The text, caret and
// selection live in text_, and edits of it end in Changed, which drops the cached layout, repaints
// and notifies the parent. Lines rebuilds that layout on demand, and painting, hit testing and
// scrolling all work from it together with firstLine_ and xOffset_. A notification can end in the
// window being destroyed, so Alive is tested before the control is used again.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
// negative.
bool KeyDown(int vk) { return GetKeyState(vk) < 0; }

}  // namespace

// A multi-line edit wraps unless one of its styles lets it scroll sideways; Lines passes a wrap
// width of 0 for the others.
bool Edit::Wraps() const {
    DWORD style = Style();
    return (style & ES_MULTILINE) && !(style & (ES_AUTOHSCROLL | WS_HSCROLL));
}

// The mask has exactly one character for each character of the text, so positions in text_ are
// also valid indexes into the shown string. Measuring and painting depend on this.
std::wstring Edit::Display(const EditText& text) const {
    if (passwordChar_ && !Multiline()) return std::wstring(text.Length(), passwordChar_);
    return text.Text();
}

RECT Edit::FormatRect() const {
    if (userRect_) return rect_;
    RECT rc = Client();
    rc.left += leftMargin_;
    rc.right -= rightMargin_;
    if (Multiline()) rc.top += 1;
    // Margins wider than the client area would turn the rectangle inside out: 3 pixels with
    // margins of 2 and 2 give left 2 and right 1, so right is raised to 2 and the width is 0.
    if (rc.right < rc.left) rc.right = rc.left;
    return rc;
}

int Edit::LineHeight() {
    TEXTMETRIC tm{};
    HDC dc = MeasureDC();
    // The fallback also keeps the height above zero, as VisibleLines and PositionFromPoint divide
    // by it.
    if (!dc || !GetTextMetrics(dc, &tm) || tm.tmHeight <= 0) return 12;
    return tm.tmHeight;
}

int Edit::VisibleLines() {
    RECT rc = FormatRect();
    // Counts whole lines only: 50 pixels with lines of 16 give 3. At least 1 is returned, so
    // paging moves even in a very low control.
    return std::max(1, static_cast<int>(rc.bottom - rc.top) / LineHeight());
}

const std::vector<EditLine>& Edit::Lines() {
    RECT rc = FormatRect();
    int width = Wraps() ? static_cast<int>(rc.right - rc.left) : 0;
    // A new width or font is noticed here, but a changed text is not: whoever changes it must
    // clear layoutValid_. The returned reference is to the cache itself, so its contents change
    // with the next rebuild.
    if (!layoutValid_ || width != layoutWidth_ || Font() != layoutFont_) {
        lines_ = LayoutLines(MeasureDC(), Display(text_), Multiline(), width);
        layoutValid_ = true;
        layoutWidth_ = width;
        layoutFont_ = Font();
    }
    return lines_;
}

int Edit::LineLeft(int width) const {
    RECT rc = FormatRect();
    int room = static_cast<int>(rc.right - rc.left);
    DWORD align = Style() & (ES_CENTER | ES_RIGHT);
    // Only text that is left-aligned or fills the room follows xOffset_. A shorter line is placed
    // by its alignment: with room 100 and width 40, a centered line starts 30 pixels in and a
    // right-aligned one 60.
    if (width >= room || align == ES_LEFT) return rc.left - xOffset_;
    if (align == ES_RIGHT) return rc.right - width;
    return rc.left + (room - width) / 2;
}

int Edit::LineTop(size_t line) {
    RECT rc = FormatRect();
    int height = LineHeight();
    if (!Multiline()) return rc.top + (static_cast<int>(rc.bottom - rc.top) - height) / 2;
    // The subtraction is done in signed numbers because lines above firstLine_ get a top above the
    // format rectangle.
    return rc.top + (static_cast<int>(line) - static_cast<int>(firstLine_)) * height;
}

POINT Edit::CaretPoint(size_t pos) {
    const auto& lines = Lines();
    size_t index = LineOfPosition(lines, pos);
    const EditLine& line = lines[index];
    std::wstring shown = Display(text_);
    std::vector<int> x = CaretOffsets(MeasureDC(), shown.data() + line.start, line.end - line.start);
    // A position inside the line break, such as between "\r" and "\n", is drawn at the end of the
    // line; without the limit it would index past the measured offsets.
    size_t offset = std::min(pos, line.end) - line.start;
    return POINT{LineLeft(x.back()) + x[offset], LineTop(index)};
}

size_t Edit::PositionFromPoint(POINT pt) {
    const auto& lines = Lines();
    size_t index = 0;
    if (Multiline()) {
        int row = (pt.y - LineTop(firstLine_)) / LineHeight();
        // Division rounds toward zero, so with lines of 16 pixels a point 5 pixels above the first
        // line would count as row 0. Row -1 stands for everything above it.
        if (pt.y < LineTop(firstLine_)) row = -1;
        long wanted = static_cast<long>(firstLine_) + row;
        index = static_cast<size_t>(std::clamp<long>(wanted, 0, static_cast<long>(lines.size()) - 1));
    }
    const EditLine& line = lines[index];
    std::wstring shown = Display(text_);
    std::vector<int> x = CaretOffsets(MeasureDC(), shown.data() + line.start, line.end - line.start);
    int rel = pt.x - LineLeft(x.back());
    // Each step compares the point with the middle of a character. With offsets 0, 8, 20 the
    // middles are 4 and 14, so 3 gives position 0, 13 gives 1 and 14 gives 2. A point left of the
    // line gives its start, one beyond it its end.
    size_t best = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        // The nearer edge of the character under the point.
        if (i + 1 < x.size() && rel >= (x[i] + x[i + 1]) / 2) {
            best = i + 1;
        } else {
            break;
        }
    }
    return text_.Clamp(line.start + best);
}

void Edit::EnsureCaretVisible() {
    RECT rc = FormatRect();
    int room = static_cast<int>(rc.right - rc.left);
    if (Multiline()) {
        size_t line = LineOfPosition(Lines(), text_.Caret());
        size_t visible = static_cast<size_t>(VisibleLines());
        size_t before = firstLine_;
        if (line < firstLine_) firstLine_ = line;
        if (line >= firstLine_ + visible) firstLine_ = line - visible + 1;
        if (firstLine_ != before) UpdateScrollBar();
    }
    // Wrapped text is never scrolled sideways, and without any room there is nothing to scroll.
    if (Wraps() || room <= 0) {
        xOffset_ = 0;
        return;
    }
    POINT caret = CaretPoint(text_.Caret());
    int x = caret.x - rc.left + xOffset_;  // caret offset from the text's left
    // Jumps by part of the room rather than a pixel at a time. With room 100 and the caret at 130,
    // the offset becomes 55 and the caret lands at 75, three quarters across.
    if (x - xOffset_ >= room) xOffset_ = x - room * 3 / 4;
    // Going left, the caret lands a quarter of the way in: at 40 with room 100 the offset becomes
    // 15. Near the start of the text it stops at 0.
    if (x < xOffset_) xOffset_ = std::max(0, x - room / 4);
    if (!Multiline()) {
        // No blank room on the right once the text got shorter.
        std::wstring shown = Display(text_);
        SIZE size{};
        GetTextExtentPoint32(MeasureDC(), shown.c_str(), static_cast<int>(shown.size()), &size);
        // The extra pixel leaves space for the caret after the last character: text 140 wide in a
        // room of 100 can scroll by 41.
        int most = std::max(0, static_cast<int>(size.cx) + 1 - room);
        if (xOffset_ > most) xOffset_ = most;
    }
    if (xOffset_ < 0) xOffset_ = 0;
}

void Edit::ScrollLines(long delta) {
    long count = static_cast<long>(Lines().size());
    // The last line may be scrolled up to the top, but no further. Callers can therefore pass a
    // delta that is too large, as SB_BOTTOM does with the whole line count.
    long first = std::clamp<long>(static_cast<long>(firstLine_) + delta, 0, std::max<long>(0, count - 1));
    if (static_cast<size_t>(first) != firstLine_) {
        firstLine_ = static_cast<size_t>(first);
        Invalidate();
        UpdateScrollBar();
    }
}

void Edit::UpdateScrollBar() {
    if (!HasScrollBar()) return;
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range of a scroll bar includes its maximum, hence the last line's index and not the
    // count. SIF_DISABLENOSCROLL keeps the bar in place, disabled, when all lines fit.
    si.nMax = static_cast<int>(Lines().size()) - 1;
    si.nPage = static_cast<UINT>(VisibleLines());
    si.nPos = static_cast<int>(firstLine_);
    SetScrollInfo(Hwnd(), SB_VERT, &si, TRUE);
}

void Edit::SyncWindowText() {
    // The window table holds what may be shown of the text: a password edit
    // keeps only its mask there, and WM_GETTEXT answers from the control.
    std::wstring shown = Display(text_);
    // Goes straight to DefWindowProc, as sending WM_SETTEXT to the window would run this control's
    // own handler, which replaces text_ and calls Changed again.
    DefWindowProc(Hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

void Edit::Changed(bool notify, bool byUser) {
    // Must come first: EnsureCaretVisible and UpdateScrollBar both read Lines and would otherwise
    // work from the layout of the old text.
    layoutValid_ = false;
    SyncWindowText();
    if (byUser) {
        modified_ = true;
        EnsureCaretVisible();
    }
    Invalidate();
    UpdateScrollBar();
    if (!notify) return;
    // The parent is told last, when window text, scroll position and layout already match the new
    // text. The window may be gone after either command, so callers return right after Changed
    // without touching members.
    Command(EN_UPDATE);
    if (Alive()) Command(EN_CHANGE);
}

// Measures the candidate on its own and never through Lines, whose cache belongs to text_. A
// single line must fit the width, a multi-line text the number of whole visible lines, unless a
// scrolling style lifts that bound.
bool Edit::FitsWithoutScrolling(const EditText& candidate) {
    DWORD style = Style();
    RECT rc = FormatRect();
    HDC dc = MeasureDC();
    if (!Multiline()) {
        if (style & ES_AUTOHSCROLL) return true;
        std::wstring shown = Display(candidate);
        SIZE size{};
        GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
        return size.cx <= rc.right - rc.left;
    }
    if (style & (ES_AUTOVSCROLL | WS_VSCROLL)) return true;
    int width = Wraps() ? static_cast<int>(rc.right - rc.left) : 0;
    auto lines = LayoutLines(dc, candidate.Text(), true, width);
    return static_cast<int>(lines.size()) <= VisibleLines();
}

void Edit::InsertTyped(std::wstring_view chars) {
    if (ReadOnly()) return;
    // The edit is tried on a copy, so refused typing leaves text, caret and selection as they
    // were.
    EditText candidate = text_;
    bool whole = candidate.ReplaceSelection(chars, limit_);
    // Only growing text is tested for room. Replacing a selection with something no longer is let
    // through even if the text is already too wide.
    if (candidate.Length() > text_.Length() && !FitsWithoutScrolling(candidate)) {
        Command(EN_MAXTEXT);
        return;
    }
    if (candidate.Text() == text_.Text()) {
        // Full up: nothing could go in.
        if (!whole) Command(EN_MAXTEXT);
        return;
    }
    // Stored before EN_MAXTEXT goes out, so a parent that reads the text while handling it gets
    // the shortened insertion.
    text_ = candidate;
    if (!whole) {
        Command(EN_MAXTEXT);
        if (!Alive()) return;
    }
    Changed(true, true);
}

void Edit::OnChar(wchar_t c) {
    if (c == VK_BACK) {
        if (!ReadOnly() && text_.DeleteBack()) Changed(true, true);
        return;
    }
    // Either character stands for Enter and is stored as the pair "\r\n". It is handled before the
    // ES_NUMBER test below, as is Tab, so that style does not stop them in a multi-line edit.
    if (c == L'\r' || c == L'\n') {
        if (Multiline()) InsertTyped(L"\r\n");
        return;
    }
    if (c == L'\t') {
        if (Multiline()) InsertTyped(L"\t");
        return;
    }
    // Other control characters (the clipboard keys among them) type nothing.
    if (c < 0x20 || c == 0x7F) return;
    DWORD style = Style();
    // The number and case styles act on typed characters only; WM_SETTEXT and EM_REPLACESEL do not
    // pass through here.
    if ((style & ES_NUMBER) && !(c >= L'0' && c <= L'9')) return;
    if (style & ES_UPPERCASE) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    if (style & ES_LOWERCASE) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    InsertTyped(std::wstring_view(&c, 1));
}

void Edit::OnKeyDown(WPARAM key) {
    bool shift = KeyDown(VK_SHIFT);
    bool ctrl = KeyDown(VK_CONTROL);
    bool multi = Multiline();
    size_t caret = text_.Caret();
    if (!multi && key == VK_UP) key = VK_LEFT;
    if (!multi && key == VK_DOWN) key = VK_RIGHT;
    // Moves by display lines while keeping the caret's x in pixels, since the same column number
    // can lie elsewhere on another line. Half a line height is added so that the point falls
    // inside the row and not on its border.
    auto vertical = [&](long lines) {
        const auto& all = Lines();
        POINT pt = CaretPoint(caret);
        long index = static_cast<long>(LineOfPosition(all, caret)) + lines;
        index = std::clamp<long>(index, 0, static_cast<long>(all.size()) - 1);
        pt.y = LineTop(static_cast<size_t>(index)) + LineHeight() / 2;
        // The point may lie outside the visible lines; PositionFromPoint
        // works on any line.
        text_.SetCaret(PositionFromPoint(pt), shift);
    };
    switch (key) {
    case VK_LEFT:
        // Without Shift an arrow key only collapses the selection to the side it points to: with 3
        // to 7 selected, Left goes to 3 and Right to 7.
        if (text_.HasSelection() && !shift) {
            text_.SetCaret(text_.SelMin(), false);
        } else {
            text_.SetCaret(text_.Prev(caret), shift);
        }
        break;
    case VK_RIGHT:
        if (text_.HasSelection() && !shift) {
            text_.SetCaret(text_.SelMax(), false);
        } else {
            text_.SetCaret(text_.Next(caret), shift);
        }
        break;
    case VK_HOME:
        if (ctrl || !multi) {
            text_.SetCaret(0, shift);
        } else {
            text_.SetCaret(Lines()[LineOfPosition(Lines(), caret)].start, shift);
        }
        break;
    case VK_END:
        if (ctrl || !multi) {
            text_.SetCaret(text_.Length(), shift);
        } else {
            text_.SetCaret(Lines()[LineOfPosition(Lines(), caret)].end, shift);
        }
        break;
    case VK_UP:
        vertical(-1);
        break;
    case VK_DOWN:
        vertical(1);
        break;
    case VK_PRIOR:
        if (!multi) return;
        vertical(-VisibleLines());
        break;
    case VK_NEXT:
        if (!multi) return;
        vertical(VisibleLines());
        break;
    case VK_DELETE:
        // Returns instead of breaking out of the switch, because Changed has already scrolled and
        // repainted, and the window may no longer exist.
        if (!ReadOnly() && text_.DeleteForward()) Changed(true, true);
        return;
    default:
        return;
    }
    EnsureCaretVisible();
    Invalidate();
}

void Edit::OnButtonDown(POINT pt, bool extend) {
    if (!Focused()) {
        SetFocus(Hwnd());
        // Focus handlers run inside SetFocus and may destroy the window or move the focus on; the
        // click is then dropped.
        if (!Alive() || !Focused()) return;
    }
    text_.SetCaret(PositionFromPoint(pt), extend);
    selecting_ = true;
    // With the capture, mouse moves outside the window still arrive here and extend the selection
    // until the button is released.
    SetCapture(Hwnd());
    EnsureCaretVisible();
    Invalidate();
}

LRESULT Edit::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    LRESULT result = HandleMessage(msg, wParam, lParam);
    // Whatever the message changed, the caret follows (also when a subclass
    // paints the control itself).
    if (Alive()) SyncCaret();
    return result;
}

LRESULT Edit::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    bool handled = true;
    LRESULT result = OnEditMessage(msg, wParam, lParam, &handled);
    if (handled) return result;
    switch (msg) {
    case WM_NCCREATE: {
        LRESULT r = DefWindowProc(Hwnd(), msg, wParam, lParam);
        auto cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
        // The mask is set before SyncWindowText below, so that the window text gets the mask and
        // not the characters.
        if ((cs->style & ES_PASSWORD) && !(cs->style & ES_MULTILINE)) passwordChar_ = L'*';
        // A value below 0x10000 is a resource number and not a pointer, so it must not be read as
        // a string.
        if (cs->lpszName && reinterpret_cast<uintptr_t>(cs->lpszName) >= 0x10000) text_.SetText(cs->lpszName);
        SyncWindowText();
        return r;
    }
    case WM_PAINT: {
        PaintScope paint(Hwnd());
        Paint(paint.Dc());
        return 0;
    }
    case WM_SETTEXT: {
        auto text = reinterpret_cast<LPCWSTR>(lParam);
        text_.SetText(text ? text : L"");
        // The old scroll position means nothing in the new text and could lie beyond its end.
        xOffset_ = 0;
        firstLine_ = 0;
        modified_ = false;
        // A multi-line edit does not report text set by its program.
        Changed(!Multiline(), false);
        return TRUE;
    }
    case WM_GETTEXT: {
        auto buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!buffer || wParam == 0) return 0;
        // The count in wParam includes the closing zero: with 5 and the text "abcdef", 4
        // characters are copied and 4 is returned. A count of 0 is turned away above, where wParam
        // - 1 would wrap around to a huge number.
        size_t n = std::min<size_t>(text_.Length(), wParam - 1);
        std::wmemcpy(buffer, text_.Text().data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(text_.Length());
    case WM_CREATE:
        UpdateScrollBar();
        return 0;
    case WM_SETFONT: {
        layoutValid_ = false;
        LRESULT r = Default(msg, wParam, lParam);
        // Updated after Default has handled the message, since the page size depends on the line
        // height.
        UpdateScrollBar();
        return r;
    }
    case WM_SIZE:
        layoutValid_ = false;
        UpdateScrollBar();
        return 0;
    case WM_GETDLGCODE: {
        UINT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (Multiline()) {
            code |= DLGC_WANTALLKEYS;
            auto m = reinterpret_cast<const MSG*>(lParam);
            // The dialog manager passes the key it is asking about, or null for a general query.
            // Tab, Escape and, without ES_WANTRETURN, Enter are left to the dialog.
            if (m && m->message == WM_KEYDOWN &&
                (m->wParam == VK_TAB || m->wParam == VK_ESCAPE ||
                 (m->wParam == VK_RETURN && !(Style() & ES_WANTRETURN)))) {
                code &= ~DLGC_WANTALLKEYS;
            }
        }
        return code;
    }
    case WM_CHAR:
        OnChar(static_cast<wchar_t>(wParam));
        return 0;
    case WM_KEYDOWN:
        OnKeyDown(wParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        OnButtonDown(PointOf(lParam), (wParam & MK_SHIFT) != 0);
        return 0;
    case WM_MOUSEMOVE:
        // Both tests are needed: moves without a pressed button must not select, nor may a drag go
        // on after another window has taken the capture.
        if (selecting_ && GetCapture() == Hwnd()) {
            size_t before = text_.Caret();
            text_.SetCaret(PositionFromPoint(PointOf(lParam)), true);
            if (text_.Caret() != before) {
                EnsureCaretVisible();
                Invalidate();
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (selecting_) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this control.
            selecting_ = false;
            if (GetCapture() == Hwnd()) ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        selecting_ = false;
        return 0;
    case WM_SETFOCUS:
        // A new caret starts hidden and unplaced, and the fields below record that. The SyncCaret
        // call at the end of Handle then positions and shows it.
        CreateCaret(Hwnd(), nullptr, 1, LineHeight());
        caretMade_ = true;
        caretHeight_ = LineHeight();
        caretShown_ = false;
        caretAt_ = POINT{-1, -1};
        Invalidate();
        Command(EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        selecting_ = false;
        if (caretMade_) DestroyCaret();
        caretMade_ = false;
        Invalidate();
        Command(EN_KILLFOCUS);
        return 0;
    case WM_VSCROLL:
        if (!Multiline()) return 0;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            ScrollLines(-1);
            break;
        case SB_LINEDOWN:
            ScrollLines(1);
            break;
        case SB_PAGEUP:
            ScrollLines(-VisibleLines());
            break;
        case SB_PAGEDOWN:
            ScrollLines(VisibleLines());
            break;
        case SB_TOP:
            ScrollLines(-static_cast<long>(firstLine_));
            break;
        case SB_BOTTOM:
            ScrollLines(static_cast<long>(Lines().size()));
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            // The thumb gives an absolute line, while ScrollLines takes a distance: thumb at 25
            // with firstLine_ 10 scrolls by 15.
            ScrollLines(static_cast<long>(HIWORD(wParam)) - static_cast<long>(firstLine_));
            break;
        default:
            break;
        }
        return 0;
    case WM_CLEAR:
        // DeleteBack also serves Backspace, so without the selection test WM_CLEAR could delete
        // the character before the caret.
        if (!ReadOnly() && text_.HasSelection() && text_.DeleteBack()) Changed(true, true);
        return 0;
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
        // There is no clipboard on the terminal's layer.
        return 0;
    case WM_UNDO:
        return FALSE;
    default:
        return Default(msg, wParam, lParam);
    }
}

void Edit::Paint(HDC hdc) {
    RECT client = Client();
    bool enabled = Enabled();
    UINT kind = (ReadOnly() || !enabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH brush = oslayer::window::ControlColor(Hwnd(), hdc, kind);
    FillRect(hdc, &client, brush);
    FontScope font(hdc, Font());
    // Read only after ControlColor, so that a text color set on the DC during that call is used. A
    // disabled edit always draws gray.
    COLORREF ink = enabled ? GetTextColor(hdc) : GetSysColor(COLOR_GRAYTEXT);
    SetBkMode(hdc, TRANSPARENT);

    RECT format = FormatRect();
    const auto& lines = Lines();
    std::wstring shown = Display(text_);
    bool focused = Focused();
    bool showSelection = text_.HasSelection() && (focused || (Style() & ES_NOHIDESEL));
    size_t selMin = text_.SelMin();
    size_t selMax = text_.SelMax();
    int height = LineHeight();
    size_t first = Multiline() ? firstLine_ : 0;
    // One line more than the whole ones, for a line cut off at the bottom: 50 pixels with lines of
    // 16 show 3 lines and part of a fourth.
    size_t last = Multiline() ? std::min(lines.size(), first + static_cast<size_t>(VisibleLines()) + 1) : 1;

    for (size_t i = first; i < last; ++i) {
        const EditLine& line = lines[i];
        std::vector<int> x = CaretOffsets(hdc, shown.data() + line.start, line.end - line.start);
        int left = LineLeft(x.back());
        int top = LineTop(i);
        auto draw = [&](size_t from, size_t to, bool selected) {
            if (from >= to) return;
            int x0 = left + x[from - line.start];
            int x1 = left + x[to - line.start];
            if (selected) {
                // The band is cut to the format rectangle by hand because FillSys does not clip to
                // it; the text gets the same limit from ETO_CLIPPED.
                RECT band{std::max<LONG>(x0, format.left), top, std::min<LONG>(x1, format.right), top + height};
                if (band.left < band.right) FillSys(hdc, band, COLOR_HIGHLIGHT);
                SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            } else {
                SetTextColor(hdc, ink);
            }
            ExtTextOut(hdc, x0, top, ETO_CLIPPED, &format, shown.data() + from, static_cast<UINT>(to - from), nullptr);
        };
        if (showSelection) {
            size_t a = std::clamp(selMin, line.start, line.end);
            size_t b = std::clamp(selMax, line.start, line.end);
            draw(line.start, a, false);
            draw(a, b, true);
            draw(b, line.end, false);
            // A selected line break shows as a small band after the text.
            if (selMin <= line.end && selMax > line.end && line.next > line.end) {
                int xe = left + x.back();
                RECT band{xe, top, std::min<LONG>(xe + 4, format.right), top + height};
                if (band.left < band.right) FillSys(hdc, band, COLOR_HIGHLIGHT);
            }
        } else {
            draw(line.start, line.end, false);
        }
    }
}

void Edit::SyncCaret() {
    if (!caretMade_ || !Focused()) return;
    const int height = LineHeight();
    if (height != caretHeight_) {
        // Another font: a caret of the new line height.
        CreateCaret(Hwnd(), nullptr, 1, height);
        caretHeight_ = height;
        caretShown_ = false;
        caretAt_ = POINT{-1, -1};
    }
    RECT format = FormatRect();
    POINT caret = CaretPoint(text_.Caret());
    if (caret.x != caretAt_.x || caret.y != caretAt_.y) {
        SetCaretPos(caret.x, caret.y);
        caretAt_ = caret;
    }
    const bool show = Enabled() && caret.x >= format.left - 1 && caret.x <= format.right;
    // Hide and show calls are counted by the system, so each is made only when the state changes;
    // repeated hiding would need as many calls to show the caret again.
    if (show != caretShown_) {
        if (show) {
            ShowCaret(Hwnd());
        } else {
            HideCaret(Hwnd());
        }
        caretShown_ = show;
    }
}

}  // namespace oslayer::controls
