// A parent window for the list control tests: it records what its controls
// tell it (WM_COMMAND codes, WM_NOTIFY codes with the list view and header
// details, owner-draw requests) and lets a test answer.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../tests/test_window.h"
#include "oslayer/controls.h"
#include "oslayer/gdi.h"
#include "oslayer/listcontrols.h"
#include "oslayer/user.h"
#include "window/input.h"

namespace osctl2 {

// Keeps a copy of what controls tell their parent window, so a test can look at it after the
// messages are gone. Parent::Handle fills one record per kept message, appends it to notes and
// then lets the test's answer or default handling decide the result. Fields that do not apply to a
// message keep their defaults, such as -1 for the header values. The free functions at the end
// send input, run the message queue and read the screen, so pending work is done before a test
// checks it.
struct Note {
    UINT msg = 0;
    UINT code = 0;  // WM_COMMAND / WM_NOTIFY code, owner-draw action
    int id = 0;
    HWND from = nullptr;
    NMLISTVIEW lv{};      // LVN_* with an NMLISTVIEW, NM_CLICK/NM_DBLCLK
    int headerItem = -1;  // HDN_*
    int headerWidth = -1;
    WORD key = 0;           // LVN_KEYDOWN
    DRAWITEMSTRUCT draw{};  // WM_DRAWITEM
    MEASUREITEMSTRUCT measure{};
    int comboSel = -2;  // CB_GETCURSEL when a combo notification arrives
};

class Parent {
public:
    Parent() {
        // Captures this, and the window is then given the address of handler_. A copied or moved
        // Parent would leave both pointing at the old object, so copying is disabled below.
        handler_ = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            return Handle(hwnd, msg, wParam, lParam);
        };
        hwnd = testwin::Make(&handler_, nullptr, WS_POPUP | WS_VISIBLE);
        MoveWindow(hwnd, 0, 0, 240, 320, TRUE);
    }
    ~Parent() {
        // A test may have destroyed the window already. Messages sent during destruction still
        // reach Handle, which works because the members outlive the destructor's body.
        if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;

    HWND Child(LPCWSTR cls, DWORD style, int id, RECT rc, LPCWSTR text = L"") {
        return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, rc.left, rc.top, rc.right - rc.left,
                              rc.bottom - rc.top, hwnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr,
                              nullptr);
    }

    std::vector<Note> Of(UINT msg) const {
        std::vector<Note> out;
        for (const Note& n : notes) {
            if (n.msg == msg) out.push_back(n);
        }
        return out;
    }
    std::vector<UINT> Codes(UINT msg) const {
        std::vector<UINT> out;
        for (const Note& n : Of(msg)) out.push_back(n.code);
        return out;
    }
    // Searches both message kinds by code alone. WM_COMMAND codes fit in 16 bits while the common
    // control codes count down from zero as unsigned values, so the two do not collide.
    std::vector<Note> Notices(UINT code) const {
        std::vector<Note> out;
        for (const Note& n : notes) {
            if ((n.msg == WM_NOTIFY || n.msg == WM_COMMAND) && n.code == code) out.push_back(n);
        }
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
    // Answers a message once it is recorded; true when it answered.
    std::function<bool(UINT msg, WPARAM, LPARAM, LRESULT*)> answer;

private:
    LRESULT Handle(HWND self, UINT msg, WPARAM wParam, LPARAM lParam) {
        Note note;
        note.msg = msg;
        bool keep = true;
        switch (msg) {
        case WM_COMMAND:
            note.code = HIWORD(wParam);
            note.id = LOWORD(wParam);
            note.from = reinterpret_cast<HWND>(lParam);
            // Read at once, because the selection may have changed by the time a test looks at the
            // note.
            note.comboSel = static_cast<int>(SendMessage(note.from, CB_GETCURSEL, 0, 0));
            break;
        case WM_NOTIFY: {
            auto hdr = reinterpret_cast<const NMHDR*>(lParam);
            note.code = hdr->code;
            note.id = static_cast<int>(hdr->idFrom);
            note.from = hdr->hwndFrom;
            if (note.code == NM_CUSTOMDRAW) {
                // Custom-draw notices come with painting and would swamp the notes, so they are
                // not kept; they still go to answer.
                keep = false;
            } else if (note.code <= HDN_FIRST && note.code > HDN_FIRST - 100) {
                // Header codes count downwards from HDN_FIRST, hence the range test that runs
                // below it.
                auto nm = reinterpret_cast<const NMHEADER*>(lParam);
                note.headerItem = nm->iItem;
                // cxy has meaning just when the mask names it; otherwise headerWidth stays -1.
                if (nm->pitem && (nm->pitem->mask & HDI_WIDTH)) note.headerWidth = nm->pitem->cxy;
            } else if (note.code == LVN_KEYDOWN) {
                note.key = reinterpret_cast<const NMLVKEYDOWN*>(lParam)->wVKey;
            } else if (note.code == NM_CLICK || note.code == NM_DBLCLK ||
                       (note.code <= LVN_FIRST && note.code > LVN_FIRST - 100 && note.code != LVN_GETDISPINFO)) {
                // The structure is copied because the sender's pointer is good only during the
                // call.
                note.lv = *reinterpret_cast<const NMLISTVIEW*>(lParam);
            }
            break;
        }
        case WM_DRAWITEM:
            note.draw = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            note.code = note.draw.itemAction;
            note.id = static_cast<int>(wParam);
            note.from = note.draw.hwndItem;
            break;
        case WM_MEASUREITEM:
            note.measure = *reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam);
            note.id = static_cast<int>(wParam);
            break;
        default:
            keep = false;
            break;
        }
        // Recorded before answer runs, so a note shows what the control sent, not what the test
        // changed in it.
        if (keep) notes.push_back(note);
        LRESULT result = 0;
        // A hook that returns false may still have altered the sender's structure; the result then
        // comes from DefWindowProc.
        if (answer && answer(msg, wParam, lParam, &result)) return result;
        return DefWindowProc(self, msg, wParam, lParam);
    }

    testwin::Handler handler_;
};

// Runs everything the calling thread's queue holds, paints included.
inline void Pump() {
    MSG msg;
    // The limit ends the loop even if a window keeps posting messages to itself. Painting comes
    // last, so it shows the state after the input was handled.
    for (int i = 0; i < 10000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    oslayer::window::PaintPending();
}

inline std::wstring WindowText(HWND hwnd) {
    wchar_t buffer[512] = {};
    GetWindowText(hwnd, buffer, 512);
    return buffer;
}

inline std::pair<DWORD, DWORD> EditSelection(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

// A tap at a point of a window's client area, through the stylus road.
inline void TapAt(HWND hwnd, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    oslayer::window::input::Tap(pt.x, pt.y);
    Pump();
}

// The colour on the screen at a point of a window's client area, once
// everything pending is painted.
inline COLORREF ScreenPixel(HWND hwnd, int x, int y) {
    // Pumps first so the pixel is up to date, then reads from the screen's own device context,
    // which is why the point is converted to screen coordinates.
    Pump();
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    HDC screen = GetDC(nullptr);
    COLORREF c = GetPixel(screen, pt.x, pt.y);
    ReleaseDC(nullptr, screen);
    return c;
}

}  // namespace osctl2
