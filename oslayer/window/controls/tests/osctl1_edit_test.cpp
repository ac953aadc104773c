// Conformance: the edit control as a CE program types into it, reads it and
// hears from it.
#include "osctl1_support.h"

using namespace osctl1;

namespace {

// Types into edit controls, sends them edit messages and checks the text, the selection, the
// scroll position, the pixels and the notifications at the parent. Each test makes its edits
// through the fixture; Type and Key supply the input, TextOf and Selection read the result, and
// the parent's record shows what was reported. Positions are character indexes, with a line break
// counting as two, and an equal pair from Selection means a bare caret. Several tests install
// parent.answer, whose code runs inside the edit's notification and may change or destroy the
// edit.
constexpr int kEditId = 204;

class EditTest : public ::testing::Test {
protected:
    // Defaults to an empty single-line edit that scrolls sideways. All edits made here share
    // kEditId, so a test with several tells them apart by window handle.
    HWND Make(DWORD style = ES_AUTOHSCROLL, LPCWSTR text = L"", RECT rc = RECT{10, 10, 200, 34}) {
        return parent.Child(WC_EDIT, text, style, kEditId, rc);
    }
    ParentWindow parent;
};

TEST_F(EditTest, TypingBackspaceAndDeleteEditAtTheCaret) {
    HWND edit = Make();
    ASSERT_NE(edit, nullptr);
    wchar_t cls[32] = {};
    GetClassName(edit, cls, 32);
    EXPECT_STREQ(cls, L"Edit");  // views compare class names

    Type(edit, L"abcd");
    EXPECT_EQ(TextOf(edit), L"abcd");
    EXPECT_EQ(Selection(edit), std::make_pair(4u, 4u));
    Type(edit, L"\b");
    EXPECT_EQ(TextOf(edit), L"abc");

    // Home and Right put the caret at 1, so X makes "aXbc" and leaves the caret at 2, where Delete
    // removes the b.
    Key(edit, VK_HOME);
    Key(edit, VK_RIGHT);
    Type(edit, L"X");
    EXPECT_EQ(TextOf(edit), L"aXbc");
    Key(edit, VK_DELETE);
    EXPECT_EQ(TextOf(edit), L"aXc");
    Key(edit, VK_END);
    Type(edit, L"\b\b\b\b\b");  // more than there is
    EXPECT_EQ(TextOf(edit), L"");
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 0);
    // The modified flag records that editing took place, not that the text differs: the text is
    // empty again and the flag is still set.
    EXPECT_TRUE(SendMessage(edit, EM_GETMODIFY, 0, 0));
}

TEST_F(EditTest, EveryTypedChangeSendsUpdateThenChangeToTheParent) {
    HWND edit = Make();
    Type(edit, L"ab");
    // One pair for each typed character, in this order; "ab" gives four notifications.
    std::vector<UINT> expected{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE};
    EXPECT_EQ(parent.Codes(WM_COMMAND), expected);
    for (const Note& n : parent.Of(WM_COMMAND)) {
        EXPECT_EQ(n.id, kEditId);
        EXPECT_EQ(n.from, edit);
    }

    parent.Clear();
    // Left drops the selection and leaves the caret at 0, so the backspace has nothing to delete
    // and must not report a change.
    SendMessage(edit, EM_SETSEL, 0, 1);
    Key(edit, VK_LEFT);
    Type(edit, L"\b");  // nothing before the caret
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_CHANGE), 0);

    // A single-line edit reports text set by the program, a multi-line one
    // does not.
    SetWindowText(edit, L"set");
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_CHANGE), 1);
    // Text set by the program clears the modified flag even though the change was reported.
    EXPECT_FALSE(SendMessage(edit, EM_GETMODIFY, 0, 0));
    HWND multi = parent.Child(WC_EDIT, L"", ES_MULTILINE, 205, RECT{10, 50, 200, 150});
    parent.Clear();
    SetWindowText(multi, L"set");
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_CHANGE), 0);
    Type(multi, L"x");
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_CHANGE), 1);
}

