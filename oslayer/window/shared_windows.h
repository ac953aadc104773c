// Internal to the window manager: the top-level windows of all processes of
// the device root, in "<root>/.oslayer/windows" under a file lock, and the
// datagram socket per process through which others post to its windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "oslayer/types.h"

namespace oslayer::window::shared {

struct Entry {
    HWND hwnd = nullptr;
    DWORD pid = 0;
    DWORD tid = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND owner = nullptr;
    std::wstring className;
    std::wstring text;
};

// Takes this process's slot in the list (the high bits of its window
// values) and opens its socket; once per process. Without UserLock.
void EnsureRegistered();
// The value belongs to this process (or to no registered process at all).
bool IsLocalSlot(HWND hwnd);

// Rewrites this process's entries from its top-level windows. `toFront`
// puts them before the other processes' (and `foreground` becomes the
// root's foreground window). Without UserLock.
void Publish(bool toFront = false, HWND foreground = nullptr);
void PublishIfTopLevel(HWND hwnd);

// Windows of the other running processes of the root, in list order.
std::vector<Entry> OtherWindows();
std::optional<Entry> FindOther(HWND hwnd);
// Posts to a window of another process of the root.
bool PostToOther(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Asks the process that owns the window to activate it.
bool ForegroundOther(HWND hwnd, bool withOwned);
// The root's foreground window as last published; null when none.
HWND Foreground();

}  // namespace oslayer::window::shared
