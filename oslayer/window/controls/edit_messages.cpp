// The edit control's EM_ messages: selection, replacing, limits, lines,
// scrolling, password character, margins and positions.
#include <algorithm>

#include "edit.h"

namespace oslayer::controls {

namespace {

// Answers the EM_ messages, working on the same text, scroll position and layout as the rest of
// the control. Positions are character indexes into text_, and line numbers are display lines from
// Lines, so wrapping changes them. Replacing text ends in Changed like typing does, while messages
// that alter the margins, the rectangle or the password character clear layoutValid_ themselves.
// Anything else is handed back through the handled flag for HandleMessage to process.
constexpr size_t kNoLimit = 0x7FFFFFFE;

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

}  // namespace

LRESULT Edit::OnEditMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled) {
    const bool multi = Multiline();
    switch (msg) {
    case EM_GETSEL: {
        DWORD start = static_cast<DWORD>(text_.SelMin());
        DWORD end = static_cast<DWORD>(text_.SelMax());
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = start;
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = end;
        // Both positions must fit in 16 bits to be packed into the result. The pointers above
        // receive the full values even when -1 is returned.
        if (start > 0xFFFF || end > 0xFFFF) return -1;
        return MAKELRESULT(start, end);
    }
    case EM_SETSEL:
        // Narrowed to signed 32 bits so that -1 arrives as a negative number. The view does not
        // move; EM_SCROLLCARET does that.
        text_.SetSel(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
        Invalidate();
        return 0;
    case EM_REPLACESEL: {
        auto insert = reinterpret_cast<LPCWSTR>(lParam);
        std::wstring chars = insert ? insert : L"";
        if (!multi) {
            // A single line takes the text up to its first line break.
            size_t cut = chars.find_first_of(L"\r\n");
            if (cut != std::wstring::npos) chars.resize(cut);
        }
        // The limit applies here, but unlike InsertTyped this tests neither ReadOnly nor the room,
        // so a program can replace text in a read-only edit.
        bool whole = text_.ReplaceSelection(chars, limit_);
        if (!whole) {
            Command(EN_MAXTEXT);
            if (!Alive()) return 0;
        }
        Changed(true, true);
        return 0;
    }
    case EM_LIMITTEXT:
        // Zero lifts the limit to kNoLimit. Text already longer than a new limit is not shortened
        // here.
        limit_ = wParam ? static_cast<size_t>(wParam) : kNoLimit;
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(limit_);
    case EM_GETLINECOUNT:
        return multi ? static_cast<LRESULT>(Lines().size()) : 1;
    case EM_LINEINDEX: {
        if (!multi) return 0;
        const auto& lines = Lines();
        long line = static_cast<int32_t>(wParam);
        // A negative number asks for the line with the caret.
        if (line < 0) line = static_cast<long>(LineOfPosition(lines, text_.Caret()));
        if (static_cast<size_t>(line) >= lines.size()) return -1;
        return static_cast<LRESULT>(lines[static_cast<size_t>(line)].start);
    }
    case EM_LINELENGTH: {
        const auto& lines = Lines();
        long index = static_cast<int32_t>(wParam);
        if (index < 0) {
            const EditLine& first = lines[LineOfPosition(lines, text_.SelMin())];
            const EditLine& last = lines[LineOfPosition(lines, text_.SelMax())];
            if (!text_.HasSelection()) return static_cast<LRESULT>(first.end - first.start);
            // Counts the unselected characters on the lines the selection touches: in a line from
            // 0 to 10 with 3 to 7 selected, 3 + 3 = 6. The inner minimum stops the subtraction
            // from wrapping around when the selection ends inside a line break.
            return static_cast<LRESULT>((text_.SelMin() - first.start) + (last.end - std::min(last.end, text_.SelMax())));
        }
        // wParam is a character index here and not a line number; one past the text is taken as
        // its end.
        const EditLine& line = lines[LineOfPosition(lines, std::min<size_t>(static_cast<size_t>(index), text_.Length()))];
        return static_cast<LRESULT>(line.end - line.start);
    }
    case EM_LINEFROMCHAR: {
        if (!multi) return 0;
        long index = static_cast<int32_t>(wParam);
        size_t pos = index < 0 ? text_.SelMin() : std::min<size_t>(static_cast<size_t>(index), text_.Length());
        return static_cast<LRESULT>(LineOfPosition(Lines(), pos));
    }
    case EM_GETLINE: {
        auto buffer = reinterpret_cast<LPWSTR>(lParam);
        if (!buffer) return 0;
        // The first WORD of the buffer holds its size in characters.
        WORD size = *reinterpret_cast<const WORD*>(buffer);
        const auto& lines = Lines();
        size_t index = multi ? static_cast<size_t>(wParam) : 0;
        if (index >= lines.size()) return 0;
        const EditLine& line = lines[index];
        size_t n = std::min<size_t>(line.end - line.start, size);
        std::wmemcpy(buffer, text_.Text().data() + line.start, n);
        return static_cast<LRESULT>(n);
    }
    case EM_LINESCROLL: {
        if (!multi) return FALSE;
        ScrollLines(static_cast<long>(static_cast<int32_t>(lParam)));
        int chars = static_cast<int32_t>(wParam);
        // Wrapped text has no sideways scrolling. Otherwise characters become pixels by the
        // average width: 3 characters of 7 pixels move the view by 21, and it stops at 0 on the
        // left.
        if (chars && !Wraps()) {
            TEXTMETRIC tm{};
            GetTextMetrics(MeasureDC(), &tm);
            xOffset_ = std::max(0, xOffset_ + chars * std::max<int>(1, tm.tmAveCharWidth));
            Invalidate();
        }
        return TRUE;
    }
    case EM_SCROLL: {
        if (!multi) return FALSE;
        size_t before = firstLine_;
        switch (wParam) {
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
        default:
            return FALSE;
        }
        long moved = static_cast<long>(firstLine_) - static_cast<long>(before);
        return MAKELRESULT(static_cast<WORD>(static_cast<SHORT>(moved)), TRUE);
    }
    case EM_SCROLLCARET:
        EnsureCaretVisible();
        Invalidate();
        UpdateScrollBar();
        return TRUE;
    case EM_GETFIRSTVISIBLELINE: {
        if (multi) return static_cast<LRESULT>(firstLine_);
        std::wstring shown = Display(text_);
        std::vector<int> x = CaretOffsets(MeasureDC(), shown.data(), shown.size());
        // For a single line the answer is a character index. With offsets 0, 8, 16 and 10 pixels
        // scrolled away it is 1, the character cut by the left edge.
        size_t first = 0;
        while (first + 1 < x.size() && x[first + 1] <= xOffset_) ++first;
        return static_cast<LRESULT>(first);
    }
    case EM_GETMODIFY:
        return modified_ ? TRUE : FALSE;
    case EM_SETMODIFY:
        modified_ = wParam != 0;
        return 0;
    case EM_SETPASSWORDCHAR: {
        if (multi) return 0;
        // Zero turns masking off. The style bit is kept in step, and SyncWindowText below rewrites
        // the window text in its new form.
        passwordChar_ = static_cast<wchar_t>(wParam);
        DWORD style = Style();
        SetStyle(passwordChar_ ? (style | ES_PASSWORD) : (style & ~ES_PASSWORD));
        layoutValid_ = false;
        SyncWindowText();
        Invalidate();
        return 0;
    }
    case EM_GETPASSWORDCHAR:
        return static_cast<LRESULT>(passwordChar_);
    case EM_SETREADONLY: {
        DWORD style = Style();
        SetStyle(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY));
        Invalidate();
        return TRUE;
    }
    case EM_SETMARGINS:
        // Only the sides named in wParam change. EC_USEFONTINFO gives 2 pixels, the same as the
        // initial margins, whatever the font.
        if (wParam & EC_LEFTMARGIN) leftMargin_ = LOWORD(lParam) == EC_USEFONTINFO ? 2 : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN) rightMargin_ = HIWORD(lParam) == EC_USEFONTINFO ? 2 : HIWORD(lParam);
        layoutValid_ = false;
        Invalidate();
        return 0;
    case EM_GETMARGINS:
        return MAKELRESULT(leftMargin_, rightMargin_);
    case EM_GETRECT:
        if (lParam) *reinterpret_cast<RECT*>(lParam) = FormatRect();
        return 0;
    case EM_SETRECT:
    case EM_SETRECTNP:
        // A null pointer returns to the rectangle made from client area and margins. While a
        // rectangle is set, FormatRect returns it as it is and the margins have no effect.
        userRect_ = lParam != 0;
        if (lParam) rect_ = *reinterpret_cast<const RECT*>(lParam);
        layoutValid_ = false;
        if (msg == EM_SETRECT) Invalidate();
        return 0;
    case EM_POSFROMCHAR: {
        size_t index = static_cast<size_t>(wParam);
        if (index >= text_.Length()) return -1;
        POINT pt = CaretPoint(index);
        // The coordinates can be negative for characters scrolled out of view, so the caller must
        // read both words as signed.
        return MAKELRESULT(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y));
    }
    case EM_CHARFROMPOS: {
        POINT pt = PointOf(lParam);
        size_t pos = PositionFromPoint(pt);
        size_t line = multi ? LineOfPosition(Lines(), pos) : 0;
        return MAKELRESULT(static_cast<WORD>(pos), static_cast<WORD>(line));
    }
    case EM_CANUNDO:
    case EM_UNDO:
        return FALSE;
    case EM_EMPTYUNDOBUFFER:
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

}  // namespace oslayer::controls
