// The live view: an SDL2 window on the host's display that shows the
// terminal's screen scaled up and turns the person's keys and clicks into the
// terminal's keypad and stylus input. The terminal is headless unless a
// program (or TERMINAL_LIVEVIEW=1) asks for the view and a display is there.
//
// Keys: F1-F12 (F9 excepted), Enter, Esc, Backspace, Tab, Delete, Home, End,
// Page Up/Down, the arrows, Shift, Ctrl and Alt are the terminal's keys of the
// same name; F9 is the scanner trigger; text typed reaches the focus window as
// characters. The left mouse button is the stylus.
#pragma once

namespace oslayer::liveview {

// Opens the view on its own thread: `scale` device pixels per screen pixel
// (0: TERMINAL_LIVEVIEW_SCALE, else 2). False when neither DISPLAY nor
// WAYLAND_DISPLAY is set or SDL cannot open a window; true when it runs
// (already or now).
bool Start(int scale = 0);
// Start() when TERMINAL_LIVEVIEW=1. A process also starts the view by itself
// at load time when that variable is set.
bool StartIfAsked();
// Closes the view (a person closing its window does the same); the terminal
// goes on headless.
void Stop();
bool Running();

}  // namespace oslayer::liveview
