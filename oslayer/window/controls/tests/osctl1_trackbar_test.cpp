// Conformance: the trackbar dragged with the stylus, paged, moved with keys,
// and the notifications its parent gets.
#include "osctl1_support.h"

using namespace osctl1;

namespace {

// Checks how a trackbar turns presses, drags, held presses and keys into positions, and which
// scroll codes its parent receives on the way. Positions on the bar are found by asking the
// control through ThumbAt, so no test assumes its geometry. One test puts SliderProc in front of
// the control's own procedure, sharing two globals with it, and has it post this message to the
// parent with the control id and the position. That post and the paging repeat arrive only when
// Pump runs; the rest is sent directly.
constexpr UINT kSliderPosition = WM_USER + 501;

class TrackbarTest : public ::testing::Test {
protected:
    HWND Make(DWORD style = TBS_HORZ | TBS_AUTOTICKS, int id = 1362, RECT rc = RECT{10, 10, 210, 40}) {
        return parent.Child(TRACKBAR_CLASS, L"", style, id, rc);
    }
    ParentWindow parent;
};

// Moves the bar to the position, reads the thumb's rectangle and puts the old position back. This
// leaves no trace because TBM_SETPOS reports nothing to the parent. Positions are limited to the
// range, so the range has to be set before asking.
RECT ThumbAt(HWND trackbar, long pos) {
    long keep = static_cast<long>(SendMessage(trackbar, TBM_GETPOS, 0, 0));
    SendMessage(trackbar, TBM_SETPOS, FALSE, pos);
    RECT rc{};
    SendMessage(trackbar, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&rc));
    SendMessage(trackbar, TBM_SETPOS, FALSE, keep);
    return rc;
}

POINT CentreOf(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

// Matches Codes on the same notes entry by entry, so codes and positions can be compared side by
// side.
std::vector<WORD> Positions(const std::vector<Note>& notes) {
    std::vector<WORD> out;
    for (const Note& n : notes) out.push_back(n.position);
    return out;
}

TEST_F(TrackbarTest, DragEndsAtTheReleasedPositionWithTrackPositionAndEnd) {
    HWND tb = Make();
    SendMessage(tb, TBM_SETRANGE, FALSE, MAKELONG(1, 5));
    SendMessage(tb, TBM_SETPOS, TRUE, 3);
    POINT from = CentreOf(ThumbAt(tb, 3));
    POINT to = CentreOf(ThumbAt(tb, 4));
    ASSERT_GT(to.x, from.x);

    SendMessage(tb, WM_LBUTTONDOWN, MK_LBUTTON, At(from.x, from.y));
    EXPECT_EQ(GetCapture(), tb);
    EXPECT_EQ(GetFocus(), tb);
    EXPECT_TRUE(parent.Of(WM_HSCROLL).empty());  // a press on the thumb moves nothing
    SendMessage(tb, WM_MOUSEMOVE, MK_LBUTTON, At(from.x + 1, from.y));  // within the same step
    SendMessage(tb, WM_MOUSEMOVE, MK_LBUTTON, At(500, from.y));         // past the end
    // While captured, the drag follows x alone: 40 pixels below the press still gives position 4.
    SendMessage(tb, WM_MOUSEMOVE, MK_LBUTTON, At(to.x, from.y + 40));   // off the bar sideways
    SendMessage(tb, WM_LBUTTONUP, 0, At(to.x, from.y + 40));

    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 4);
    EXPECT_EQ(GetCapture(), nullptr);
    // The one-pixel move adds no entry. The move to x = 500 tracks to 5, the next to 4, and the
    // release then reports 4 as final and closes with TB_ENDTRACK, which carries position 0.
    std::vector<UINT> codes{TB_THUMBTRACK, TB_THUMBTRACK, TB_THUMBPOSITION, TB_ENDTRACK};
    EXPECT_EQ(parent.Codes(WM_HSCROLL), codes);
    std::vector<WORD> positions{5, 4, 4, 0};
    EXPECT_EQ(Positions(parent.Of(WM_HSCROLL)), positions);
    for (const Note& n : parent.Of(WM_HSCROLL)) EXPECT_EQ(n.from, tb);
}

