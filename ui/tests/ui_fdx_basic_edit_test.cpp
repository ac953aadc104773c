// The owner-drawn edit: its frame by state, masked text, the first-paint
// font, and the native look of multi-line edits.
#include "ui_fdx_basic_view.h"

using namespace fdxtest;

namespace {

bool Dark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 384; }

// Colours of the top and left frame lines (rows/columns 0).
std::vector<COLORREF> FrameLine(HWND edit) {
    SIZE s = ClientSize(edit);
    std::vector<COLORREF> out;
    for (int x = 0; x < s.cx; ++x) out.push_back(Pixel(edit, x, 0));
    for (int y = 0; y < s.cy; ++y) out.push_back(Pixel(edit, 0, y));
    return out;
}

int CountOf(const std::vector<COLORREF>& v, COLORREF c) {
    int n = 0;
    for (COLORREF x : v) n += x == c ? 1 : 0;
    return n;
}

// Runs of inked columns inside the frame: one per glyph of well-spaced text.
int GlyphRuns(HWND edit) {
    SIZE s = ClientSize(edit);
    int runs = 0;
    bool inRun = false;
    for (int x = 2; x < s.cx - 2; ++x) {
        bool inked = false;
        for (int y = 2; y < s.cy - 2 && !inked; ++y) inked = Dark(Pixel(edit, x, y));
        if (inked && !inRun) ++runs;
        inRun = inked;
    }
    return runs;
}

TEST_F(FdxBasicTest, EditFrameColourFollowsTheState) {
    HWND code = view.code;
    SetFocus(view.ok);
    SIZE s = ClientSize(code);
    // Enabled without focus: black.
    EXPECT_EQ(Pixel(code, s.cx / 2, 0), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(code, s.cx - 1, s.cy / 2), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(code, s.cx - 3, s.cy / 2), RGB(255, 255, 255));

    // Focused: dashed red, no black left.
    Tap(code);
    ASSERT_EQ(GetFocus(), code);
    std::vector<COLORREF> focused = FrameLine(code);
    EXPECT_GT(CountOf(focused, RGB(250, 1, 1)), 10);
    EXPECT_EQ(CountOf(focused, RGB(0, 0, 0)), 0);

    // Back to black when the focus goes.
    Tap(view.ok);
    std::vector<COLORREF> left = FrameLine(code);
    EXPECT_EQ(CountOf(left, RGB(250, 1, 1)), 0);
    EXPECT_EQ(CountOf(left, RGB(0, 0, 0)), static_cast<int>(left.size()));

    // Disabled: light grey.
    EnableWindow(code, FALSE);
    std::vector<COLORREF> disabled = FrameLine(code);
    EXPECT_EQ(CountOf(disabled, RGB(200, 200, 200)), static_cast<int>(disabled.size()));
}

TEST_F(FdxBasicTest, MaskedEditShowsOneAsteriskPerCharacter) {
    HWND password = view.password;
    SetWindowText(password, L"a1b2c");
    EXPECT_EQ(GlyphRuns(password), 5);
    SetWindowText(password, L"abcdefgh");
    EXPECT_EQ(GlyphRuns(password), 8);

    // The same text unmasked is not a row of asterisks.
    HWND code = view.code;
    SetWindowText(code, L"*****");
    SetWindowText(password, L"MMMMM");
    SIZE s = ClientSize(code);
    int differing = 0;
    for (int y = 2; y < s.cy - 2; ++y) {
        for (int x = 2; x < s.cx / 2; ++x) differing += Pixel(code, x, y) != Pixel(password, x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(FdxBasicTest, EmptyEditShowsOnlyItsFrame) {
    HWND empty = view.empty;
    SetFocus(view.ok);
    SIZE s = ClientSize(empty);
    int frame = 0;
    int inside = 0;
    for (int y = 0; y < s.cy; ++y) {
        for (int x = 0; x < s.cx; ++x) {
            COLORREF c = Pixel(empty, x, y);
            bool edge = x == 0 || y == 0 || x == s.cx - 1 || y == s.cy - 1;
            if (edge) {
                frame += c == RGB(0, 0, 0) ? 1 : 0;
            } else {
                inside += c == RGB(255, 255, 255) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(frame, 2 * (s.cx + s.cy) - 4);
    EXPECT_EQ(inside, (s.cx - 2) * (s.cy - 2));
}

TEST_F(FdxBasicTest, RightAlignedEditDrawsItsTextAtTheRight) {
    HWND amount = view.amount;
    SIZE s = ClientSize(amount);
    bool leftInk = false;
    bool rightInk = false;
    for (int y = 2; y < s.cy - 2; ++y) {
        for (int x = 2; x < s.cx / 2; ++x) leftInk = leftInk || Dark(Pixel(amount, x, y));
        for (int x = s.cx - 20; x < s.cx - 1; ++x) rightInk = rightInk || Dark(Pixel(amount, x, y));
    }
    EXPECT_FALSE(leftInk);
    EXPECT_TRUE(rightInk);
}

TEST_F(FdxBasicTest, FirstPaintWithTextGivesTheEditTheDefaultFont) {
    HDC fresh = CreateCompatibleDC(nullptr);
    HGDIOBJ defaultFont = GetCurrentObject(fresh, OBJ_FONT);
    DeleteDC(fresh);
    HGDIOBJ dialogFont = reinterpret_cast<HGDIOBJ>(SendMessage(view.m_hWnd, WM_GETFONT, 0, 0));
    ASSERT_NE(dialogFont, nullptr);
    ASSERT_NE(dialogFont, defaultFont);

    // Painted with text: the default font; painted empty: the dialog's.
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessage(view.code, WM_GETFONT, 0, 0)), defaultFont);
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessage(view.empty, WM_GETFONT, 0, 0)), dialogFont);
    SetWindowText(view.empty, L"7");
    Pump();
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessage(view.empty, WM_GETFONT, 0, 0)), defaultFont);
    // Only once: a font set later stays.
    SendMessage(view.empty, WM_SETFONT, reinterpret_cast<WPARAM>(dialogFont), TRUE);
    SetWindowText(view.empty, L"77");
    Pump();
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessage(view.empty, WM_GETFONT, 0, 0)), dialogFont);
}

TEST_F(FdxBasicTest, MultiLineEditKeepsTheNativeLook) {
    HWND note = view.note;
    SetFocus(view.ok);
    SIZE s = ClientSize(note);
    // No frame of ours around it.
    EXPECT_NE(Pixel(note, s.cx / 2, 0), RGB(0, 0, 0));
    EXPECT_NE(Pixel(note, 0, s.cy / 2), RGB(0, 0, 0));
}

}  // namespace
