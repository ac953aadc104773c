// The dialog manager: dialogs from templates written as C++ tables, modal and
// modeless, keyboard navigation between their controls, and message boxes
// (with a log of every box and answers a script or test can give).
#pragma once

#include <string>
#include <vector>

#include "oslayer/message.h"
#include "oslayer/types.h"
#include "oslayer/user.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// One control of a template. Coordinates are dialog units; the class is a
// registered class name ("Button", "Edit", "Static", "ComboBox", "ListBox",
// "SysListView32", ...). WS_CHILD is implied.
struct DLGITEMTEMPLATE {
    WORD id;
    LPCWSTR className;
    DWORD style;
    DWORD exStyle;
    LPCWSTR text;
    short x;
    short y;
    short cx;
    short cy;
};

// A dialog template: the dialog's own window and its controls in tab order.
// With DS_SETFONT the font (face, point size) is given to every control and
// sets the dialog units: its em at 96 dpi is 8 units down and, the terminal's
// faces having half-width Latin, half of it 4 units across (9 points: 12
// pixels, so 4 x 8 units are 6 x 12 pixels). Without it the units are those
// of the 12-pixel system font. A control's text may be MAKEINTRESOURCE(id)
// for a static with SS_BITMAP or SS_ICON: the module's bitmap or icon.
struct DLGTEMPLATE {
    DWORD style;
    DWORD exStyle;
    short x;
    short y;
    short cx;
    short cy;
    LPCWSTR caption;
    WORD pointSize;
    LPCWSTR faceName;
    const DLGITEMTEMPLATE* items;
    UINT cdit;
};
typedef const DLGTEMPLATE* LPCDLGTEMPLATE;

// Dialog styles.
#define DS_ABSALIGN 0x0001u
#define DS_SYSMODAL 0x0002u
#define DS_3DLOOK 0x0004u
#define DS_FIXEDSYS 0x0008u
#define DS_NOFAILCREATE 0x0010u
#define DS_LOCALEDIT 0x0020u
#define DS_SETFONT 0x0040u
#define DS_MODALFRAME 0x0080u
#define DS_NOIDLEMSG 0x0100u
#define DS_SETFOREGROUND 0x0200u
#define DS_CONTROL 0x0400u
#define DS_CENTER 0x0800u
#define DS_CENTERMOUSE 0x1000u
#define DS_CONTEXTHELP 0x2000u

// Extra window bytes of a dialog (GetWindowLong / SetWindowLong).
#ifndef DWL_MSGRESULT
#define DWL_MSGRESULT 0
#endif
#define DWL_DLGPROC 4
#ifndef DWL_USER
#define DWL_USER 8
#endif
#define DLGWINDOWEXTRA 12

// The class of dialog windows.
#define WC_DIALOG L"Dialog"

// Command ids of the standard buttons and of message box answers.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

// Dialog manager messages (the control headers may define the same names
// with the same values).
#ifndef WM_NEXTDLGCTL
#define WM_NEXTDLGCTL 0x0028
#endif
#ifndef WM_GETDLGCODE
#define WM_GETDLGCODE 0x0087
#endif
#ifndef WM_CTLCOLORMSGBOX
#define WM_CTLCOLORMSGBOX 0x0132
#endif
#ifndef WM_CTLCOLORDLG
#define WM_CTLCOLORDLG 0x0136
#endif
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B

// Answers to WM_GETDLGCODE.
#ifndef DLGC_WANTARROWS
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
#endif

// Modeless dialogs. The template comes from the module's registered
// resources (RT_DIALOG) or is given directly; WM_INITDIALOG gets `param`.
HWND CreateDialogParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dlgTemplate, HWND parent, DLGPROC proc,
                               LPARAM param);
inline HWND CreateDialog(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc) {
    return CreateDialogParam(instance, templateName, parent, proc, 0);
}
inline HWND CreateDialogIndirect(HINSTANCE instance, LPCDLGTEMPLATE dlgTemplate, HWND parent, DLGPROC proc) {
    return CreateDialogIndirectParam(instance, dlgTemplate, parent, proc, 0);
}

// Modal dialogs: the owner is disabled while a nested loop runs (serving
// messages sent from other threads); returns the EndDialog result, -1 when
// the dialog could not be created.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, LPCDLGTEMPLATE dlgTemplate, HWND parent, DLGPROC proc,
                               LPARAM param);
inline INT_PTR DialogBox(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc) {
    return DialogBoxParam(instance, templateName, parent, proc, 0);
}
inline INT_PTR DialogBoxIndirect(HINSTANCE instance, LPCDLGTEMPLATE dlgTemplate, HWND parent, DLGPROC proc) {
    return DialogBoxIndirectParam(instance, dlgTemplate, parent, proc, 0);
}
// Ends a modal dialog's loop (the dialog is destroyed when the loop ends);
// a modeless dialog is only hidden.
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Keyboard navigation: Tab / Shift+Tab between WS_TABSTOP controls, arrows
// within a WS_GROUP group, Enter the default button (IDOK), Esc IDCANCEL.
// TRUE when the message was meant for the dialog and has been handled.
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// Dialog units to pixels with the dialog's base units.
BOOL MapDialogRect(HWND dialog, LPRECT rc);
LONG GetDialogBaseUnits();

// GetDlgItem and GetDlgCtrlID: oslayer/user.h.
BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPWSTR buffer, int maxCount);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);

// Message boxes.
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_ICONHAND 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_DEFBUTTON4 0x00000300u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000u
#define MB_TOPMOST 0x00040000u
#define MB_RIGHT 0x00080000u
#define MB_RTLREADING 0x00100000u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONMASK 0x000000F0u
#define MB_DEFMASK 0x00000F00u
#define MB_MODEMASK 0x00003000u
#define MB_MISCMASK 0x0000C000u

// A box centred on the screen, on top of everything, modal on its owner;
// callable from any thread. Returns the IDOK ... IDNO of the pressed button
// (Esc gives IDCANCEL where there is a cancel button), 0 on failure.
int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
BOOL MessageBeep(UINT type);

namespace oslayer::dialog {

// A message box as shown: every box of the process is logged, oldest first.
struct BoxRecord {
    uint64_t serial = 0;  // 1 for the first box of the process
    HWND owner = nullptr;
    HWND box = nullptr;  // null for a box answered before it was shown
    DWORD threadId = 0;
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    int result = 0;  // 0 while the box is open
    bool open = false;
};

std::vector<BoxRecord> BoxLog();
void ClearBoxLog();
// Boxes open now, oldest first (nested boxes after the ones below them).
std::vector<BoxRecord> OpenBoxes();
// Waits (real time) until a box is open; for scripts and tests driving a box
// that another thread shows. False when none opened within `milliseconds`.
bool WaitForOpenBox(DWORD milliseconds);
// Ends the newest open box (or the one with `serial`) with `result`, which
// must be one of its buttons' answers (IDCANCEL also closes a box with only
// an OK button, as Esc does). False when there is no such box.
bool AnswerOpenBox(int result, uint64_t serial = 0);
// Answers for the next boxes, in order: each is logged and returns its answer
// without waiting for anyone. An empty list ends auto answering.
void SetAutoAnswer(std::vector<int> answers);

}  // namespace oslayer::dialog