TEST_F(EditTest, ChangeHandlerThatCutsTheTextKeepsTheFirstSix) {
    // The views keep a password to six digits by cutting it back from their
    // EN_CHANGE handler and putting the caret at the end.
    HWND edit = Make(ES_PASSWORD | ES_NUMBER | ES_AUTOHSCROLL);
    // SetWindowText on a single-line edit sends EN_CHANGE again, so this handler is entered a
    // second time from within itself. The size test ends that: the inner call sees 6 characters
    // and cuts nothing.
    parent.answer = [&](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
        if (msg != WM_COMMAND || HIWORD(wParam) != EN_CHANGE) return false;
        HWND from = reinterpret_cast<HWND>(lParam);
        std::wstring text = TextOf(from);
        if (text.size() > 6) {
            text.pop_back();
            SetWindowText(from, text.c_str());
            // Without this the next digit could land elsewhere and the cut would drop the wrong
            // one. With the caret at 6, typing 8 gives "1234568" and then "123456"; at 0 it would
            // give "8123456" and then "812345".
            SendMessage(from, EM_SETSEL, text.size(), text.size());
        }
        return true;
    };
    Type(edit, L"1234567");
    EXPECT_EQ(TextOf(edit), L"123456");
    EXPECT_EQ(Selection(edit), std::make_pair(6u, 6u));
    Type(edit, L"8");
    EXPECT_EQ(TextOf(edit), L"123456");
}

