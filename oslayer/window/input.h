// Internal to the layer: the terminal's keypad and stylus, driven from
// code. The live view, the automation server and the tests feed input here;
// it takes the same road as keybd_event and mouse_event (hot keys first,
// then the focus window; taps to the window under the point or to the
// capture). Coordinates are the screen's.
#pragma once

#include <string>

#include "oslayer/user.h"

namespace oslayer::window::input {

void KeyDown(UINT vk);
void KeyUp(UINT vk);
// Down and up; `modifiers` (MOD_SHIFT, MOD_CONTROL, MOD_ALT) are held
// around it.
void PressKey(UINT vk, UINT modifiers = 0);
// Letters, digits, blanks and ASCII punctuation as key presses (with Shift
// where the character needs it); any other character (Chinese text) reaches
// the focus window as WM_CHAR, as an input method would give it.
void TypeText(const std::wstring& text);

void MouseDown(int x, int y);
void MouseMove(int x, int y);
void MouseUp(int x, int y);
// Down and up at one point.
void Tap(int x, int y);
// A tap in the middle of the window's visible client area; false when no
// part of it shows.
bool TapWindow(HWND hwnd);

}  // namespace oslayer::window::input
