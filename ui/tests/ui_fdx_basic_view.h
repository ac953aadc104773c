// A small view for the basic owner-drawn controls: a modeless dialog from a
// template table whose native controls are subclassed at WM_INITDIALOG, as
// the terminal's views do. It reflects its children's notifications and
// records the keys its controls hand it.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <oslayer/automation.h>
#include <oslayer/winlib.h>

#include <vector>

#include "test_window.h"
#include "ui_test_screen.h"
#include "CFdxButton.h"
#include "CFdxEdit.h"
#include "CFdxStatic.h"
#include "CFdxTabCtrl.h"
#include "GlobalBiz.h"

namespace fdxtest {

// Supplies the dialog and fixture that the basic control tests run on. kItems feeds kTemplate,
// which TestView hands to the dialog creation; OnInitDialog then binds the wrapper members to the
// native controls. Input sent through Press and Tap is pumped before they return, so a test can
// read keys, clicks or pixels straight afterwards. The ids run on from 1001 and tie a kItems row
// to its GetDlgItem lookup.
enum : WORD {
    IDC_TOP = 1001,
    IDC_OK,
    IDC_OFF,
    IDC_CODE,
    IDC_PASSWORD,
    IDC_AMOUNT,
    IDC_EMPTY,
    IDC_NOTE,
    IDC_TAB,
    IDC_LOW,
    IDC_PLAIN,
};

// Dialog units of the 9-point face: 1.5 pixels each way.
inline const DLGITEMTEMPLATE kItems[] = {
    {IDC_TOP, WC_STATIC, WS_VISIBLE, 0, L"欢迎使用", 0, 0, 160, 20},
    {IDC_OK, WC_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, L"确定", 10, 24, 60, 16},
    {IDC_OFF, WC_BUTTON, WS_VISIBLE | WS_DISABLED | BS_OWNERDRAW, 0, L"取消", 90, 24, 60, 16},
    {IDC_CODE, WC_EDIT, WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, L"12345", 10, 44, 140, 14},
    {IDC_PASSWORD, WC_EDIT, WS_VISIBLE | WS_TABSTOP | ES_PASSWORD, 0, L"", 10, 62, 140, 14},
    {IDC_AMOUNT, WC_EDIT, WS_VISIBLE | WS_TABSTOP | ES_RIGHT, 0, L"88", 10, 80, 140, 14},
    {IDC_EMPTY, WC_EDIT, WS_VISIBLE | WS_TABSTOP, 0, L"", 10, 98, 140, 14},
    {IDC_NOTE, WC_EDIT, WS_VISIBLE | WS_TABSTOP | ES_MULTILINE, 0, L"备注", 10, 116, 140, 20},
    {IDC_TAB, WC_TABCONTROL, WS_VISIBLE | WS_TABSTOP, 0, L"", 10, 140, 140, 16},
    {IDC_LOW, WC_STATIC, WS_VISIBLE, 0, L"中文标签", 0, 180, 160, 20},
    {IDC_PLAIN, WC_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, L"普通", 10, 160, 60, 16},
};

// The size is in dialog units: 160 by 213 at 1.5 pixels each comes to about 240 by 320 pixels. The
// item count is computed from kItems, so a new row there needs no second edit here.
inline const DLGTEMPLATE kTemplate = {
    WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 160, 213, L"", 9, L"宋体", kItems,
    static_cast<UINT>(sizeof(kItems) / sizeof(kItems[0]))};

// A key message as the view got it, with the window that had the focus at that moment; a test can
// tell from it which control handed the key on.
struct KeyNote {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    HWND focus;
};

class TestView : public CDialogImpl<TestView> {
public:
    LPCDLGTEMPLATE GetDialogTemplate() { return &kTemplate; }

