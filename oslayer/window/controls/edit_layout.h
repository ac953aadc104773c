// Internal to the layer: breaking an edit control's text into display lines
// and measuring caret positions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "oslayer/gdi.h"

namespace oslayer::controls {

struct EditLine {
    size_t start = 0;  // first character
    size_t end = 0;    // after the last character shown (line break excluded)
    size_t next = 0;   // first character of the next line
};

// One line for a single-line edit; otherwise lines split at line breaks
// ("\r\n" or a lone "\n") and, when `wrapWidth` > 0, wrapped to that many
// pixels at blanks or between CJK characters. Never empty.
std::vector<EditLine> LayoutLines(HDC hdc, const std::wstring& text, bool multiline, int wrapWidth);

// x[i] is the left edge of character i of `chars` (x[count] its right end).
std::vector<int> CaretOffsets(HDC hdc, const wchar_t* chars, size_t count);

// Index of the display line that holds caret position `pos`.
size_t LineOfPosition(const std::vector<EditLine>& lines, size_t pos);

}  // namespace oslayer::controls
