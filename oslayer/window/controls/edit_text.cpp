// Text, caret and selection of an edit control.
#include "edit_text.h"

namespace oslayer::controls {

// Keeps an edit control's text with an anchor and a caret; the selection is the span between them,
// in either order. SetSel and SetCaret pass positions through Clamp, while Prev and Next find the
// caret stops that DeleteBack and DeleteForward erase up to. In "a\r\nb", Clamp(2) gives 1,
// Next(1) gives 3 and Prev(3) gives 1.
size_t EditText::Clamp(size_t pos) const {
    if (pos > text_.size()) pos = text_.size();
    if (pos > 0 && pos < text_.size() && text_[pos - 1] == L'\r' && text_[pos] == L'\n') --pos;
    return pos;
}

size_t EditText::Prev(size_t pos) const {
    pos = Clamp(pos);
    if (pos == 0) return 0;
    if (pos >= 2 && text_[pos - 2] == L'\r' && text_[pos - 1] == L'\n') return pos - 2;
    return pos - 1;
}

size_t EditText::Next(size_t pos) const {
    pos = Clamp(pos);
    if (pos >= text_.size()) return text_.size();
    if (pos + 1 < text_.size() && text_[pos] == L'\r' && text_[pos + 1] == L'\n') return pos + 2;
    return pos + 1;
}

void EditText::SetText(std::wstring text) {
    text_ = std::move(text);
    anchor_ = caret_ = 0;
}

void EditText::SetSel(long start, long end) {
    size_t e = end < 0 ? text_.size() : Clamp(static_cast<size_t>(end));
    // A negative start collapses the selection at the current caret and ignores end.
    if (start < 0) {
        anchor_ = caret_ = Clamp(caret_);
        return;
    }
    anchor_ = Clamp(static_cast<size_t>(start));
    caret_ = e;
}

void EditText::SetCaret(size_t pos, bool extend) {
    caret_ = Clamp(pos);
    if (!extend) anchor_ = caret_;
}

bool EditText::ReplaceSelection(std::wstring_view insert, size_t limit) {
    size_t from = SelMin();
    size_t count = SelMax() - from;
    size_t kept = text_.size() - count;
    // The comparison keeps the unsigned subtraction from wrapping when the kept text already
    // exceeds the limit. With 10 characters, 3 selected and a limit of 12, 7 are kept and 5 may be
    // inserted.
    size_t room = limit > kept ? limit - kept : 0;
    bool whole = insert.size() <= room;
    std::wstring_view piece = whole ? insert : insert.substr(0, room);
    // Never keep half of a line break.
    if (!whole && !piece.empty() && piece.back() == L'\r') piece.remove_suffix(1);
    text_.replace(from, count, piece);
    anchor_ = caret_ = from + piece.size();
    return whole;
}

bool EditText::DeleteBack() {
    if (HasSelection()) {
        // An empty insert fits any limit, so this only erases the selection.
        ReplaceSelection({}, text_.size());
        return true;
    }
    if (caret_ == 0) return false;
    size_t from = Prev(caret_);
    text_.erase(from, caret_ - from);
    anchor_ = caret_ = from;
    return true;
}

bool EditText::DeleteForward() {
    if (HasSelection()) {
        ReplaceSelection({}, text_.size());
        return true;
    }
    if (caret_ >= text_.size()) return false;
    size_t to = Next(caret_);
    text_.erase(caret_, to - caret_);
    anchor_ = caret_;
    return true;
}

}  // namespace oslayer::controls
