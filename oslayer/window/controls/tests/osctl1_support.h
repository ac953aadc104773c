// A parent window for the control tests: it records the notifications its
// controls send (WM_COMMAND, WM_NOTIFY, WM_HSCROLL/WM_VSCROLL, WM_DRAWITEM,
// WM_CTLCOLOR*) and lets a test answer them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../tests/test_window.h"
#include "oslayer/controls.h"
#include "oslayer/gdi.h"
#include "oslayer/user.h"

namespace osctl1 {

// Gives the control tests a visible parent window that logs what its child controls report, with
// helpers to send keys, dispatch waiting messages and read back text, selections and pixels. A
// message to the parent goes through Handle, which stores the recorded kinds as a Note in order of
// arrival, then offers the message to the test's answer callback and falls back to DefWindowProc.
// Which fields of a Note carry a value depends on its msg; the others keep their defaults.
struct Note {
    UINT msg = 0;
    UINT code = 0;  // notification code, scroll code or owner-draw action
    int id = 0;
    HWND from = nullptr;
    WORD position = 0;        // HIWORD of a scroll message
    DRAWITEMSTRUCT draw{};    // WM_DRAWITEM
    int currentTab = -1;      // TCM_GETCURSEL while a TCN_ arrives
};

// The window is given the address of handler_, and handler_ captures this, so an object must stay
// where it was built for as long as its window exists.
class ParentWindow {
public:
    ParentWindow() {
        // Set before the window is made, because creation already sends messages. The hwnd member
        // is still null during those, which is why Handle works with the handle passed to it.
        handler_ = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return Handle(hwnd, msg, wParam, lParam);
        };
        hwnd = testwin::Make(&handler_, nullptr, WS_POPUP | WS_VISIBLE);
        MoveWindow(hwnd, 0, 0, 240, 320, TRUE);
    }
    ~ParentWindow() {
        // A test may have destroyed the window itself. Destroying it here, in the destructor's
        // body, means the messages this sends still find the notes and the callback alive.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }

    // The rectangle holds edges, not sizes, so the default makes a control of 120 by 24. For a
    // child window the menu argument carries the control id.
    HWND Child(LPCWSTR cls, LPCWSTR text, DWORD style, int id, RECT rc = RECT{10, 10, 130, 34}) {
        return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, rc.left, rc.top, rc.right - rc.left,
                              rc.bottom - rc.top, hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                              nullptr);
    }

    // Notes of one message kind (0: all).
    std::vector<Note> Of(UINT msg = 0) const {
        // The result is a copy in arrival order, so it stays valid after Clear or when more notes
        // come in.
        std::vector<Note> out;
        for (const Note& n : notes) {
            if (!msg || n.msg == msg) out.push_back(n);
        }
        return out;
    }
    std::vector<UINT> Codes(UINT msg) const {
        std::vector<UINT> out;
        for (const Note& n : Of(msg)) out.push_back(n.code);
        return out;
    }
    int Count(UINT msg, UINT code) const {
        int count = 0;
        for (const Note& n : Of(msg)) count += n.code == code ? 1 : 0;
        return count;
    }
    void Clear() { notes.clear(); }

    HWND hwnd = nullptr;
    std::vector<Note> notes;
    // Optional answers; return true when the message was answered.
    std::function<bool(UINT msg, WPARAM, LPARAM, LRESULT*)> answer;

private:
    LRESULT Handle(HWND self, UINT msg, WPARAM wParam, LPARAM lParam) {
        Note note;
        note.msg = msg;
        switch (msg) {
        case WM_COMMAND:
            note.code = HIWORD(wParam);
            note.id = LOWORD(wParam);
            note.from = reinterpret_cast<HWND>(lParam);
            notes.push_back(note);
            break;
        case WM_NOTIFY: {
            auto hdr = reinterpret_cast<const NMHDR*>(lParam);
            note.code = hdr->code;
            note.id = static_cast<int>(hdr->idFrom);
            note.from = hdr->hwndFrom;
            // Asked while the notification is still being handled, so a test can tell whether the
            // selection had already moved at that moment.
            note.currentTab = static_cast<int>(SendMessage(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
            notes.push_back(note);
            break;
        }
        case WM_HSCROLL:
        case WM_VSCROLL:
            note.code = LOWORD(wParam);
            note.position = HIWORD(wParam);
            note.from = reinterpret_cast<HWND>(lParam);
            notes.push_back(note);
            break;
        case WM_DRAWITEM:
            // Copied because the structure belongs to the sender and need not outlive the message.
            note.draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            note.code = note.draw.itemAction;
            note.id = static_cast<int>(wParam);
            note.from = note.draw.hwndItem;
            notes.push_back(note);
            break;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // Only the control is kept for colour requests; code and id stay 0.
            note.from = reinterpret_cast<HWND>(lParam);
            notes.push_back(note);
            break;
        default:
            break;
        }
        LRESULT result = 0;
        // An empty std::function throws when called, hence the first check. When the callback
        // returns false, its result is ignored and default handling follows.
        if (answer && answer(msg, wParam, lParam, &result)) return result;
        return DefWindowProc(self, msg, wParam, lParam);
    }

    testwin::Handler handler_;
};

// Dispatches everything waiting for the calling thread.
inline void Pump() {
    MSG msg;
    // PeekMessage does not wait, so the loop ends once the queue is empty, after also handling
    // messages posted while it runs.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Turns key presses into the WM_CHAR messages that typed text depends on.
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// The limit applies to each channel, so blended edges of black text still count as dark while a
// strong single colour does not.
inline bool Dark(COLORREF c) { return GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96; }

inline LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

inline std::wstring TextOf(HWND hwnd) {
    wchar_t buffer[512] = {};
    GetWindowText(hwnd, buffer, 512);
    return buffer;
}

inline void Type(HWND hwnd, const std::wstring& chars) {
    for (wchar_t c : chars) SendMessage(hwnd, WM_CHAR, static_cast<WPARAM>(c), 1);
}

inline void Key(HWND hwnd, UINT vk) {
    SendMessage(hwnd, WM_KEYDOWN, vk, 1);
    // The value is a repeat count of 1 with the top two bits set, which mark a key that was down
    // and is now released.
    SendMessage(hwnd, WM_KEYUP, vk, 0xC0000001);
}

inline std::pair<DWORD, DWORD> Selection(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    // The pointers receive full 32-bit offsets, whereas the packed reply has only 16 bits for
    // each.
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// The colour on the screen at a point of a window's client area, after
// everything pending has been painted.
inline COLORREF ScreenPixel(HWND hwnd, int x, int y) {
    oslayer::window::PaintPending();
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, pt.x, pt.y);
    ReleaseDC(nullptr, screen);
    return c;
}

}  // namespace osctl1
