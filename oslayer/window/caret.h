// Internal to the window manager: the carets on the screen. A caret is drawn
// by inverting the pixels under it, so it is taken off again by inverting
// them once more, before anything else may draw there. Only the owner's
// thread draws it (in its message loop and after painting); any thread may
// take it off.
#pragma once

#include <cstdint>

#include "window_table.h"

namespace oslayer::window {

// These expect UserLock held.

// Takes off every caret that lies in `area` (screen coordinates): a window
// DC clipped to it is about to draw.
void LiftCaretsLocked(const oslayer::gdi::Region& area);
// Takes off every caret: windows are about to change place or visibility.
void LiftAllCaretsLocked();
// The window goes away, and its caret with it.
void ForgetCaretLocked(HWND hwnd);
// Brings the thread's caret on the screen to what it shows now: its place,
// its blink phase and the visible part of its window.
void UpdateCaretLocked(DWORD threadId);
// Virtual ms at which the thread's caret blinks next; UINT64_MAX when it
// has none that blinks.
uint64_t NextCaretBlinkLocked(DWORD threadId);

// Without the lock: UpdateCaretLocked for the calling thread.
void UpdateCaret();

}  // namespace oslayer::window