// What the views' slider wrapper does: it takes the capture itself, gives it
// back before the trackbar sees the release, reads the position and posts it
// to the view when it changed.
WNDPROC g_trackbarProc = nullptr;
// The position last posted to the parent. It has to match the bar's starting position, or a
// release without a move would post.
long g_committed = 3;

// Each message is passed on to the trackbar's own procedure at the end, so the wrapper only adds
// steps before it.
LRESULT SliderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN) {
        SetCapture(hwnd);
        SetFocus(hwnd);
    } else if (msg == WM_LBUTTONUP) {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // A release outside the client area commits nothing here and is just passed on.
        if (PtInRect(&rc, pt)) {
            // The trackbar loses the capture before it sees the button go up, so the dragged
            // position has to be in place already for the next line to read it.
            ReleaseCapture();
            long pos = static_cast<long>(SendMessage(hwnd, TBM_GETPOS, 0, 0));
            if (pos != g_committed) {
                g_committed = pos;
                // Posted, so the parent sees it only once the queue is pumped, after the release
                // has been fully handled.
                PostMessage(GetParent(hwnd), kSliderPosition, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), pos);
            }
        }
    }
    return CallWindowProc(g_trackbarProc, hwnd, msg, wParam, lParam);
}

TEST_F(TrackbarTest, SubclassThatReleasesTheCaptureFirstReadsTheDraggedPosition) {
    HWND tb = Make(TBS_HORZ | TBS_AUTOTICKS, 1366);
    SendMessage(tb, TBM_SETRANGE, FALSE, MAKELONG(1, 5));
    SendMessage(tb, TBM_SETPOS, TRUE, 3);
    g_committed = 3;
    // The reply is the previous procedure, which SliderProc needs to forward messages.
    g_trackbarProc = reinterpret_cast<WNDPROC>(SetWindowLong(tb, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SliderProc)));
    std::vector<std::pair<WPARAM, LPARAM>> posted;
    parent.answer = [&](UINT msg, WPARAM wParam, LPARAM lParam, LRESULT*) {
        // Records the post and then returns false for every message, so the parent's default
        // handling is unchanged.
        if (msg == kSliderPosition) posted.emplace_back(wParam, lParam);
        return false;
    };
    POINT from = CentreOf(ThumbAt(tb, 3));
    POINT to = CentreOf(ThumbAt(tb, 4));

    SendMessage(tb, WM_LBUTTONDOWN, MK_LBUTTON, At(from.x, from.y));
    SendMessage(tb, WM_MOUSEMOVE, MK_LBUTTON, At(to.x, to.y));
    SendMessage(tb, WM_LBUTTONUP, 0, At(to.x, to.y));
    Pump();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, 1366u);
    EXPECT_EQ(posted[0].second, 4);
    // Giving up the capture early and then passing on the release must still end the drag just
    // once.
    EXPECT_EQ(parent.Count(WM_HSCROLL, TB_ENDTRACK), 1);
    EXPECT_EQ(GetCapture(), nullptr);

    // Pressing and releasing without moving commits nothing new.
    SendMessage(tb, WM_LBUTTONDOWN, MK_LBUTTON, At(to.x, to.y));
    SendMessage(tb, WM_LBUTTONUP, 0, At(to.x, to.y));
    Pump();
    EXPECT_EQ(posted.size(), 1u);
    // Puts the control's own procedure back, so the rest of the window's life no longer goes
    // through SliderProc and its globals.
    SetWindowLong(tb, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_trackbarProc));
}

