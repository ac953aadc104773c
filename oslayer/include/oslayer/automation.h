// Automation: what a test, a script or a person does to a running terminal:
// list its windows, press keys, type, tap, read and answer message boxes, take
// screenshots and drive the simulated devices. Tests call it in-process; other
// processes reach it through the automation socket (terminalctl).
//
// The socket: one per device root, "<root>/.oslayer/automation.sock",
// served by the process that opts in with StartServer() (the launcher). It
// serves this process's windows only. Mode 0600: only the terminal's own user
// may drive it.
//
// The protocol is UTF-8 text, one request per line, any number of requests
// per connection. A request is words separated by blanks; a word holding
// blanks, quotes or backslashes is written in double quotes with \" \\ \n \t
// \r escapes. The reply is zero or more data lines, each beginning with "- ",
// then "OK" or "ERROR <reason>". Data lines hold key=value fields; a value
// that needs it is quoted the same way as request words.
//
//   windows                 one line per window: hwnd parent owner class id
//                           text rect (screen: left,top,right,bottom)
//                           visible enabled depth; top-level windows in
//                           z-order, each followed by its descendants
//   keys NAME...            presses the keys in turn (KeyFromName)
//   type TEXT               types the text into the focus window
//   tap X Y                 taps a screen point
//   tap-id ID               taps the topmost visible window with that id
//   tap-text TEXT           ... with exactly that text
//   boxes                   every message box shown: serial open owner box
//                           type result caption text
//   answer RESULT [SERIAL]  answers the open box: IDOK, IDCANCEL, IDYES,
//                           IDNO, IDABORT, IDRETRY, IDIGNORE or a number
//   screenshot [HWND]       "- png=<base64>": the screen or one window
//   help                    "- usage=..." per command
//   and the device commands that are registered (scan, trigger, battery,
//   signal, network, gps feed, gps stop, bt add, bt remove, idle).
//
// Input commands return once the threads that own windows have taken the
// input and painted (Settle), so the next request sees its effect.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "oslayer/types.h"

namespace oslayer::automation {

struct WindowInfo {
    HWND hwnd = nullptr;
    HWND parent = nullptr;  // child windows
    HWND owner = nullptr;   // top-level windows
    std::wstring className;
    int id = 0;
    // As the window table holds it: a password edit shows its mask.
    std::wstring text;
    RECT rect{};  // screen coordinates
    bool visible = false;  // IsWindowVisible
    bool enabled = false;
    int depth = 0;  // 0 for top-level windows
};
// This process's windows, as the "windows" command lists them.
std::vector<WindowInfo> ListWindows();
// The topmost visible window with that control id / exact text; null if none.
HWND FindControl(int id);
HWND FindByText(const std::wstring& text);

// Virtual key of a key name: "F1".."F24", "ENTER", "ESC", "BACK", "TAB",
// "SPACE", "DELETE", "INSERT", "HOME", "END", "PGUP", "PGDN", "UP", "DOWN",
// "LEFT", "RIGHT", "SHIFT", "CTRL", "ALT", "TRIGGER" (the scanner trigger,
// 0x86), a letter or digit, or a number ("0x86", "134"). Case does not
// matter.
std::optional<UINT> KeyFromName(const std::string& name);

// Input as the keypad and stylus give it; each returns after Settle().
void PressKey(UINT vk);
void TypeText(const std::wstring& text);
void Tap(int x, int y);
// A tap in the middle of the window's visible part; false when none shows.
bool TapWindow(HWND hwnd);
// Waits (real time, at most `milliseconds`) until every other thread that
// owns windows has emptied its queue and painted, and paints the calling
// thread's own pending windows. A thread that does not come back to its
// message loop in time is given up on.
void Settle(DWORD milliseconds = 3000);

// Answer names ("IDOK", ...) or numbers; nullopt for anything else.
std::optional<int> AnswerFromName(const std::string& name);

// PNG of the screen, or of one window's rectangle, after Settle().
bool ScreenshotPng(std::vector<uint8_t>& png, HWND hwnd = nullptr);
bool SaveScreenshot(const std::string& hostPath, HWND hwnd = nullptr);

// ---- Commands -------------------------------------------------------------------

struct Reply {
    bool ok = true;
    std::vector<std::string> lines;  // data lines, without the "- "
    std::string error;
};
inline Reply Fail(std::string reason) { return Reply{false, {}, std::move(reason)}; }

// The words after the command's name, as UTF-8.
using Handler = std::function<Reply(const std::vector<std::string>& args)>;
// Adds or replaces a command; the simulated devices and later parts of the
// system plug theirs in here. A name may be two words ("gps feed"): a
// request is matched against the two-word names first.
void RegisterCommand(const std::string& name, const std::string& usage, Handler handler);
// Runs one request line, as the socket would.
Reply Run(const std::string& line);
// The reply as it goes on the socket (lines ending in "\n").
std::string FormatReply(const Reply& reply);

// ---- The socket -------------------------------------------------------------------

// "<root>/.oslayer/automation.sock".
std::string DefaultSocketPath();
// Serves the socket on a thread of its own; false when another live process
// holds it or it cannot be made. A stale socket file is replaced. Empty:
// the default path.
bool StartServer(const std::string& socketPath = "");
void StopServer();
bool ServerRunning();

}  // namespace oslayer::automation