    // The order matters: a click on IDC_OK is taken by OnOk before REFLECT_NOTIFICATIONS is
    // reached, so it is counted and not reflected. Other notifications fall through to the
    // reflection and go back to their control.
    BEGIN_MSG_MAP(TestView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        MESSAGE_HANDLER(WM_KEYUP, OnKey)
        COMMAND_HANDLER(IDC_OK, BN_CLICKED, OnOk)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
        // The native children exist by WM_INITDIALOG, so GetDlgItem finds them. IDC_PLAIN is left
        // out and stays a plain native button.
        top.SubclassWindow(GetDlgItem(IDC_TOP));
        ok.SubclassWindow(GetDlgItem(IDC_OK));
        off.SubclassWindow(GetDlgItem(IDC_OFF));
        code.SubclassWindow(GetDlgItem(IDC_CODE));
        password.SubclassWindow(GetDlgItem(IDC_PASSWORD));
        amount.SubclassWindow(GetDlgItem(IDC_AMOUNT));
        empty.SubclassWindow(GetDlgItem(IDC_EMPTY));
        note.SubclassWindow(GetDlgItem(IDC_NOTE));
        tab.SubclassWindow(GetDlgItem(IDC_TAB));
        low.SubclassWindow(GetDlgItem(IDC_LOW));
        // One TCITEM serves both tabs. pszText is a non-const pointer, hence the local arrays
        // instead of literals.
        TCITEM item{};
        item.mask = TCIF_TEXT;
        wchar_t first[] = L"基本";
        wchar_t second[] = L"高级";
        item.pszText = first;
        ::SendMessage(tab.m_hWnd, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        item.pszText = second;
        ::SendMessage(tab.m_hWnd, TCM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&item));
        // TRUE leaves the initial focus to the dialog manager.
        return TRUE;
    }

    LRESULT OnKey(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL&) {
        keys.push_back(KeyNote{uMsg, wParam, lParam, ::GetFocus()});
        return 0;
    }

    LRESULT OnOk(WORD, WORD, HWND, BOOL&) {
        ++clicks;
        return 0;
    }

    CFdxStatic top;
    CFdxButton ok;
    CFdxButton off;
    CFdxEdit code;
    CFdxEdit password;
    CFdxEdit amount;
    CFdxEdit empty;
    CFdxEdit note;
    CFdxTabCtrl tab;
    CFdxStatic low;
    std::vector<KeyNote> keys;
    int clicks = 0;
};

using uitest::Pixel;
using uitest::Pump;

inline SIZE ClientSize(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// The tolerance is inclusive and holds for each channel by itself: with the default 6, 240 matches
// 246 but not 247.
inline bool Near(COLORREF c, COLORREF want, int tolerance = 6) {
    auto close = [&](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    return close(GetRValue(c), GetRValue(want)) && close(GetGValue(c), GetGValue(want)) &&
           close(GetBValue(c), GetBValue(want));
}

inline bool Whiteish(COLORREF c) { return GetRValue(c) >= 240 && GetGValue(c) >= 240 && GetBValue(c) >= 240; }

class FdxBasicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A process-wide handle: it is cleared before the view exists so that no edit of an
        // earlier test is still noted in it.
        theBiz.hLastEdit = nullptr;
        ASSERT_NE(view.Create(nullptr), nullptr);
        Pump();
    }
    void TearDown() override {
        // A test may have destroyed the view itself, or Create may have failed. The window has to
        // go while the wrappers in view are still alive.
        if (view.IsWindow()) view.DestroyWindow();
        Pump();
    }

    // Input as the keypad and the stylus give it; the clock moves on between
    // taps so that two taps never make a double click.
    void Press(UINT vk) {
        oslayer::automation::PressKey(vk);
        Pump();
    }
    void Tap(HWND hwnd) {
        oslayer::clock::Advance(1000);
        // A failed assertion leaves Tap alone, without pumping; the calling test goes on.
        ASSERT_TRUE(oslayer::automation::TapWindow(hwnd));
        Pump();
    }

    // The caret blinks on the virtual clock and would invert pixels under the
    // probes; it stands still here.
    testwin::ManualClock clock;
    // Declared after clock, so the clock is in place before the view and outlives it.
    TestView view;
};

}  // namespace fdxtest
