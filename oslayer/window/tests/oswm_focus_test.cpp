// Focus, activation, enabling and the capture.
#include <gtest/gtest.h>

#include <thread>

#include "oswm_helpers.h"

using namespace oswmtest;

namespace {

// One recorded message. Equality covers all four fields, so comparing whole vectors checks the
// receiving window, the parameters and the order of delivery together.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Seen& o) const {
        return hwnd == o.hwnd && msg == o.msg && wParam == o.wParam && lParam == o.lParam;
    }
};

// Lets gtest print a mismatch. The stream is set back to decimal at the end, since std::hex would
// otherwise stick to whatever is printed next.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.hwnd << " " << std::hex << s.msg << " " << s.wParam << " " << s.lParam << std::dec << "}";
}

// Records the focus, activation, enabling and capture messages of every
// window it serves.
struct Recorder {
    // The handler captures this, so a Recorder must stay where it was constructed: a copy's
    // handler would still write into the original.
    Recorder() {
        handler = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS || msg == WM_ACTIVATE || msg == WM_ENABLE ||
                msg == WM_CAPTURECHANGED) {
                seen.push_back(Seen{hwnd, msg, wParam, lParam});
                // The focus has to be sampled inside the message. Once SetFocus has returned,
                // nobody can tell whether it moved before or after the old window was told. Each
                // further WM_KILLFOCUS overwrites the value.
                if (msg == WM_KILLFOCUS) focusDuringKill = GetFocus();
            }
            // Recorded messages still get their default handling, which matters for WM_ACTIVATE:
            // DefWindowProc is what gives an activated window the focus.
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
    }
    std::vector<Seen> Take() {
        auto out = std::move(seen);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before
        // recording goes on.
        seen.clear();
        return out;
    }
    Handler handler;
    std::vector<Seen> seen;
    HWND focusDuringKill = nullptr;
};

// Handles as message parameters: the focus messages carry the other window in wParam, WM_ACTIVATE
// and WM_CAPTURECHANGED carry it in lParam.
WPARAM W(HWND h) { return reinterpret_cast<WPARAM>(h); }
LPARAM L(HWND h) { return reinterpret_cast<LPARAM>(h); }

// A visible frame with two child windows, all reporting to r; r2 is for a second top-level window.
// TearDown runs before the members are destroyed, so the recorders outlive the messages that
// destroying the frame sends.
struct Focus : ::testing::Test {
    void SetUp() override {
        frame = MakeAt(&r.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100});
        edit1 = MakeChild(&r.handler, frame, 1, RECT{0, 0, 50, 20});
        edit2 = MakeChild(&r.handler, frame, 2, RECT{0, 30, 50, 50});
        ASSERT_TRUE(frame && edit1 && edit2);
        Pump();
        // Drops what creation and activation recorded, so each test starts with an empty list.
        r.Take();
    }
    void TearDown() override { DestroyWindow(frame); }
    Recorder r, r2;
    HWND frame = nullptr, edit1 = nullptr, edit2 = nullptr;
};

TEST_F(Focus, ShowingATopLevelWindowActivatesItAndGivesItTheFocus) {
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(GetFocus(), frame);
    EXPECT_EQ(GetForegroundWindow(), frame);
}

TEST_F(Focus, MovesWithKillFocusBeforeSetFocus) {
    EXPECT_EQ(SetFocus(edit1), frame);
    EXPECT_EQ(SetFocus(edit2), edit1);
    EXPECT_EQ(GetFocus(), edit2);
    EXPECT_EQ(r.Take(), (std::vector<Seen>{{frame, WM_KILLFOCUS, W(edit1), 0},
                                           {edit1, WM_SETFOCUS, W(frame), 0},
                                           {edit1, WM_KILLFOCUS, W(edit2), 0},
                                           {edit2, WM_SETFOCUS, W(edit1), 0}}));
    EXPECT_EQ(r.focusDuringKill, edit2);  // the focus has moved when the old one is told
    // Setting it again sends nothing; NULL takes it away.
    EXPECT_EQ(SetFocus(edit2), edit2);
    EXPECT_TRUE(r.Take().empty());
    EXPECT_EQ(SetFocus(nullptr), edit2);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(r.Take(), (std::vector<Seen>{{edit2, WM_KILLFOCUS, 0, 0}}));
}

