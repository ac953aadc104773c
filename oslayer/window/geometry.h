// Internal to the window manager: frames, rectangles, visibility, z-order
// and what becomes visible when windows change. Everything here expects
// UserLock held.
#pragma once

#include <unordered_map>
#include <vector>

#include "window_table.h"

namespace oslayer::window {

// Sizes of the frame parts (GetSystemMetrics gives the same).
constexpr int kBorder = 1;
constexpr int kDialogFrame = 2;
constexpr int kEdge = 2;
constexpr int kCaption = 20;
constexpr int kScrollBar = 13;

struct Insets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Border, caption and edges, without the scroll bars.
Insets BorderInsets(DWORD style, DWORD exStyle);
// Everything between the window's edge and its client area.
Insets FrameInsets(const Window& w);

// Screen position of the client area's (0, 0) of the window's parent.
POINT ParentOrigin(const Window& w);
RECT WindowScreenRect(const Window& w);
RECT ClientScreenRect(const Window& w);
SIZE ClientSize(const Window& w);

// WS_VISIBLE on the window and every ancestor.
bool Shown(const Window& w);
// Shown, and drawing is not switched off for it (WM_SETREDRAW).
bool Drawable(const Window& w);
// The part of the screen the window shows: inside its ancestors' client
// areas, without visible siblings above it (and above its ancestors) and
// without its visible children. `client`: the client area only.
oslayer::gdi::Region VisibleRegion(const Window& w, bool client);

// The deepest shown window under a screen point; a disabled child does not
// take the point (it belongs to its parent). Windows with WS_EX_TRANSPARENT
// and those in `passed` (they answered HTTRANSPARENT) let it through to what
// lies beneath them. Null over the bare screen.
HWND WindowAtLocked(POINT screen, const std::vector<HWND>& passed = {});
// DefWindowProc's WM_NCHITTEST: which part of the window a screen point is.
LRESULT HitCodeLocked(const Window& w, POINT screen);

// The top-level window a window belongs to.
HWND RootOf(HWND hwnd);
// The z-order list the window is in (its parent's children or the
// top-level list); null for message-only windows.
std::vector<HWND>* Siblings(const Window& w);
// Moves the window in its z-order: HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
// HWND_NOTOPMOST or after a sibling. Topmost windows stay before the others.
void PlaceInZOrder(Window& w, HWND insertAfter);
// A top-level window to the top of its band, the windows it owns above it.
void RaiseTopLevel(HWND hwnd);

// Adds to the update region (client coordinates) and wakes the owner.
void InvalidateLocked(Window& w, const oslayer::gdi::Region& clientArea, bool erase);
void InvalidateFrameLocked(Window& w);
bool HasPaintLocked(const Window& w);
// The next window of the thread to get WM_PAINT (parents before children,
// in z-order), within `filter` as GetMessage takes it; null when none.
HWND NextPaintLocked(DWORD threadId, HWND filter);

// A picture of what every window shows; Expose() invalidates what became
// visible since (all of a window that moved or changed size) and fills the
// screen left uncovered with the desktop colour.
class Exposure {
public:
    Exposure() { Take(); }
    void Expose();

private:
    struct Shot {
        RECT window;
        RECT client;
        oslayer::gdi::Region clientVisible;
        oslayer::gdi::Region frameVisible;
    };
    void Take();
    void Walk(HWND hwnd);
    std::unordered_map<HWND, Shot> shots_;
    oslayer::gdi::Region covered_;
};

}  // namespace oslayer::window
