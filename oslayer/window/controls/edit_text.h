// Internal to the layer: the text, caret and selection of an edit control,
// apart from its window. Positions are character indexes; a "\r\n" line
// break counts as two characters but the caret never stands between them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace oslayer::controls {

class EditText {
public:
    const std::wstring& Text() const { return text_; }
    size_t Length() const { return text_.size(); }
    size_t Anchor() const { return anchor_; }
    size_t Caret() const { return caret_; }
    size_t SelMin() const { return anchor_ < caret_ ? anchor_ : caret_; }
    size_t SelMax() const { return anchor_ < caret_ ? caret_ : anchor_; }
    bool HasSelection() const { return anchor_ != caret_; }

    // The caret goes to the start, as after WM_SETTEXT.
    void SetText(std::wstring text);
    // EM_SETSEL: a start of -1 removes the selection, an end of -1 is the end
    // of the text; the caret goes to `end`.
    void SetSel(long start, long end);
    // Moves the caret; `extend` keeps the anchor (shift held).
    void SetCaret(size_t pos, bool extend);

    // Replaces the selection with `insert`, cut to what `limit` characters
    // in all leave room for. The caret ends after the inserted text.
    // Returns false when something had to be cut.
    bool ReplaceSelection(std::wstring_view insert, size_t limit);
    // Backspace and Delete: the selection, else the character (or line
    // break) before / after the caret. True when the text changed.
    bool DeleteBack();
    bool DeleteForward();

    // The neighbouring caret positions, stepping over a "\r\n" whole.
    size_t Prev(size_t pos) const;
    size_t Next(size_t pos) const;
    // `pos` limited to the text and moved off the middle of a "\r\n".
    size_t Clamp(size_t pos) const;

private:
    std::wstring text_;
    size_t anchor_ = 0;
    size_t caret_ = 0;
};

}  // namespace oslayer::controls