TEST_F(TrackbarTest, PressBesideTheThumbPagesTowardThePointerWhileHeld) {
    // Time moves only through Advance while this exists, which makes the number of repeats exact.
    testwin::ManualClock clock;
    HWND tb = Make();
    SendMessage(tb, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
    // The default page is a fifth of the range: 100 / 5 = 20.
    EXPECT_EQ(SendMessage(tb, TBM_GETPAGESIZE, 0, 0), 20);
    POINT target = CentreOf(ThumbAt(tb, 90));

    SendMessage(tb, WM_LBUTTONDOWN, MK_LBUTTON, At(target.x, target.y));
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 20);
    EXPECT_EQ(parent.Codes(WM_HSCROLL), std::vector<UINT>{TB_PAGEDOWN});
    // Ten waits are more than needed. The press gave 20, and the repeats give 40, 60, 80 and 100,
    // five pages in all. At 80 the thumb is still short of the pointer at 90; at 100 it has passed
    // it and stops without paging back.
    for (int i = 0; i < 10; ++i) {
        oslayer::clock::Advance(400);
        Pump();
    }
    // Whole pages toward the pointer, until the thumb has reached it.
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 100);
    EXPECT_EQ(parent.Count(WM_HSCROLL, TB_PAGEDOWN), 5);
    EXPECT_EQ(parent.Count(WM_HSCROLL, TB_PAGEUP), 0);
    SendMessage(tb, WM_LBUTTONUP, 0, At(target.x, target.y));
    EXPECT_EQ(parent.Codes(WM_HSCROLL).back(), static_cast<UINT>(TB_ENDTRACK));
    EXPECT_EQ(parent.Count(WM_HSCROLL, TB_THUMBPOSITION), 0);
    size_t notes = parent.Of(WM_HSCROLL).size();
    oslayer::clock::Advance(1000);
    Pump();
    EXPECT_EQ(parent.Of(WM_HSCROLL).size(), notes);  // the repeat stopped with the release
}

TEST_F(TrackbarTest, KeysMoveByLinesPagesAndToTheEnds) {
    HWND tb = Make();
    SendMessage(tb, TBM_SETRANGE, FALSE, MAKELONG(0, 50));
    SendMessage(tb, TBM_SETPOS, FALSE, 10);
    // Each case starts from the position the one before it left, beginning at 10, so the order of
    // the table matters. A page is 50 / 5 = 10, which takes 11 to 21 and back.
    struct Case {
        UINT key;
        UINT code;
        long pos;
    };
    const Case cases[] = {
        {VK_RIGHT, TB_LINEDOWN, 11}, {VK_DOWN, TB_LINEDOWN, 12}, {VK_LEFT, TB_LINEUP, 11},
        {VK_NEXT, TB_PAGEDOWN, 21},  {VK_PRIOR, TB_PAGEUP, 11},  {VK_END, TB_BOTTOM, 50},
        {VK_RIGHT, TB_LINEDOWN, 50}, {VK_HOME, TB_TOP, 0},       {VK_UP, TB_LINEUP, 0},
    };
    for (const Case& c : cases) {
        parent.Clear();
        Key(tb, c.key);
        // The code comes with the press and TB_ENDTRACK closes it. Both are sent even when the bar
        // is already at its end, as with VK_RIGHT at 50.
        std::vector<UINT> expected{c.code, TB_ENDTRACK};
        EXPECT_EQ(parent.Codes(WM_HSCROLL), expected) << c.key;
        EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), c.pos) << c.key;
    }
    // Tells a dialog to leave the arrow keys to the bar instead of using them to move the focus.
    EXPECT_EQ(SendMessage(tb, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTARROWS));

    HWND vertical = Make(TBS_VERT, 1363, RECT{10, 60, 40, 260});
    parent.Clear();
    Key(vertical, VK_DOWN);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(parent.Codes(WM_VSCROLL), (std::vector<UINT>{TB_LINEDOWN, TB_ENDTRACK}));
    EXPECT_TRUE(parent.Of(WM_HSCROLL).empty());
    // A vertical bar runs from its minimum at the top.
    EXPECT_LT(ThumbAt(vertical, 0).top, ThumbAt(vertical, 100).top);
}

