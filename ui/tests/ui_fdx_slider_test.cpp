// The slider over a trackbar, dragged with the stylus: what the parent is
// told when the stylus is lifted, and what a disabled slider ignores.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <utility>
#include <vector>

#include <oslayer/winlib.h>

#include "CFdxBitSlider.h"
#include "ZrMessageDef.h"
#include "test_window.h"
#include "ui_test_screen.h"
#include "window/input.h"

namespace input = oslayer::window::input;

namespace {

constexpr int kVolumeId = 1362;

using uitest::Pump;

struct FdxBitSliderTest : ::testing::Test {
    void SetUp() override {
        handler = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_SLIDER_POSITION) posts.emplace_back(static_cast<int>(wParam), static_cast<int>(lParam));
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        parent = testwin::Make(&handler, nullptr, WS_POPUP | WS_VISIBLE);
        ASSERT_NE(parent, nullptr);
        MoveWindow(parent, 0, 0, 240, 320, TRUE);
        native = CreateWindowEx(0, TRACKBAR_CLASS, L"", WS_CHILD | WS_VISIBLE, 20, 100, 200, 30, parent,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(kVolumeId)), nullptr, nullptr);
        ASSERT_NE(native, nullptr);
        ASSERT_TRUE(slider.SubclassWindow(native));
        slider.SetRange(1, 5, TRUE);
        slider.SetPos(3);
        Pump();
    }
    void TearDown() override {
        if (IsWindow(parent)) DestroyWindow(parent);
    }

    int NativePos() { return static_cast<int>(SendMessage(native, TBM_GETPOS, 0, 0)); }

    POINT Screen(int x, int y) {
        POINT pt{x, y};
        ClientToScreen(native, &pt);
        return pt;
    }

    // The thumb's centre, on the screen.
    POINT Thumb() {
        RECT rc{};
        SendMessage(native, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&rc));
        return Screen((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }

    // Pixels along the bar from one position to the next.
    int Step() {
        RECT channel{};
        SendMessage(native, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        return static_cast<int>(std::lround((channel.right - 1 - channel.left) / 4.0));
    }

    // Presses the thumb, moves it `steps` positions and lets go at `up`
    // (default: where the thumb went).
    void Drag(int steps, const POINT* up = nullptr) {
        POINT from = Thumb();
        POINT to{from.x + steps * Step(), from.y};
        input::MouseDown(from.x, from.y);
        Pump();
        input::MouseMove(to.x, to.y);
        Pump();
        POINT release = up ? *up : to;
        input::MouseUp(release.x, release.y);
        Pump();
        oslayer::clock::Advance(1000);
    }

    testwin::ManualClock clock;
    testwin::Handler handler;
    std::vector<std::pair<int, int>> posts;
    HWND parent = nullptr;
    HWND native = nullptr;
    CFdxBitSlider slider;
};

TEST_F(FdxBitSliderTest, AReleaseInsideAtANewPositionIsPostedOnce) {
    EXPECT_EQ(NativePos(), 3);
    Drag(1);
    EXPECT_EQ(NativePos(), 4);
    EXPECT_EQ(posts, (std::vector<std::pair<int, int>>{{kVolumeId, 4}}));
    EXPECT_EQ(slider.GetPos(), 4);
    EXPECT_EQ(GetCapture(), nullptr);

    // Back where it was committed: nothing new to tell.
    posts.clear();
    Drag(0);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(slider.GetPos(), 4);
}

TEST_F(FdxBitSliderTest, ADisabledSliderIgnoresTapsAndDrags) {
    slider.EnableWindow(FALSE);
    EXPECT_FALSE(slider.IsWindowEnabled());
    EXPECT_TRUE(IsWindowEnabled(native));  // only the wrapper's state
    Drag(1);
    POINT channel = Screen(195, 15);  // on the bar right of the thumb: a page step
    input::Tap(channel.x, channel.y);
    Pump();
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(NativePos(), 3);
    EXPECT_EQ(GetCapture(), nullptr);
    slider.SetPos(1);
    EXPECT_EQ(slider.GetPos(), 3);

    slider.EnableWindow(TRUE);
    Drag(-1);
    EXPECT_EQ(posts, (std::vector<std::pair<int, int>>{{kVolumeId, 2}}));
}

TEST_F(FdxBitSliderTest, SetPosDuringADragIsIgnored) {
    POINT from = Thumb();
    input::MouseDown(from.x, from.y);
    Pump();
    slider.SetPos(1);
    EXPECT_EQ(slider.GetPos(), 3);
    EXPECT_EQ(NativePos(), 3);
    input::MouseMove(from.x + Step(), from.y);
    input::MouseUp(from.x + Step(), from.y);
    Pump();
    EXPECT_EQ(posts, (std::vector<std::pair<int, int>>{{kVolumeId, 4}}));

    // Idle again: SetPos stores the position and places the thumb.
    slider.SetPos(9);
    EXPECT_EQ(slider.GetPos(), 5);
    EXPECT_EQ(NativePos(), 5);
}

TEST_F(FdxBitSliderTest, AReleaseOutsideEndsTheDragWithoutCommitting) {
    POINT outside = Screen(100, 120);
    Drag(1, &outside);
    EXPECT_TRUE(posts.empty());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(slider.GetPos(), 3);
    EXPECT_EQ(NativePos(), 3);  // the thumb shows the committed position
    // The drag is over: SetPos is taken again.
    slider.SetPos(2);
    EXPECT_EQ(slider.GetPos(), 2);
}

TEST_F(FdxBitSliderTest, DisablingDuringADragEndsItAndGivesTheStylusBack) {
    POINT from = Thumb();
    input::MouseDown(from.x, from.y);
    Pump();
    EXPECT_EQ(GetCapture(), native);
    slider.EnableWindow(FALSE);
    EXPECT_EQ(GetCapture(), nullptr);
    input::MouseUp(from.x, from.y);
    Pump();
    slider.EnableWindow(TRUE);
    slider.SetPos(5);
    EXPECT_EQ(slider.GetPos(), 5);
    EXPECT_TRUE(posts.empty());
}

}  // namespace
