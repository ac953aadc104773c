// MessageBox: a modal dialog centred on the screen with the terminal's
// Chinese button captions, drawn with the standard controls.
#include <algorithm>
#include <string>
#include <vector>

#include "oslayer/controls.h"
#include "oslayer/resource.h"
#include "oslayer/user.h"
#include "window/dialog/box_log.h"
#include "window/dialog/dialog_internal.h"

namespace oslayer::dialog {
namespace {

// Shows a modal box whose layout is computed from its text when it opens. MessageBox fills a Box
// on its stack, gives TakeAutoAnswer the chance to reply, and otherwise runs a dialog that
// receives the Box as its init parameter and keeps the pointer in DWL_USER. SetUp measures, sizes
// the window and makes the controls; Paint draws the caption band, icon and frame; a button
// command ends the dialog with its id. The serial from LogBoxCreated ties the later log calls to
// the same box.
struct ButtonSpec {
    int id;
    const wchar_t* text;
};

// Button rows per MB_ type, as a Chinese terminal labels them.
struct ButtonRow {
    UINT type;
    ButtonSpec buttons[3];
    // Number of slots in use; the remaining ones are zero and must not be read as buttons.
    int count;
};

constexpr ButtonRow kButtonRows[] = {
    {MB_OK, {{IDOK, L"确定"}}, 1},
    {MB_OKCANCEL, {{IDOK, L"确定"}, {IDCANCEL, L"取消"}}, 2},
    {MB_ABORTRETRYIGNORE, {{IDABORT, L"中止"}, {IDRETRY, L"重试"}, {IDIGNORE, L"忽略"}}, 3},
    {MB_YESNOCANCEL, {{IDYES, L"是"}, {IDNO, L"否"}, {IDCANCEL, L"取消"}}, 3},
    {MB_YESNO, {{IDYES, L"是"}, {IDNO, L"否"}}, 2},
    {MB_RETRYCANCEL, {{IDRETRY, L"重试"}, {IDCANCEL, L"取消"}}, 2},
};

// A box shown without a caption of its own.
constexpr const wchar_t* kDefaultCaption = L"错误";
constexpr int kStaticId = 0xFFFF;
constexpr int kMargin = 8;
constexpr int kButtonGap = 8;
constexpr int kMinButtonWidth = 56;

// Lives in MessageBox's frame while the dialog holds a pointer to it, which works because the
// modal call does not return before the dialog has ended.
struct Box {
    std::wstring text;
    std::wstring caption;
    UINT type = 0;
    uint64_t serial = 0;
    const ButtonRow* row = nullptr;
    HICON icon = nullptr;
    // Set by SetUp and read by Paint, so both agree on where the band ends and the content starts.
    int captionHeight = 0;
    RECT iconRect{};
};

// Compares the type bits alone, so MB_YESNO | MB_ICONQUESTION finds the Yes/No row. An unknown
// type gets the single OK button.
const ButtonRow& RowOf(UINT type) {
    for (const ButtonRow& row : kButtonRows) {
        if (row.type == (type & MB_TYPEMASK)) return row;
    }
    return kButtonRows[0];
}

LPCWSTR IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
    }
}

