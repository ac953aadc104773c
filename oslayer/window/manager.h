// Internal to the window manager: the pieces one part of it asks of
// another. None of these may be called with UserLock held.
#pragma once

#include "window_table.h"

namespace oslayer::controls {
// Registers every standard control class; the window manager calls it once
// before the first class is looked up.
void RegisterAll();
}  // namespace oslayer::controls

namespace oslayer::window {

// Calls oslayer::controls::RegisterAll() once.
void EnsureControlClasses();

// After a window stopped showing (hidden or being destroyed): the focus,
// the activation and the capture leave it.
void AfterHide(HWND hwnd);
// Activates a top-level window on its own thread (later, when that is
// another thread): WM_ACTIVATE to the old and the new window, the new one to
// the top.
void Activate(HWND hwnd, WORD how);
// A tap (`message`) was taken for a window whose top-level window is not
// active: asks WM_MOUSEACTIVATE and activates. True when the answer eats
// the tap.
bool ActivateForClick(HWND hwnd, UINT message);

// Sends WM_PAINT and validates the window when its procedure did not call
// BeginPaint.
void DeliverPaint(HWND hwnd);
// DefWindowProc's WM_NCPAINT: border, caption, edges and scroll bars.
void DrawFrame(HWND hwnd);
void DrawScrollBars(HWND hwnd, HDC windowDc);
// DefWindowProc's WM_CTLCOLOR*: the default colours on the DC and the brush.
LRESULT DefaultControlColor(UINT msg, HDC hdc);

// The window a tap at a screen point goes to, and its hit code: windows of
// the calling thread are asked WM_NCHITTEST (HTTRANSPARENT passes the tap
// on), those of other threads answer by their frame.
HWND HitTestWindow(POINT screen, LRESULT* code);

// Stylus input that lands on a window's scroll bar (screen coordinates);
// true when it was taken. `kind` is WM_LBUTTONDOWN, WM_MOUSEMOVE or
// WM_LBUTTONUP.
bool ScrollBarMouse(HWND hwnd, UINT kind, POINT screen);
// True while a scroll bar thumb or arrow is held; the stylus belongs to it.
bool ScrollBarTracking(HWND* hwnd);

}  // namespace oslayer::window
