// Conformance: posting, retrieval order and filters, WM_QUIT, queue status,
// queue waits, registered messages and key translation.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "test_window.h"

using namespace testwin;

namespace {

// Checks the contract of a thread's message queue: the order in which messages come out, what
// filters let through, how a loop ends and what wakes a waiting thread. Most tests post to their
// own thread and read the queue back with PeekMessage or GetMessage; TakeAll empties whatever
// matches one filter. Tests run on one thread and so share its queue, which is why they drain it
// before relying on its content. Where a second thread takes part, a latch or WaitUntilBlocked
// sets the order, and ManualClock lets a timed wait end without real waiting.
std::vector<std::pair<HWND, UINT>> TakeAll(HWND filter, UINT first, UINT last) {
    std::vector<std::pair<HWND, UINT>> out;
    MSG msg;
    while (PeekMessage(&msg, filter, first, last, PM_REMOVE)) out.emplace_back(msg.hwnd, msg.message);
    return out;
}

}  // namespace

TEST(PostMessage, NullWindowPostsToTheThreadAndOrderIsKept) {
    HWND a = Make();
    HWND b = Make();
    ASSERT_TRUE(PostMessage(nullptr, WM_USER, 1, 10));
    ASSERT_TRUE(PostMessage(a, WM_USER + 1, 2, 20));
    ASSERT_TRUE(PostMessage(b, WM_USER + 2, 3, 30));
    ASSERT_TRUE(PostMessage(nullptr, WM_USER + 3, 4, 40));
    // Repeats the first message number for another window, so the comparison also has to tell
    // targets apart.
    ASSERT_TRUE(PostMessage(a, WM_USER, 5, 50));
    std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> got;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) got.emplace_back(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    using T = std::tuple<HWND, UINT, WPARAM, LPARAM>;
    // One queue serves the whole thread: messages for a, b and no window come out exactly as
    // posted, not grouped by window.
    EXPECT_EQ(got, (std::vector<T>{{nullptr, WM_USER, 1, 10},
                                   {a, WM_USER + 1, 2, 20},
                                   {b, WM_USER + 2, 3, 30},
                                   {nullptr, WM_USER + 3, 4, 40},
                                   {a, WM_USER, 5, 50}}));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(PostMessage, ReachesAnotherThreadsQueue) {
    std::latch ready(1);
    DWORD receiverId = 0;
    HWND hwnd = nullptr;
    std::vector<std::pair<HWND, UINT>> got;
    Event posted;
    std::thread receiver([&] {
        // Created here so that the window belongs to the receiver and its messages go to that
        // thread's queue.
        hwnd = Make();
        receiverId = GetCurrentThreadId();
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the thread's queue
        // Comes after `hwnd` and `receiverId` are written and the queue exists. The latch makes
        // both values visible to the posting thread, which reads them without a lock.
        ready.count_down();
        while (GetMessage(&msg, nullptr, 0, 0)) got.emplace_back(msg.hwnd, msg.message);
        // GetMessage returns 0 for WM_QUIT, so the loop body does not see it; `msg` is filled all
        // the same and is recorded here.
        got.emplace_back(msg.hwnd, msg.message);
        // A window has to be destroyed by the thread that made it.
        DestroyWindow(hwnd);
    });
    ready.wait();
    EXPECT_TRUE(PostMessage(hwnd, WM_USER, 0, 0));
    EXPECT_TRUE(PostThreadMessage(receiverId, WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostThreadMessage(receiverId, WM_QUIT, 0, 0));
    // `got` may be read only after the receiver has finished writing to it.
    receiver.join();
    EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{{hwnd, WM_USER}, {nullptr, WM_USER + 1}, {nullptr, WM_QUIT}}));
    // The thread has ended: its queue is gone.
    EXPECT_FALSE(PostThreadMessage(receiverId, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(PeekMessage, FiltersByWindowAndRange) {
    HWND parent = Make();
    HWND child = Make(nullptr, parent, WS_CHILD);
    HWND other = Make();
    // As a filter, -1 selects messages posted to the thread without a window, which a null filter
    // cannot single out.
    const HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
    using E = std::pair<HWND, UINT>;
    struct Case {
        HWND filter;
        // 0 and 0 together mean no limit on the message number.
        UINT first, last;
        std::vector<E> expected;
    };
    const Case cases[] = {
        {nullptr, 0, 0,
         {{parent, WM_USER}, {child, WM_USER + 1}, {other, WM_USER + 2}, {nullptr, WM_USER + 3}, {parent, WM_APP}}},
        {parent, 0, 0, {{parent, WM_USER}, {child, WM_USER + 1}, {parent, WM_APP}}},  // children count
        {child, 0, 0, {{child, WM_USER + 1}}},
        {threadOnly, 0, 0, {{nullptr, WM_USER + 3}}},
        {nullptr, WM_USER + 1, WM_USER + 2, {{child, WM_USER + 1}, {other, WM_USER + 2}}},
        {other, WM_USER, WM_USER, {}},
        {nullptr, WM_APP, WM_APP, {{parent, WM_APP}}},
    };
    for (const Case& c : cases) {
        // A narrow filter leaves messages behind, which would otherwise show up in the next case.
        Drain();
        PostMessage(parent, WM_USER, 0, 0);
        PostMessage(child, WM_USER + 1, 0, 0);
        PostMessage(other, WM_USER + 2, 0, 0);
        PostMessage(nullptr, WM_USER + 3, 0, 0);
        PostMessage(parent, WM_APP, 0, 0);
        // Window and range must both match: `other` has only WM_USER + 2, so asking it for WM_USER
        // gives nothing.
        EXPECT_EQ(TakeAll(c.filter, c.first, c.last), c.expected)
            << "filter " << c.filter << " " << c.first << ".." << c.last;
    }
    Drain();

    // PM_NOREMOVE leaves the message where it is.
    PostMessage(child, WM_USER, 7, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // Peeking twice still shows the same message, known by its 7.
    EXPECT_EQ(msg.wParam, 7u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // The single removal above took the only copy.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));

    // A filter naming no window is an error.
    DestroyWindow(other);
    EXPECT_FALSE(PeekMessage(&msg, other, 0, 0, PM_REMOVE));
    // GetMessage has three outcomes. The -1 counts as true, so a loop that tests only for non-zero
    // would run on after this error.
    EXPECT_EQ(GetMessage(&msg, other, 0, 0), -1);
    DestroyWindow(parent);
}

TEST(GetMessage, EndsOnQuitAfterThePostedMessages) {
    PostMessage(nullptr, WM_USER, 0, 0);
    // Quitting is remembered apart from the posted messages, and WM_QUIT is made once none of
    // those are left.
    PostQuitMessage(5);
    PostMessage(nullptr, WM_USER + 1, 0, 0);  // still comes before WM_QUIT
    std::vector<UINT> got;
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) got.push_back(msg.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_USER + 1}));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    // wParam carries the exit code given to PostQuitMessage.
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // taken once

    // A loop filtered to one window still ends.
    HWND hwnd = Make();
    PostQuitMessage(0);
    // WM_QUIT names no window, yet it has to pass the window filter, or this call would wait for
    // ever.
    EXPECT_FALSE(GetMessage(&msg, hwnd, 0, 0));
    DestroyWindow(hwnd);
}

TEST(DispatchMessage, CallsTheProcedureAndReturnsItsResult) {
    std::vector<std::pair<UINT, WPARAM>> seen;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Creation messages lie below WM_USER and go on to DefWindowProc, so window creation is
        // not disturbed.
        if (msg >= WM_USER) {
            seen.emplace_back(msg, wParam);
            return 99;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = Make(&h);
    PostMessage(hwnd, WM_USER, 3, 0);
    MSG msg;
    ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(DispatchMessage(&msg), 99);
    EXPECT_EQ(seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_USER, 3}}));
    DestroyWindow(hwnd);
    // The same message as before, but its handle is stale now: the result is 0 instead of the
    // procedure's 99.
    EXPECT_EQ(DispatchMessage(&msg), 0);  // window gone
}