TEST_F(TrackbarTest, RangePositionPageAndTicks) {
    HWND tb = Make(TBS_HORZ | TBS_AUTOTICKS);
    EXPECT_EQ(SendMessage(tb, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessage(tb, TBM_GETRANGEMAX, 0, 0), 100);
    // 250 is cut to the default maximum of 100. The new range of 1 to 5 then pulls that to 5, and
    // -3 is raised to 1.
    SendMessage(tb, TBM_SETPOS, TRUE, 250);
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 100);
    SendMessage(tb, TBM_SETRANGE, TRUE, MAKELONG(1, 5));
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 5);  // kept inside the new range
    SendMessage(tb, TBM_SETPOS, TRUE, -3);
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 1);
    EXPECT_TRUE(parent.Of(WM_HSCROLL).empty());  // the program's moves are not reported
    // A fifth of the span of 4 would be 0, but the page is never less than 1, or paging could not
    // move the bar.
    EXPECT_EQ(SendMessage(tb, TBM_GETPAGESIZE, 0, 0), 1);
    EXPECT_EQ(SendMessage(tb, TBM_SETPAGESIZE, 0, 2), 1);
    SendMessage(tb, TBM_SETRANGEMAX, TRUE, 9);
    EXPECT_EQ(SendMessage(tb, TBM_GETPAGESIZE, 0, 0), 2);  // set by the program, kept
    EXPECT_EQ(SendMessage(tb, TBM_SETLINESIZE, 0, 3), 1);
    EXPECT_EQ(SendMessage(tb, TBM_GETLINESIZE, 0, 0), 3);

    SendMessage(tb, TBM_SETTICFREQ, 2, 0);
    EXPECT_EQ(SendMessage(tb, TBM_GETNUMTICS, 0, 0), 5);  // the ends 1 and 9, and 3, 5, 7
    // Indexes count only the ticks between the ends, so 0 is the tick at 3. An index beyond them
    // gives -1.
    EXPECT_EQ(SendMessage(tb, TBM_GETTIC, 0, 0), 3);
    EXPECT_EQ(SendMessage(tb, TBM_GETTIC, 9, 0), -1);

    HWND manual = Make(TBS_HORZ, 2, RECT{10, 50, 210, 80});
    // Without TBS_AUTOTICKS only the two ends are counted until the program adds ticks.
    EXPECT_EQ(SendMessage(manual, TBM_GETNUMTICS, 0, 0), 2);
    EXPECT_TRUE(SendMessage(manual, TBM_SETTIC, 0, 40));
    // 400 lies outside the default range of 0 to 100, so the tick is refused and the count below
    // rises only by the one at 40.
    EXPECT_FALSE(SendMessage(manual, TBM_SETTIC, 0, 400));
    EXPECT_EQ(SendMessage(manual, TBM_GETNUMTICS, 0, 0), 3);
    // The array belongs to the control, so it is read before the ticks are cleared. It leaves out
    // the two ends, which puts 40 first.
    auto ticks = reinterpret_cast<const DWORD*>(SendMessage(manual, TBM_GETPTICS, 0, 0));
    ASSERT_NE(ticks, nullptr);
    EXPECT_EQ(ticks[0], 40u);
    SendMessage(manual, TBM_CLEARTICS, TRUE, 0);
    EXPECT_EQ(SendMessage(manual, TBM_GETNUMTICS, 0, 0), 2);
}

TEST_F(TrackbarTest, DisabledTrackbarIgnoresTheStylusAndKeys) {
    HWND tb = Make();
    SendMessage(tb, TBM_SETPOS, FALSE, 50);
    EnableWindow(tb, FALSE);
    POINT centre = CentreOf(ThumbAt(tb, 50));
    // Sent messages reach a disabled window all the same, so it is the control itself that has to
    // ignore them. It must not take the capture, move or notify.
    SendMessage(tb, WM_LBUTTONDOWN, MK_LBUTTON, At(centre.x, centre.y));
    SendMessage(tb, WM_MOUSEMOVE, MK_LBUTTON, At(centre.x + 60, centre.y));
    SendMessage(tb, WM_LBUTTONUP, 0, At(centre.x + 60, centre.y));
    Key(tb, VK_RIGHT);
    EXPECT_EQ(SendMessage(tb, TBM_GETPOS, 0, 0), 50);
    EXPECT_TRUE(parent.Of(WM_HSCROLL).empty());
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
