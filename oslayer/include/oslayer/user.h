// The window manager on top of the message core: window geometry and
// z-order, visibility, enabling, focus and activation, capture, painting,
// keyboard and stylus input, hot keys, system metrics, owner-draw and
// control-colour messages, and the top-level windows shared by the
// processes of one device root.
#pragma once

#include <string>

#include "oslayer/gdi.h"
#include "oslayer/message.h"
#include "oslayer/types.h"

// Window styles.
#define WS_MINIMIZE 0x20000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u  // WS_BORDER | WS_DLGFRAME
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TILED WS_OVERLAPPED
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_RIGHT 0x00001000u
#define WS_EX_LEFT 0x00000000u
#define WS_EX_RTLREADING 0x00002000u
#define WS_EX_LTRREADING 0x00000000u
#define WS_EX_LEFTSCROLLBAR 0x00004000u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_NOACTIVATE 0x08000000u
#define WS_EX_INK 0x10000000u
#define WS_EX_ABOVESTARTUP 0x20000000u
#define WS_EX_NODRAG 0x40000000u
#define WS_EX_CAPTIONOKBTN 0x80000000u
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_GLOBALCLASS 0x4000u

#define CW_USEDEFAULT ((int)0x80000000)

// GetClassLong.
#define GCL_HBRBACKGROUND (-10)
#define GCL_STYLE (-26)
#define GCL_WNDPROC (-24)
#define GCL_CBWNDEXTRA (-18)
DWORD_PTR GetClassLong(HWND hwnd, int index);
DWORD_PTR SetClassLong(HWND hwnd, int index, LONG_PTR value);

// WM_STYLECHANGING / WM_STYLECHANGED (wParam GWL_STYLE or GWL_EXSTYLE).
struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};
typedef STYLESTRUCT* LPSTYLESTRUCT;

// Messages of the window manager (the message core defines the others).
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_CTLCOLOR 0x0019
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_CANCELJOURNAL 0x004B
#define WM_HELP 0x0053
#define WM_NOTIFYFORMAT 0x0055
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_NCPAINT 0x0085
#define WM_GETDLGCODE 0x0087
#define WM_KEYFIRST 0x0100
#define WM_DEADCHAR 0x0103
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_CAPTURECHANGED 0x0215
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318

// WM_ACTIVATE.
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2

// WM_SIZE.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2

// Mouse key state in wParam of mouse messages.
#define MK_LBUTTON 0x0001u
#define MK_RBUTTON 0x0002u
#define MK_SHIFT 0x0004u
#define MK_CONTROL 0x0008u
#define MK_MBUTTON 0x0010u
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001u
#define DLGC_WANTTAB 0x0002u
#define DLGC_WANTALLKEYS 0x0004u
#define DLGC_WANTMESSAGE 0x0004u
#define DLGC_HASSETSEL 0x0008u
#define DLGC_DEFPUSHBUTTON 0x0010u
#define DLGC_UNDEFPUSHBUTTON 0x0020u
#define DLGC_RADIOBUTTON 0x0040u
#define DLGC_WANTCHARS 0x0080u
#define DLGC_STATIC 0x0100u
#define DLGC_BUTTON 0x2000u

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// '0'..'9' and 'A'..'Z' are their own codes.
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_SLEEP 0x5F
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F13 0x7C
#define VK_F14 0x7D
#define VK_F15 0x7E
#define VK_F16 0x7F
#define VK_F17 0x80
#define VK_F18 0x81
#define VK_F19 0x82
#define VK_F20 0x83
#define VK_F21 0x84
#define VK_F22 0x85
#define VK_F23 0x86
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_8 0xDF
// The handheld's names for its keys.
#define VK_TUP VK_UP
#define VK_TDOWN VK_DOWN
#define VK_TLEFT VK_LEFT
#define VK_TRIGHT VK_RIGHT
#define VK_TACTION VK_RETURN
#define VK_TSOFT1 VK_F1
#define VK_TSOFT2 VK_F2
#define VK_TTALK VK_F3
#define VK_TEND VK_F4
#define VK_THOME VK_LWIN
#define VK_TBACK VK_ESCAPE

// Showing.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
// Sends WM_SHOWWINDOW when the visibility changes; the uncovered area is
// repainted. Returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int cmdShow);
// The window and all its ancestors have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd);

// Position, size and z-order.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)