TEST(GetQueueStatus, ReportsWhatIsThereAndWhatIsNew) {
    Drain();
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
    PostMessage(nullptr, WM_USER, 0, 0);
    // The high word tells which kinds are in the queue, the low word which arrived since the last
    // call.
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), (QS_POSTMESSAGE << 16) | QS_POSTMESSAGE);
    // The call above cleared the "new" mark, but the message was not removed, so the high word
    // stays.
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE), QS_POSTMESSAGE << 16);  // no longer new
    // A message is still waiting, but the mask asks for timers only.
    EXPECT_EQ(GetQueueStatus(QS_TIMER), 0u);
    Drain();
    EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
}

TEST(MsgWaitForMultipleObjects, WakesForHandlesInputAndTimeOut) {
    ManualClock manual;
    Drain();
    Event event;
    HANDLE handles[] = {event.h};

    // Input already there: no wait.
    PostMessage(nullptr, WM_USER, 0, 0);
    // There is one handle, at index 0, so index 1 reports input. The time-out of 0 shows that no
    // waiting was needed.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    Drain();

    // A message posted by another thread wakes the wait.
    const DWORD self = GetCurrentThreadId();
    size_t before = oslayer::kernel::BlockedWaits();
    std::thread poster([&] {
        // Holds the post back until a wait has blocked. Posted earlier, the message would be found
        // at once and waking would go untested.
        WaitUntilBlocked(before);
        PostThreadMessage(self, WM_USER, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    // The wait reports input without removing it, and a message left here would end the next wait
    // too early.
    Drain();

    // The handle wakes it.
    std::thread setter([&] {
        WaitUntilBlocked(before);
        event.Set();
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, INFINITE, QS_ALLINPUT), WAIT_OBJECT_0);
    setter.join();

    // Input outside the wake mask does not end the wait; the virtual time-out does.
    ResetEvent(event.h);
    PostMessage(nullptr, WM_USER, 0, 0);
    std::thread advancer([&] {
        WaitUntilBlocked(before);
        oslayer::clock::Advance(300);
    });
    // The posted message is there all along, but QS_TIMER does not cover it. Moving the clock by
    // 300 reaches the time-out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, handles, FALSE, 300, QS_TIMER), WAIT_TIMEOUT);
    advancer.join();
    Drain();

    // A bad handle fails.
    HANDLE bad[] = {reinterpret_cast<HANDLE>(uintptr_t{0x7FFFFF00})};
    // An invalid handle must be reported as a failure even with a time-out of 0, not as
    // WAIT_TIMEOUT.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, bad, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
}

TEST(RegisterWindowMessage, SameNameSameNumberInTheRegisteredRange) {
    UINT a = RegisterWindowMessage(L"ZrTerminalNotify");
    UINT b = RegisterWindowMessage(L"ZrOtherNotify");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    // Registered names get numbers from 0xC000 to 0xFFFF, clear of the system's messages and the
    // WM_USER and WM_APP ranges.
    EXPECT_GE(b, 0xC000u);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage(L"ZrTerminalNotify"), a);
    // Names are compared without regard to case.
    EXPECT_EQ(RegisterWindowMessage(L"zrterminalnotify"), a);
    EXPECT_EQ(RegisterWindowMessage(L""), 0u);
}

TEST(TranslateMessage, PostsCharactersForPrintableKeys) {
    struct Case {
        UINT message;
        WPARAM key;
        // Tells whether the message was a key message, not whether a character came of it: F1 and
        // a key release give TRUE with nothing posted, WM_USER gives FALSE.
        BOOL translated;
        UINT charMessage;  // 0: none posted
        WPARAM ch;
    };
    const Case cases[] = {
        {WM_KEYDOWN, 'A', TRUE, WM_CHAR, L'a'},
        {WM_KEYDOWN, 'Z', TRUE, WM_CHAR, L'z'},
        {WM_KEYDOWN, '7', TRUE, WM_CHAR, L'7'},
        {WM_KEYDOWN, VK_NUMPAD0 + 3, TRUE, WM_CHAR, L'3'},
        {WM_KEYDOWN, VK_RETURN, TRUE, WM_CHAR, L'\r'},
        {WM_KEYDOWN, VK_BACK, TRUE, WM_CHAR, L'\b'},
        {WM_KEYDOWN, VK_SPACE, TRUE, WM_CHAR, L' '},
        {WM_KEYDOWN, VK_DECIMAL, TRUE, WM_CHAR, L'.'},
        {WM_SYSKEYDOWN, 'B', TRUE, WM_SYSCHAR, L'b'},
        {WM_KEYDOWN, 0x70 /* F1 */, TRUE, 0, 0},
        {WM_KEYUP, 'A', TRUE, 0, 0},
        {WM_USER, 'A', FALSE, 0, 0},
    };
    HWND hwnd = Make();
    for (const Case& c : cases) {
        // An empty queue makes sure that whatever is found below was posted by TranslateMessage.
        Drain();
        MSG key{hwnd, c.message, c.key, 0x1E0001, 0, {0, 0}};
        EXPECT_EQ(TranslateMessage(&key), c.translated) << c.key;
        MSG msg;
        if (c.charMessage) {
            // The character is posted rather than sent, so it has to be taken from the queue.
            ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << c.key;
            EXPECT_EQ(msg.hwnd, hwnd);
            EXPECT_EQ(msg.message, c.charMessage);
            EXPECT_EQ(msg.wParam, c.ch);
            // The character message carries the key message's lParam unchanged, scan code and
            // repeat count included.
            EXPECT_EQ(msg.lParam, 0x1E0001);
        } else {
            EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) << c.key;
        }
    }
    DestroyWindow(hwnd);
}