TEST_F(EditTest, PasswordEditMasksWhatItShowsButNotItsText) {
    HWND edit = Make(ES_PASSWORD | ES_AUTOHSCROLL, L"", RECT{10, 10, 130, 30});
    HWND plain = Make(ES_AUTOHSCROLL, L"", RECT{10, 40, 130, 60});
    EXPECT_EQ(SendMessage(edit, EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(SendMessage(plain, EM_GETPASSWORDCHAR, 0, 0), 0);
    Type(edit, L"12345");
    SetWindowText(plain, L"*****");
    EXPECT_EQ(TextOf(edit), L"12345");

    // Unfocused, both show the same picture: five asterisks.
    SetFocus(parent.hwnd);
    // Both edits are 120 by 20, so the loops compare every pixel at the same place in each.
    int differing = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 120; ++x) differing += ScreenPixel(edit, x, y) != ScreenPixel(plain, x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
    // Two blank edits would match as well, so this makes sure that something was drawn. The
    // reference pixel lies near the right end, away from the five asterisks.
    bool inked = false;
    COLORREF background = ScreenPixel(plain, 118, 1);
    for (int y = 0; y < 20 && !inked; ++y) {
        for (int x = 0; x < 60 && !inked; ++x) inked = ScreenPixel(plain, x, y) != background;
    }
    EXPECT_TRUE(inked);

    SendMessage(edit, EM_SETPASSWORDCHAR, 0, 0);
    // The style bit follows the password character: setting 0 removes ES_PASSWORD, and setting a
    // character on a plain edit adds it.
    EXPECT_EQ(GetWindowLong(edit, GWL_STYLE) & ES_PASSWORD, 0);
    SendMessage(plain, EM_SETPASSWORDCHAR, L'#', 0);
    EXPECT_NE(GetWindowLong(plain, GWL_STYLE) & ES_PASSWORD, 0);
    EXPECT_EQ(SendMessage(plain, EM_GETPASSWORDCHAR, 0, 0), L'#');
}

TEST_F(EditTest, StyleFiltersOnTypedCharacters) {
    struct Case {
        DWORD style;
        std::wstring typed;
        std::wstring expected;
    };
    const Case cases[] = {
        {ES_NUMBER, L"1a2-3 ", L"123"},
        {ES_UPPERCASE, L"abC1", L"ABC1"},
        {ES_LOWERCASE, L"AbC1", L"abc1"},
        {ES_READONLY, L"abc", L""},
        {0, L"a\rb\tc\x03", L"abc"},  // a single line takes no breaks, tabs or control keys
    };
    int id = 300;
    for (const Case& c : cases) {
        HWND edit = parent.Child(WC_EDIT, L"", c.style | ES_AUTOHSCROLL, ++id);
        Type(edit, c.typed);
        EXPECT_EQ(TextOf(edit), c.expected) << "style " << std::hex << c.style;
        DestroyWindow(edit);
    }
    // Only typing is filtered: the program may set anything.
    HWND number = Make(ES_NUMBER);
    SetWindowText(number, L"abc");
    EXPECT_EQ(TextOf(number), L"abc");
    HWND readOnly = Make(ES_READONLY, L"fixed");
    Type(readOnly, L"\b");
    Key(readOnly, VK_DELETE);
    EXPECT_EQ(TextOf(readOnly), L"fixed");
    SendMessage(readOnly, EM_SETREADONLY, FALSE, 0);
    Type(readOnly, L"!");
    // The caret of an edit created with text starts at 0, and the refused Backspace and Delete did
    // not move it, so the typed character goes in front.
    EXPECT_EQ(TextOf(readOnly), L"!fixed");
}

TEST_F(EditTest, SelectionIsReplacedByTypingAndByReplaceSel) {
    HWND edit = Make(ES_AUTOHSCROLL, L"hello world");
    SendMessage(edit, EM_SETSEL, 0, 5);
    EXPECT_EQ(Selection(edit), std::make_pair(0u, 5u));
    // The return value packs the start in the low word and the end in the high word.
    EXPECT_EQ(SendMessage(edit, EM_GETSEL, 0, 0), MAKELRESULT(0, 5));
    SendMessage(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"HELLO"));
    EXPECT_EQ(TextOf(edit), L"HELLO world");
    EXPECT_EQ(Selection(edit), std::make_pair(5u, 5u));

    SendMessage(edit, EM_SETSEL, 6, -1);  // to the end
    Type(edit, L"X");
    EXPECT_EQ(TextOf(edit), L"HELLO X");

    // A start of -1 only drops the selection; a reversed one is allowed.
    SendMessage(edit, EM_SETSEL, 5, 2);
    // The ends are reported in ascending order whichever way they were given. Characters 2 to 5 of
    // "HELLO X" are "LLO", so the backspace leaves "HE X".
    EXPECT_EQ(Selection(edit), std::make_pair(2u, 5u));
    Type(edit, L"\b");
    EXPECT_EQ(TextOf(edit), L"HE X");
    SendMessage(edit, EM_SETSEL, 0, -1);
    SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    auto sel = Selection(edit);
    EXPECT_EQ(sel.first, sel.second);

    // Shift extends from the anchor.
    SendMessage(edit, EM_SETSEL, 0, 0);
    // Shift goes in as keyboard input because a WM_KEYDOWN message carries no modifier state. It
    // has to be released again below, or later keys would also extend the selection.
    keybd_event(VK_SHIFT, 0, 0, 0);
    Pump();
    Key(edit, VK_RIGHT);
    Key(edit, VK_RIGHT);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    Pump();
    EXPECT_EQ(Selection(edit), std::make_pair(0u, 2u));
    // Two steps right from 0 selected "HE"; clearing it leaves the space and the X.
    SendMessage(edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(TextOf(edit), L" X");
}

TEST_F(EditTest, LimitCutsTypingAndReplaceSelAndSendsMaxText) {
    HWND edit = Make();
    SendMessage(edit, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 3);
    Type(edit, L"abcd");
    EXPECT_EQ(TextOf(edit), L"abc");
    // Three characters fit and each sends EN_CHANGE; the fourth is refused and sends EN_MAXTEXT
    // instead.
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_MAXTEXT), 1);
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_CHANGE), 3);

    // Replacing a selection makes room.
    SendMessage(edit, EM_SETSEL, 1, 3);
    SendMessage(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(L"XYZ"));
    EXPECT_EQ(TextOf(edit), L"aXY");
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_MAXTEXT), 2);

    // The limit holds typing only: the program may set more.
    SetWindowText(edit, L"longer text");
    EXPECT_EQ(TextOf(edit), L"longer text");
    SendMessage(edit, EM_SETLIMITTEXT, 0, 0);
    // A limit of 0 asks for the largest one; the test requires only that it is large, not an exact
    // figure.
    EXPECT_GT(SendMessage(edit, EM_GETLIMITTEXT, 0, 0), 30000);
}

TEST_F(EditTest, WithoutAutoScrollTypingStopsAtTheRightEdge) {
    HWND edit = Make(0, L"", RECT{10, 10, 50, 30});
    // Forty wide letters cannot fit in 40 pixels. The exact count depends on the font, so the
    // checks ask only for some but not all of them.
    Type(edit, std::wstring(40, L'W'));
    std::wstring text = TextOf(edit);
    EXPECT_GT(text.size(), 0u);
    EXPECT_LT(text.size(), 40u);
    EXPECT_GE(parent.Count(WM_COMMAND, EN_MAXTEXT), 1);

    HWND scrolling = Make(ES_AUTOHSCROLL, L"", RECT{10, 40, 50, 60});
    Type(scrolling, std::wstring(40, L'W'));
    EXPECT_EQ(TextOf(scrolling).size(), 40u);
    // For a single-line edit this message returns the index of the first visible character, so a
    // value above 0 means it scrolled sideways.
    EXPECT_GT(SendMessage(scrolling, EM_GETFIRSTVISIBLELINE, 0, 0), 0);  // scrolled to the caret
}