#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_NOSENDCHANGING 0x0400u
#define SWP_DEFERERASE 0x2000u
#define SWP_ASYNCWINDOWPOS 0x4000u

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
typedef WINDOWPOS* LPWINDOWPOS;
typedef WINDOWPOS* PWINDOWPOS;

// WM_WINDOWPOSCHANGING, then WM_WINDOWPOSCHANGED; DefWindowProc turns the
// latter into WM_MOVE and WM_SIZE (client origin and size).
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
// Screen coordinates of the whole window.
BOOL GetWindowRect(HWND hwnd, LPRECT rc);
// (0, 0, width, height) of the client area.
BOOL GetClientRect(HWND hwnd, LPRECT rc);
// The window rectangle a client rectangle needs with these styles.
BOOL AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD exStyle);

// Relatives.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT cmd);
// A handle that stands for the screen behind every top-level window.
HWND GetDesktopWindow();
BOOL IsChild(HWND parent, HWND hwnd);
// Moves a child to another parent (NULL: the desktop, as a pop-up).
HWND SetParent(HWND child, HWND newParent);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND hwnd);

typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);
// Top-level windows of every process of this device root, top first.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// All descendants, depth first in z-order.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);

// Hit testing and coordinates.
#define CWP_ALL 0x0000u
#define CWP_SKIPINVISIBLE 0x0001u
#define CWP_SKIPDISABLED 0x0002u
#define CWP_SKIPTRANSPARENT 0x0004u
// `pt` in the parent's client coordinates: the first child (in z-order)
// containing it, the parent itself if none, NULL outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT pt);
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);
// The deepest visible window under a screen point that takes stylus input.
HWND WindowFromPoint(POINT pt);
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
// NULL stands for the screen. Returns the offset (x in LOWORD, y in HIWORD).
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);

// Enabling.
// Sends WM_ENABLE; a window losing input while it has the focus drops it.
// Returns whether the window was disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);

// Focus, activation and the foreground. The focus and active window are
// those of the calling thread: NULL when they belong to another thread.
// SetFocus(NULL) removes the focus. Focus moves send WM_KILLFOCUS to the old
// window, then WM_SETFOCUS to the new one; activation moves send
// WM_ACTIVATE (and DefWindowProc gives an activated window the focus).
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
// Across the processes of the device root: the window comes to the top of
// its process and is activated there, wherever it lives.
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();

// Capture: stylus input goes to the window wherever the point is.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Painting. Windows always clip their children and the siblings above
// them; hidden windows draw nothing. WM_PAINT arrives when the queue has no
// posted messages or input left, before WM_TIMER.
// WS_EX_TRANSPARENT windows (group boxes) clip neither their parent nor the
// siblings beneath them; they paint after those, and again wherever those do.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;
// Sends WM_ERASEBKGND when the invalidation asked for it; the DC is clipped
// to the update region, which is validated.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// Client coordinates; NULL is the whole client area. A NULL window
// invalidates every window.
BOOL InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase);
BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rc);
BOOL ValidateRgn(HWND hwnd, HRGN rgn);
// Bounding box of the update region; FALSE when it is empty.
BOOL GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
// Sends WM_PAINT now when the update region is not empty.
BOOL UpdateWindow(HWND hwnd);
#define RDW_INVALIDATE 0x0001u
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u
BOOL RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags);
// The whole window including its frame, origin at its top left.
HDC GetWindowDC(HWND hwnd);
#define DCX_WINDOW 0x00000001u
#define DCX_CACHE 0x00000002u
#define DCX_CLIPCHILDREN 0x00000008u
#define DCX_CLIPSIBLINGS 0x00000010u
#define DCX_PARENTCLIP 0x00000020u
#define DCX_EXCLUDERGN 0x00000040u
#define DCX_INTERSECTRGN 0x00000080u
#define DCX_VALIDATE 0x00200000u
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
BOOL LockWindowUpdate(HWND hwnd);

// Owner-draw structures and codes: oslayer/controls.h.