TEST_F(Focus, DisabledWindowsTakeNoFocusAndLoseIt) {
    SetFocus(edit1);
    r.Take();
    EXPECT_FALSE(EnableWindow(edit1, FALSE));  // was enabled
    EXPECT_EQ(GetFocus(), nullptr);
    // The focus goes first, while WM_ENABLE comes second. The wParam of WM_KILLFOCUS is 0 because
    // no other window receives the focus.
    EXPECT_EQ(r.Take(), (std::vector<Seen>{{edit1, WM_KILLFOCUS, 0, 0}, {edit1, WM_ENABLE, FALSE, 0}}));
    EXPECT_FALSE(IsWindowEnabled(edit1));
    // Null would also be returned on success here, as nothing had the focus before; the GetFocus
    // check that follows proves the refusal.
    EXPECT_EQ(SetFocus(edit1), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    // No change, no message.
    EXPECT_TRUE(EnableWindow(edit1, FALSE));
    EXPECT_TRUE(r.Take().empty());
    EXPECT_TRUE(EnableWindow(edit1, TRUE));
    EXPECT_EQ(r.Take(), (std::vector<Seen>{{edit1, WM_ENABLE, TRUE, 0}}));
    // A child of a disabled window takes no focus either.
    EnableWindow(frame, FALSE);
    EXPECT_EQ(SetFocus(edit2), nullptr);
    EnableWindow(frame, TRUE);
}

TEST_F(Focus, HidingOrDestroyingTheFocusedChildHandsTheFocusToItsParent) {
    SetFocus(edit1);
    ShowWindow(edit1, SW_HIDE);
    EXPECT_EQ(GetFocus(), frame);
    SetFocus(edit2);
    r.Take();
    DestroyWindow(edit2);
    EXPECT_EQ(GetFocus(), frame);
    auto seen = r.Take();
    // Only the first two messages are pinned down, as destruction may record more. The assertion
    // also guards the indexing below.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Seen{edit2, WM_KILLFOCUS, W(frame), 0}));
    EXPECT_EQ(seen[1], (Seen{frame, WM_SETFOCUS, W(edit2), 0}));
}

TEST_F(Focus, ActivationTellsBothWindowsAndTheOldOneComesBack) {
    SetFocus(edit1);
    r.Take();
    // The popup gets its own recorder, so each side's order is checked separately; the order
    // between the two lists is not.
    HWND popup = MakeAt(&r2.handler, frame, WS_POPUP | WS_VISIBLE, RECT{10, 10, 60, 60});  // owned by frame
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(GetFocus(), popup);
    auto seen = r.Take();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (Seen{frame, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), L(popup)}));
    EXPECT_EQ(seen[1], (Seen{edit1, WM_KILLFOCUS, W(popup), 0}));
    auto seen2 = r2.Take();
    ASSERT_EQ(seen2.size(), 2u);
    EXPECT_EQ(seen2[0], (Seen{popup, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), L(frame)}));
    // The window losing the focus is edit1, although the one losing the activation is its parent
    // frame.
    EXPECT_EQ(seen2[1], (Seen{popup, WM_SETFOCUS, W(edit1), 0}));

    // An owned window stays above its owner when the owner comes up.
    SetActiveWindow(frame);
    // GW_HWNDPREV is the next window up: the frame is active, yet the popup still sits directly
    // above it.
    EXPECT_EQ(GetWindow(frame, GW_HWNDPREV), popup);
    EXPECT_EQ(GetActiveWindow(), frame);
    // Destroying the active window activates its owner.
    SetActiveWindow(popup);
    DestroyWindow(popup);
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(GetFocus(), frame);
}

TEST_F(Focus, SetForegroundWindowTakesTheHandleWithItsLowBitSet) {
    HWND other = MakeAt(&r.handler, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 10, 10});
    EXPECT_EQ(GetActiveWindow(), other);
    // Real handles are even, so setting the low bit gives a different value that must still lead
    // to the same window.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(frame) & 1, 0u);
    EXPECT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(frame) | 1)));
    EXPECT_EQ(GetForegroundWindow(), frame);
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(GetWindow(frame, GW_HWNDFIRST), frame);  // on top
    DestroyWindow(other);
}

TEST_F(Focus, FocusAndActiveWindowBelongToTheirThread) {
    SetFocus(edit1);
    // Both start as a non-null dummy, so the nulls expected below can only come from the thread's
    // own calls. The join makes reading them afterwards free of a race.
    HWND focusThere = reinterpret_cast<HWND>(1), activeThere = reinterpret_cast<HWND>(1);
    std::thread([&] {
        focusThere = GetFocus();
        activeThere = GetActiveWindow();
    }).join();
    EXPECT_EQ(focusThere, nullptr);
    EXPECT_EQ(activeThere, nullptr);
}

TEST_F(Focus, CaptureChangesAreToldToTheWindowLosingIt) {
    EXPECT_EQ(SetCapture(edit1), nullptr);
    EXPECT_EQ(GetCapture(), edit1);
    EXPECT_EQ(SetCapture(edit2), edit1);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // lParam names the window gaining the capture, or 0 on release. The first SetCapture adds no
    // entry because no window held it before.
    EXPECT_EQ(r.Take(), (std::vector<Seen>{{edit1, WM_CAPTURECHANGED, 0, L(edit2)}, {edit2, WM_CAPTURECHANGED, 0, 0}}));
    SetCapture(edit1);
    DestroyWindow(edit1);
    EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace

namespace {

TEST(Activation, AWindowThatTakesTheActivationBackKeepsIt) {
    // The lock screen's way: deactivated while locked, it activates itself.
    HWND lockWindow = nullptr;
    // Counts the times the locker took the activation back. The limit of 5 keeps two windows from
    // deactivating each other without end.
    int reactivations = 0;
    Handler locker = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && reactivations < 5) {
            ++reactivations;
            // Runs nested inside the SetActiveWindow(other) call below, which must not carry on
            // and activate the other window after this returns.
            SetActiveWindow(hwnd);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND other = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 10, 10});
    lockWindow = MakeAt(&locker, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320}, L"", WS_EX_TOPMOST);
    ASSERT_EQ(GetActiveWindow(), lockWindow);
    SetActiveWindow(other);
    EXPECT_EQ(reactivations, 1);
    EXPECT_EQ(GetActiveWindow(), lockWindow);
    EXPECT_EQ(GetFocus(), lockWindow);
    // Reaching the limit switches the locker off, so the deactivation during its own destruction
    // goes to DefWindowProc.
    reactivations = 5;
    DestroyWindow(lockWindow);
    DestroyWindow(other);
}

}  // namespace