TEST_F(EditTest, MultiLineLinesAndBreaks) {
    HWND edit = parent.Child(WC_EDIT, L"one\r\ntwo\r\nthree", ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 206,
                             RECT{10, 10, 230, 200});
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 1, 0), 5);
    EXPECT_EQ(SendMessage(edit, EM_LINEINDEX, 3, 0), -1);
    EXPECT_EQ(SendMessage(edit, EM_LINELENGTH, 5, 0), 3);
    EXPECT_EQ(SendMessage(edit, EM_LINEFROMCHAR, 11, 0), 2);
    wchar_t line[16] = {};
    const WORD room = 15;  // EM_GETLINE reads the buffer's size from its first word
    memcpy(line, &room, sizeof room);
    LRESULT n = SendMessage(edit, EM_GETLINE, 2, reinterpret_cast<LPARAM>(line));
    // EM_GETLINE does not terminate the text, so the string is built from the returned length.
    EXPECT_EQ(std::wstring(line, static_cast<size_t>(n)), L"three");

    // Enter breaks the line; backspace after it joins the lines again.
    SendMessage(edit, EM_SETSEL, 3, 3);
    // One Enter inserts both characters of the break and one backspace removes both, so the line
    // count goes from 3 to 4 and the text returns to what it was.
    Type(edit, L"\r");
    EXPECT_EQ(TextOf(edit), L"one\r\n\r\ntwo\r\nthree");
    EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 4);
    Type(edit, L"\b");
    EXPECT_EQ(TextOf(edit), L"one\r\ntwo\r\nthree");
    // The caret never stops inside a line break.
    SendMessage(edit, EM_SETSEL, 4, 4);
    // Index 4 lies between the two characters of the first break, so the caret goes back to 3.
    // From there Right crosses the whole break to 5, the start of "two".
    EXPECT_EQ(Selection(edit), std::make_pair(3u, 3u));
    Key(edit, VK_RIGHT);
    EXPECT_EQ(Selection(edit), std::make_pair(5u, 5u));
    Key(edit, VK_DOWN);
    EXPECT_EQ(SendMessage(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 2);

    // Enter wants all keys only with ES_WANTRETURN.
    MSG enter{edit, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(SendMessage(edit, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS);
    HWND noReturn = parent.Child(WC_EDIT, L"", ES_MULTILINE, 207, RECT{10, 210, 230, 300});
    EXPECT_FALSE(SendMessage(noReturn, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS);
    HWND single = Make();
    EXPECT_EQ(SendMessage(single, WM_GETDLGCODE, 0, 0),
              static_cast<LRESULT>(DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS));
}

TEST_F(EditTest, MultiLineWrapsScrollsAndAppendsAtTheEnd) {
    // A narrow log box: long lines wrap, appended lines scroll into view.
    HWND log = parent.Child(WC_EDIT, L"", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL, 1002,
                            RECT{0, 0, 120, 60});
    std::wstring longLine(60, L'x');
    SetWindowText(log, longLine.c_str());
    // The text holds no break, so more than one line can come only from wrapping.
    EXPECT_GT(SendMessage(log, EM_GETLINECOUNT, 0, 0), 1);
    SetWindowText(log, L"");

    for (int i = 0; i < 20; ++i) {
        std::wstring line = L"(12:00:0" + std::to_wstring(i % 10) + L")line\r\n";
        int end = static_cast<int>(SendMessage(log, WM_GETTEXTLENGTH, 0, 0));
        // An empty selection at the text length is the append position; the replacement is then
        // inserted without removing anything. It works although the edit is read-only, as that
        // style holds back the user, not the program.
        SendMessage(log, EM_SETSEL, end, end);
        SendMessage(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
        SendMessage(log, EM_SCROLLCARET, 0, 0);
    }
    // Twenty lines that each end in a break leave an empty line after the last: 21 lines, numbered
    // 0 to 20, which is also why the scroll range ends at 20.
    EXPECT_EQ(SendMessage(log, EM_GETLINECOUNT, 0, 0), 21);
    LRESULT first = SendMessage(log, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 10);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(log, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 20);
    EXPECT_EQ(si.nPos, first);

    EXPECT_TRUE(SendMessage(log, EM_LINESCROLL, 0, -100));
    EXPECT_EQ(SendMessage(log, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SendMessage(log, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(SendMessage(log, EM_GETFIRSTVISIBLELINE, 0, 0), 1);
    // Read-only: the program appends, the user cannot.
    Type(log, L"typed");
    EXPECT_EQ(TextOf(log).find(L"typed"), std::wstring::npos);
}

TEST_F(EditTest, FocusAndTheStylusPlaceTheCaret) {
    HWND edit = Make(ES_AUTOHSCROLL, L"abcdef");
    SetFocus(edit);
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_SETFOCUS), 1);
    SetFocus(parent.hwnd);
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_KILLFOCUS), 1);

    SendMessage(edit, WM_LBUTTONDOWN, MK_LBUTTON, At(150, 10));
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(GetCapture(), edit);
    SendMessage(edit, WM_LBUTTONUP, 0, At(150, 10));
    EXPECT_EQ(GetCapture(), nullptr);
    // The press lies to the right of the six characters, so the caret goes to the end of the text.
    EXPECT_EQ(Selection(edit), std::make_pair(6u, 6u));

    // Press at the left, drag to the right: a selection.
    SendMessage(edit, WM_LBUTTONDOWN, MK_LBUTTON, At(0, 10));
    EXPECT_EQ(Selection(edit), std::make_pair(0u, 0u));
    // The press fixed the anchor at 0 and the move extends the selection from there to 6. The
    // capture taken by the press is what keeps such moves coming when the stylus leaves the edit.
    SendMessage(edit, WM_MOUSEMOVE, MK_LBUTTON, At(150, 10));
    SendMessage(edit, WM_LBUTTONUP, 0, At(150, 10));
    EXPECT_EQ(Selection(edit), std::make_pair(0u, 6u));

    LRESULT pos = SendMessage(edit, EM_POSFROMCHAR, 3, 0);
    ASSERT_NE(pos, -1);
    // Round trip: the position of character 3, moved 1 right and 2 down to fall inside the glyph,
    // has to lead back to index 3 in the low word.
    LRESULT hit = SendMessage(edit, EM_CHARFROMPOS, 0, MAKELPARAM(LOWORD(pos) + 1, HIWORD(pos) + 2));
    EXPECT_EQ(LOWORD(hit), 3);
}

TEST_F(EditTest, BackgroundComesFromTheParentsControlColour) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    parent.answer = [&](UINT msg, WPARAM, LPARAM, LRESULT* result) {
        if (msg == WM_CTLCOLOREDIT) *result = reinterpret_cast<LRESULT>(red);
        // A read-only edit asks for its colour with WM_CTLCOLORSTATIC, a writable one with
        // WM_CTLCOLOREDIT, so the two brushes tell which message was sent.
        if (msg == WM_CTLCOLORSTATIC) *result = reinterpret_cast<LRESULT>(blue);
        return msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORSTATIC;
    };
    HWND edit = Make(ES_AUTOHSCROLL, L"", RECT{10, 10, 100, 30});
    HWND readOnly = Make(ES_READONLY, L"", RECT{10, 40, 100, 60});
    EXPECT_EQ(ScreenPixel(edit, 80, 10), RGB(255, 0, 0));
    EXPECT_EQ(ScreenPixel(readOnly, 80, 10), RGB(0, 0, 255));
    bool editAsked = false;
    for (const Note& n : parent.Of(WM_CTLCOLOREDIT)) editAsked |= n.from == edit;
    EXPECT_TRUE(editAsked);
    // The edits go first, because parent.answer hands out these brushes for as long as an edit may
    // paint.
    DestroyWindow(edit);
    DestroyWindow(readOnly);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST_F(EditTest, ParentMayDestroyTheEditFromItsNotification) {
    HWND edit = Make();
    parent.answer = [&](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
        // EN_UPDATE is the first of the pair, so the window is gone while the edit is still
        // handling the character. It has to stop there: the missing EN_CHANGE is checked below.
        if (msg == WM_COMMAND && HIWORD(wParam) == EN_UPDATE) DestroyWindow(reinterpret_cast<HWND>(lParam));
        return false;
    };
    Type(edit, L"a");
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(parent.Count(WM_COMMAND, EN_CHANGE), 0);
}

}  // namespace