// Messages a parent reflects back to the control that sent them (as
// OCM_BASE + the message), so an owner-drawn or subclassed control handles
// its own notifications.
#define OCM_BASE (WM_USER + 0x1C00)
#define OCM_COMMAND (OCM_BASE + WM_COMMAND)
#define OCM_CTLCOLORBTN (OCM_BASE + WM_CTLCOLORBTN)
#define OCM_CTLCOLOREDIT (OCM_BASE + WM_CTLCOLOREDIT)
#define OCM_CTLCOLORDLG (OCM_BASE + WM_CTLCOLORDLG)
#define OCM_CTLCOLORLISTBOX (OCM_BASE + WM_CTLCOLORLISTBOX)
#define OCM_CTLCOLORMSGBOX (OCM_BASE + WM_CTLCOLORMSGBOX)
#define OCM_CTLCOLORSCROLLBAR (OCM_BASE + WM_CTLCOLORSCROLLBAR)
#define OCM_CTLCOLORSTATIC (OCM_BASE + WM_CTLCOLORSTATIC)
#define OCM_DRAWITEM (OCM_BASE + WM_DRAWITEM)
#define OCM_MEASUREITEM (OCM_BASE + WM_MEASUREITEM)
#define OCM_DELETEITEM (OCM_BASE + WM_DELETEITEM)
#define OCM_VKEYTOITEM (OCM_BASE + WM_VKEYTOITEM)
#define OCM_CHARTOITEM (OCM_BASE + WM_CHARTOITEM)
#define OCM_COMPAREITEM (OCM_BASE + WM_COMPAREITEM)
#define OCM_HSCROLL (OCM_BASE + WM_HSCROLL)
#define OCM_VSCROLL (OCM_BASE + WM_VSCROLL)
#define OCM_PARENTNOTIFY (OCM_BASE + WM_PARENTNOTIFY)
#define OCM_NOTIFY (OCM_BASE + WM_NOTIFY)

// Scroll bars of windows with WS_VSCROLL / WS_HSCROLL, drawn in the frame.
// A tap on a bar sends WM_VSCROLL / WM_HSCROLL (lines at the arrows, pages
// beside the thumb, THUMBTRACK while dragging, THUMBPOSITION and ENDSCROLL
// at the release); the window moves the position itself.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000u
#define ESB_DISABLE_BOTH 0x0003u
struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
// A bar shows while its range is larger than its page (or always with
// SIF_DISABLENOSCROLL); showing or hiding it changes the client area.
// Returns the new position.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO si, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO si);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
#define SW_SCROLLCHILDREN 0x0001u
#define SW_INVALIDATE 0x0002u
#define SW_ERASE 0x0004u
// The scrolled area is repainted whole (no pixels are moved); children move
// with SW_SCROLLCHILDREN.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect,
                   UINT flags);

// Keyboard.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
#define KEYEVENTF_EXTENDEDKEY 0x0001u
#define KEYEVENTF_KEYUP 0x0002u
// No key click for this key (there is no sound here: accepted and ignored).
#define KEYEVENTF_SILENT 0x0004u
// Injected keys go through hot keys first, then to the focus window (or the
// active window when nothing has the focus).
void keybd_event(BYTE vk, BYTE scan, DWORD flags, ULONG_PTR extraInfo);
#define MOD_ALT 0x0001u
#define MOD_CONTROL 0x0002u
#define MOD_SHIFT 0x0004u
#define MOD_WIN 0x0008u
// The key-up makes a WM_HOTKEY too, with MOD_KEYUP in its modifiers.
#define MOD_KEYUP 0x1000u
#define IDHOT_SNAPDESKTOP (-2)
#define IDHOT_SNAPWINDOW (-1)
// WM_HOTKEY (wParam the id, lParam MAKELPARAM(modifiers, vk)) goes to the
// window, or to the calling thread's queue for a NULL window. A key and
// modifier pair belongs to one registration at a time in the process.
BOOL RegisterHotKey(HWND hwnd, int id, UINT modifiers, UINT vk);
BOOL UnregisterHotKey(HWND hwnd, int id);
#define ERROR_HOTKEY_ALREADY_REGISTERED 1409L
#define ERROR_HOTKEY_NOT_REGISTERED 1419L
#define ERROR_WINDOW_NOT_CHILD 1442L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L

// Stylus (the mouse of the desktop).
#define MOUSEEVENTF_MOVE 0x0001u
#define MOUSEEVENTF_LEFTDOWN 0x0002u
#define MOUSEEVENTF_LEFTUP 0x0004u
#define MOUSEEVENTF_ABSOLUTE 0x8000u
// Absolute coordinates are 0..65535 over the screen.
void mouse_event(DWORD flags, DWORD dx, DWORD dy, DWORD data, ULONG_PTR extraInfo);
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
// Screen position of the last message retrieved (x in LOWORD, y in HIWORD).
DWORD GetMessagePos();
LONG GetMessageTime();