// DT_CALCRECT measures without drawing. With word breaking the text wraps at maxWidth and the
// height grows; on a single line the width follows the text.
SIZE TextSize(HFONT font, const std::wstring& text, int maxWidth, UINT format) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT rc{0, 0, maxWidth, 0};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &rc, format | DT_CALCRECT);
    SelectObject(dc, old);
    DeleteDC(dc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

HWND MakeControl(HWND box, LPCWSTR cls, LPCWSTR text, DWORD style, const RECT& rc, int id, HFONT font) {
    // For a child window the menu argument carries the control id, which comes back in WM_COMMAND.
    HWND control = CreateWindowEx(WS_EX_NOPARENTNOTIFY, cls, text, style | WS_CHILD | WS_VISIBLE, rc.left, rc.top,
                                  rc.right - rc.left, rc.bottom - rc.top, box,
                                  reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
    if (control && font) SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// Lays the box out for its text on the screen, makes its controls and shows it.
constexpr UINT kBoxShownMsg = WM_APP + 0x3B0;

// The order matters: text, caption and buttons are measured in the dialog's font, the window is
// sized from them, and the controls are then placed by that size.
void SetUp(HWND hwnd, Box& box) {
    SetWindowText(hwnd, box.caption.c_str());
    HFONT font = reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0));
    TEXTMETRIC tm{};
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        GetTextMetrics(dc, &tm);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    int lineHeight = tm.tmHeight > 0 ? tm.tmHeight : 12;
    int screenW = GetSystemMetrics(SM_CXSCREEN);
    int screenH = GetSystemMetrics(SM_CYSCREEN);
    int maxBoxW = std::max(80, screenW - 2 * kMargin);

    box.icon = IconOf(box.type) ? LoadIcon(nullptr, IconOf(box.type)) : nullptr;
    int iconSize = 0;
    if (box.icon) {
        ICONINFO info{};
        // GetIconInfo returns copies made for this call, so both are deleted once the width is
        // known.
        if (GetIconInfo(box.icon, &info)) {
            BITMAP bm{};
            GetObject(info.hbmColor, sizeof(bm), &bm);
            iconSize = bm.bmWidth;
            DeleteObject(info.hbmColor);
            DeleteObject(info.hbmMask);
        }
    }
    int iconPart = iconSize ? iconSize + kMargin : 0;

    const UINT textFormat = DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX;
    // The icon and margins come off the wrapping width. On a 640-pixel screen with a 32-pixel icon
    // that leaves 624 - 16 - 40 = 568.
    SIZE text = TextSize(font, box.text, maxBoxW - 2 * kMargin - iconPart, textFormat);
    SIZE caption = TextSize(font, box.caption, screenW, DT_SINGLELINE | DT_NOPREFIX);

    const ButtonRow& row = *box.row;
    int buttonW = kMinButtonWidth;
    for (int i = 0; i < row.count; ++i) {
        SIZE s = TextSize(font, row.buttons[i].text, screenW, DT_SINGLELINE | DT_NOPREFIX);
        // All buttons share the width of the widest caption plus 16 pixels, but at least the
        // minimum.
        buttonW = std::max<int>(buttonW, s.cx + 16);
    }
    int buttonH = lineHeight + 10;
    // Gaps lie only between buttons: three of 56 pixels take 168 + 16 = 184.
    int buttonsW = row.count * buttonW + (row.count - 1) * kButtonGap;

    box.captionHeight = lineHeight + 8;
    int contentH = std::max<int>(text.cy, iconSize);
    int boxW = std::max({static_cast<int>(text.cx) + 2 * kMargin + iconPart, buttonsW + 2 * kMargin,
                         static_cast<int>(caption.cx) + 2 * kMargin, 120});
    boxW = std::min(boxW, screenW);
    // With a line height of 12 and a 32-pixel icon beside one line of text, this is 20 + 8 + 32 +
    // 8 + 22 + 8 = 98.
    int boxH = box.captionHeight + kMargin + contentH + kMargin + buttonH + kMargin;
    if (boxH > screenH) {
        // A text too long for the screen is cut, the buttons stay.
        contentH -= boxH - screenH;
        boxH = screenH;
    }
    // The template asks for no border or system caption, so the window size is also the client
    // size and the positions below can use boxW and boxH directly.
    SetWindowPos(hwnd, HWND_TOPMOST, (screenW - boxW) / 2, (screenH - boxH) / 2, boxW, boxH, SWP_NOACTIVATE);

    int top = box.captionHeight + kMargin;
    if (iconSize) box.iconRect = RECT{kMargin, top, kMargin + iconSize, top + iconSize};
    int textLeft = kMargin + iconPart;
    // A single line sits level with the icon's middle.
    int textTop = text.cy < iconSize ? top + (iconSize - text.cy) / 2 : top;
    RECT textRect{textLeft, textTop, boxW - kMargin, textTop + std::min<int>(text.cy, contentH)};
    MakeControl(hwnd, L"Static", box.text.c_str(), SS_LEFT | SS_NOPREFIX | WS_GROUP, textRect, kStaticId, font);

    // The default button is a zero-based index in bits 8 to 11, so MB_DEFBUTTON2 gives 1. An index
    // past the row, such as the third on a Yes/No box, falls back to the first.
    int defaultIndex = static_cast<int>((box.type & MB_DEFMASK) >> 8);
    if (defaultIndex >= row.count) defaultIndex = 0;
    int left = (boxW - buttonsW) / 2;
    int buttonTop = boxH - kMargin - buttonH;
    HWND defaultButton = nullptr;
    for (int i = 0; i < row.count; ++i) {
        RECT rc{left, buttonTop, left + buttonW, buttonTop + buttonH};
        // WS_GROUP on the first button starts a new group, so the arrow keys move among the
        // buttons.
        DWORD style = (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0);
        HWND button = MakeControl(hwnd, L"Button", row.buttons[i].text, style, rc, row.buttons[i].id, font);
        if (i == defaultIndex) defaultButton = button;
        left += buttonW + kButtonGap;
    }
    // Tells the dialog manager which id Enter stands for; the button style by itself only sets the
    // look.
    SendMessage(hwnd, DM_SETDEFID, static_cast<WPARAM>(row.buttons[defaultIndex].id), 0);

    ShowWindow(hwnd, SW_SHOW);
    if (box.type & MB_SETFOREGROUND) SetForegroundWindow(hwnd);
    if (defaultButton) SetDialogFocus(hwnd, defaultButton, false);
    // Counted as open once the modal loop runs, when the owner is disabled.
    PostMessage(hwnd, kBoxShownMsg, 0, 0);
}

// Draws what the window has no system parts for. The frame comes after the band, so its edge stays
// visible on top of it.
void Paint(HWND hwnd, const Box& box) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    RECT band{client.left, client.top, client.right, client.top + box.captionHeight};
    FillRect(hdc, &band, GetSysColorBrush(COLOR_ACTIVECAPTION));
    HFONT font = reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = SelectObject(hdc, font);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_CAPTIONTEXT));
    RECT captionRect{band.left + kMargin / 2, band.top, band.right - kMargin / 2, band.bottom};
    // A caption wider than the screen-limited box ends in an ellipsis.
    DrawText(hdc, box.caption.c_str(), static_cast<int>(box.caption.size()), &captionRect,
             DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(hdc, oldFont);
    FrameRect(hdc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    if (box.icon) DrawIcon(hdc, box.iconRect.left, box.iconRect.top, box.icon);
    EndPaint(hwnd, &ps);
}

bool HasButton(const Box& box, int id) {
    for (int i = 0; i < box.row->count; ++i) {
        if (box.row->buttons[i].id == id) return true;
    }
    return false;
}

INT_PTR CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* box = reinterpret_cast<Box*>(lParam);
        // Stored before SetUp, since the window and control calls in there can send messages back
        // to this procedure.
        SetWindowLong(hwnd, DWL_USER, lParam);
        SetUp(hwnd, *box);
        return FALSE;  // the default button has the focus already
    }
    auto* box = reinterpret_cast<Box*>(GetWindowLong(hwnd, DWL_USER));
    // Messages such as WM_SETFONT can arrive before WM_INITDIALOG, when no Box is stored yet.
    if (!box) return FALSE;
    switch (msg) {
    case kBoxShownMsg:
        LogBoxShown(box->serial, hwnd);
        return TRUE;
    case WM_PAINT:
        Paint(hwnd, *box);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // Esc and the close request: Cancel where there is one, OK on an OK-only box.
        if (id == IDCANCEL && !HasButton(*box, IDCANCEL)) {
            // Esc on a Yes/No box does nothing, so the user has to choose; on an OK-only box it
            // counts as OK.
            if ((box->type & MB_TYPEMASK) != MB_OK) return TRUE;
            id = IDOK;
        }
        if (HasButton(*box, id)) EndDialog(hwnd, id);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

}  // namespace
}  // namespace oslayer::dialog

