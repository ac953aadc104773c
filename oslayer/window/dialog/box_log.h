// Internal to the layer: the process-wide log of message boxes and the
// answers given to them by scripts and tests.
#pragma once

#include <string>

#include "oslayer/dialog.h"

namespace oslayer::dialog {

// The answer a box of `type` gives for `requested` (IDCANCEL becomes IDOK on
// a box with only OK, as Esc does there); 0 when it has no such button.
int BoxAnswerFor(UINT type, int requested);

// A box about to be shown; returns its serial.
uint64_t LogBoxCreated(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);
void LogBoxShown(uint64_t serial, HWND box);
void LogBoxClosed(uint64_t serial, int result);
// Logs a box answered from the auto-answer list (not shown) and returns
// true with the answer, or false when the list is empty.
bool TakeAutoAnswer(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type, int* answer);

}  // namespace oslayer::dialog