// Cursors: there is no pointer on the screen; the wait cursor is remembered
// only.
#define IDC_ARROW ((LPCWSTR)32512)
#define IDC_IBEAM ((LPCWSTR)32513)
#define IDC_WAIT ((LPCWSTR)32514)
#define IDC_CROSS ((LPCWSTR)32515)
#define IDC_APPSTARTING ((LPCWSTR)32650)
HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);

// System metrics.
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
// SM_CXSCREEN x SM_CYSCREEN is the screen surface (TERMINAL_SCREEN=WxH,
// 240 x 320 by default).
int GetSystemMetrics(int index);

// Hit testing. A tap asks the window under it WM_NCHITTEST (lParam the
// screen point) on the window's own thread; HTTRANSPARENT hands the tap to
// the window beneath (of that thread), as does WS_EX_TRANSPARENT for any
// window. DefWindowProc answers HTCLIENT over the client area.
#define WM_NCHITTEST 0x0084
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTBORDER 18
// A tap on a window whose top-level window is not active: the answer
// (DefWindowProc asks the parent first) decides whether it activates and
// whether the tap is dropped.
#define WM_MOUSEACTIVATE 0x0021
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
// WM_SETCURSOR (wParam the window under the stylus, lParam MAKELPARAM(hit
// code, mouse message)) comes before each uncaptured stylus message;
// DefWindowProc asks the parent first, then sets the class cursor over the
// client area.

// The caret: one per thread, owned by a window of that thread. It is drawn
// over the owner's visible client area on the screen (inverting what is
// there), blinks on the virtual clock while the thread takes messages, and
// goes with its window. Created hidden: ShowCaret and HideCaret count.
// `bitmap` NULL is a solid block, (HBITMAP)1 a grey one; width or height 0
// take the border size.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Client coordinates of the owner.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT pt);
// NULL stands for whichever window of the thread owns the caret.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
// Milliseconds per blink phase (500 at start); INFINITE does not blink.
BOOL SetCaretBlinkTime(UINT milliseconds);
UINT GetCaretBlinkTime();

// number * numerator / denominator through 64 bits, rounded to the nearest
// integer (halves away from zero); -1 when the denominator is 0 or the
// result does not fit an int.
inline int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long product = static_cast<long long>(number) * numerator;
    long long divisor = denominator;
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    const long long half = divisor / 2;
    const long long q = (product >= 0 ? product + half : product - half) / divisor;
    if (q > 2147483647LL || q < -2147483647LL - 1) return -1;
    return static_cast<int>(q);
}

namespace oslayer::window {

// Reflection: with a parent's WM_COMMAND, WM_NOTIFY, WM_DRAWITEM,
// WM_MEASUREITEM, WM_DELETEITEM, WM_COMPAREITEM, WM_CTLCOLOR*, WM_HSCROLL
// or WM_VSCROLL, sends OCM_BASE + the message to the control it concerns.
// `*handled` (optional) tells whether there was such a control; the
// control's answer is returned.
HWND ReflectionTarget(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ReflectNotification(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam, BOOL* handled = nullptr);
// For a control's procedure: the default answer to an OCM_ message it does
// not handle (the parent then handles the original message itself).
LRESULT DefReflectedProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Sends WM_CTLCOLOR<kind> for a control to its parent and returns the brush
// to paint with; the parent's answer sets the DC's colours. NULL or not
// handled gives the system default (COLOR_WINDOW for edits and list boxes,
// COLOR_BTNFACE for the others), with the default text colours set.
HBRUSH ControlColor(HWND control, HDC hdc, UINT ctlColorMessage);

// Sends WM_COMMAND (MAKEWPARAM(id, code), control) to the control's parent.
LRESULT NotifyParent(HWND control, UINT code);

// PNG of the window as it is on the screen (its whole rectangle), or of the
// screen. Paints what is pending first.
bool SaveWindowPng(HWND hwnd, const std::string& hostPath);
bool SaveScreenPng(const std::string& hostPath);

// Repaints every window of the calling thread that has something to paint
// (the paint messages the queue would deliver next).
void PaintPending();

}  // namespace oslayer::window