using namespace oslayer::dialog;

// Returns the id of the pressed button, or 0 if the dialog could not be run. An owner that is no
// longer a window is treated as none, and a null text as empty.
int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (owner && !IsWindow(owner)) owner = nullptr;
    Box box;
    box.text = text ? text : L"";
    box.caption = caption ? caption : kDefaultCaption;
    box.type = type;
    box.row = &RowOf(type);

    int answer = 0;
    // An automatic answer returns before anything is logged as created or shown here.
    if (TakeAutoAnswer(owner, box.text, box.caption, type, &answer)) return answer;
    box.serial = LogBoxCreated(owner, box.text, box.caption, type);

    // Position and size are zero because SetUp sets them; the template supplies the style and the
    // 9-point font, which SetUp and Paint get back through WM_GETFONT.
    static const DLGTEMPLATE kBoxTemplate = {WS_POPUP | DS_SETFONT | DS_ABSALIGN, WS_EX_TOPMOST, 0, 0, 0, 0,
                                             nullptr, 9, L"宋体", nullptr, 0};
    INT_PTR result = DialogBoxIndirectParam(nullptr, &kBoxTemplate, owner, BoxProc, reinterpret_cast<LPARAM>(&box));
    // A dialog that fails to open gives -1, while MessageBox reports failure as 0. The closing log
    // call still runs, so it pairs with LogBoxCreated.
    if (result < 0) result = 0;
    LogBoxClosed(box.serial, static_cast<int>(result));
    return static_cast<int>(result);
}
