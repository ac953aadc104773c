// Internal to the layer: the edit control ("Edit"), single- and multi-line.
#pragma once

#include <vector>

#include "control_base.h"
#include "edit_layout.h"
#include "edit_text.h"

namespace oslayer::controls {

class Edit : public Control {
public:
    using Control::Control;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool Multiline() const { return (Style() & ES_MULTILINE) != 0; }
    bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
    bool Wraps() const;
    bool HasScrollBar() const { return Multiline() && (Style() & WS_VSCROLL); }
    // What the control shows: the text, or one password character each.
    std::wstring Display(const EditText& text) const;

    RECT FormatRect() const;
    int LineHeight();
    int VisibleLines();
    const std::vector<EditLine>& Lines();
    // Left edge of a line of `width` pixels with the text alignment.
    int LineLeft(int width) const;
    int LineTop(size_t line);
    POINT CaretPoint(size_t pos);
    size_t PositionFromPoint(POINT pt);
    void EnsureCaretVisible();
    void ScrollLines(long delta);
    // The frame's vertical bar follows the lines in view (WS_VSCROLL).
    void UpdateScrollBar();

    // After every change of the text: window text, layout, repaint and, for
    // changes the parent hears of, EN_UPDATE and EN_CHANGE.
    void Changed(bool notify, bool byUser);
    void SyncWindowText();
    // Typed text: refused when read-only, cut to the limit, refused when it
    // would not fit a control that does not scroll (EN_MAXTEXT).
    void InsertTyped(std::wstring_view chars);
    bool FitsWithoutScrolling(const EditText& candidate);

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // The window manager's caret, while focused: at the insertion point,
    // hidden when that is scrolled out or the edit is disabled.
    void SyncCaret();

    void OnChar(wchar_t c);
    void OnKeyDown(WPARAM key);
    void OnButtonDown(POINT pt, bool extend);
    LRESULT OnEditMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool* handled);
    void Paint(HDC hdc);

    EditText text_;
    size_t limit_ = 30000;
    wchar_t passwordChar_ = 0;
    bool modified_ = false;
    int xOffset_ = 0;       // pixels scrolled to the left
    size_t firstLine_ = 0;  // first line shown (multi-line)
    bool selecting_ = false;
    int leftMargin_ = 2;
    int rightMargin_ = 2;
    bool userRect_ = false;
    RECT rect_{};

    bool caretMade_ = false;
    bool caretShown_ = false;
    int caretHeight_ = 0;
    POINT caretAt_{-1, -1};

    std::vector<EditLine> lines_;
    bool layoutValid_ = false;
    int layoutWidth_ = -1;
    HFONT layoutFont_ = nullptr;
};

}  // namespace oslayer::controls
