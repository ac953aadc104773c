// Conformance: SendMessage within and across threads, served inside the
// receiver's GetMessage/PeekMessage and its own sends; time-outs on the
// virtual clock; ReplyMessage; receivers that end.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

#include "test_window.h"

using namespace testwin;

namespace {

// Blocks until a message sent from another thread waits for this thread,
// without serving it.
void WaitForSentMessage() {
    ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_SENDMESSAGE), WAIT_OBJECT_0);
}

}  // namespace

TEST(SendMessage, SameThreadCallsTheProcedureDirectly) {
    bool inSend = true;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) {
            inSend = InSendMessage();
            return static_cast<LRESULT>(wParam * 2);
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = Make(&h);
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 21, 0), 42);
    EXPECT_FALSE(inSend);
    EXPECT_FALSE(ReplyMessage(1));  // not serving another thread
    DestroyWindow(hwnd);
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 21, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(SendMessage, AcrossThreadsBlocksTheSenderAndReturnsTheReceiversResult) {
    std::atomic<bool> senderReturned{false};
    bool returnedBeforeServed = true;
    DWORD procThread = 0, receiverId = 0;
    BOOL inSend = FALSE;
    HWND hwnd = nullptr;
    std::latch created(1);
    Handler h = [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) {
            procThread = GetCurrentThreadId();
            inSend = InSendMessage();
            return static_cast<LRESULT>(wParam + lParam);
        }
        return DefWindowProc(w, msg, wParam, lParam);
    };
    std::thread receiver([&] {
        hwnd = Make(&h);
        receiverId = GetCurrentThreadId();
        created.count_down();
        // This thread is not reading its queue yet: the sender has to wait.
        WaitForSentMessage();
        returnedBeforeServed = senderReturned.load();
        MSG msg;
        EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // serves it, returns no posted message
    });
    created.wait();
    LRESULT result = SendMessage(hwnd, WM_USER, 40, 2);
    senderReturned = true;
    receiver.join();
    EXPECT_EQ(result, 42);
    EXPECT_FALSE(returnedBeforeServed);
    EXPECT_EQ(procThread, receiverId);
    EXPECT_NE(procThread, GetCurrentThreadId());
    EXPECT_TRUE(inSend);
}

TEST(SendMessage, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    for (int round = 0; round < 20; ++round) {
        HWND windows[2] = {nullptr, nullptr};
        LRESULT results[2] = {0, 0};
        std::latch created(2), sent(2);
        auto run = [&](int self) {
            int other = 1 - self;
            Handler h = [&, self, other](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
                if (msg == WM_USER) return 10 + self;  // plain answer
                // Asked by the other thread: ask it back while it waits for us.
                if (msg == WM_USER + 1) return 100 * (self + 1) + SendMessage(windows[other], WM_USER, 0, 0);
                return DefWindowProc(w, msg, wParam, lParam);
            };
            windows[self] = Make(&h);
            created.arrive_and_wait();
            // Both threads send at once; neither reads its queue otherwise.
            results[self] = SendMessage(windows[other], WM_USER + 1, 0, 0);
            sent.arrive_and_wait();
            DestroyWindow(windows[self]);
        };
        std::thread a(run, 0), b(run, 1);
        a.join();
        b.join();
        EXPECT_EQ(results[0], 200 + 10);  // thread 1's window asked thread 0's back
        EXPECT_EQ(results[1], 100 + 11);
    }
}

TEST(SendMessage, ServedWhileTheReceiverWaitsInItsOwnSend) {
    Event gate;
    HWND third = nullptr, receiverWindow = nullptr;
    std::latch created(2);
    Handler thirdHandler = [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) {
            gate.Wait();
            return 5;
        }
        return DefWindowProc(w, msg, wParam, lParam);
    };
    Handler receiverHandler = [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) return 3;
        return DefWindowProc(w, msg, wParam, lParam);
    };
    std::thread thirdThread([&] {
        third = Make(&thirdHandler);
        created.count_down();
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    });
    LRESULT receiverGot = 0;
    std::thread receiver([&] {
        receiverWindow = Make(&receiverHandler);
        created.arrive_and_wait();  // the third window is there too
        receiverGot = SendMessage(third, WM_USER, 0, 0);  // waits for the gate
    });
    created.wait();
    EXPECT_EQ(SendMessage(receiverWindow, WM_USER, 0, 0), 3);
    gate.Set();
    receiver.join();
    EXPECT_EQ(receiverGot, 5);
    DWORD thirdId = GetWindowThreadProcessId(third, nullptr);
    PostThreadMessage(thirdId, WM_QUIT, 0, 0);
    thirdThread.join();
}

TEST(SendMessage, ToAWindowWhoseThreadEndedReturnsZero) {
    // The thread is gone before the send.
    HWND gone = nullptr;
    std::thread([&] { gone = Make(); }).join();
    EXPECT_FALSE(IsWindow(gone));
    EXPECT_EQ(SendMessage(gone, WM_USER, 0, 0), 0);

    // The thread ends while the sender waits for it.
    bool served = false;
    Handler h = [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) served = true;
        return msg == WM_USER ? 7 : DefWindowProc(w, msg, wParam, lParam);
    };
    HWND hwnd = nullptr;
    std::latch created(1);
    std::thread receiver([&] {
        hwnd = Make(&h);
        created.count_down();
        WaitForSentMessage();
        // Ends without reading its queue.
    });
    created.wait();
    DWORD_PTR result = 1;
    EXPECT_FALSE(SendMessageTimeout(hwnd, WM_USER, 0, 0, SMTO_NORMAL, INFINITE, &result));
    EXPECT_EQ(result, 0u);
    receiver.join();
    EXPECT_FALSE(served);
}

TEST(SendMessageTimeout, TimesOutOnTheVirtualClockAndWithdrawsTheMessage) {
    ManualClock manual;
    int calls = 0;
    Handler h = [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) {
            ++calls;
            return 9;
        }
        return DefWindowProc(w, msg, wParam, lParam);
    };
    Event release;
    HWND hwnd = nullptr;
    std::latch created(1);
    const size_t before = BlockedWaitsBeforeThreads();
    std::thread receiver([&] {
        hwnd = Make(&h);
        created.count_down();
        release.Wait();  // busy elsewhere, not reading its queue
        MSG msg;
        while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
    });
    created.wait();

    std::atomic<bool> done{false};
    BOOL ok = TRUE;
    DWORD error = 0;
    std::thread sender([&] {
        DWORD_PTR result = 0;
        ok = static_cast<BOOL>(SendMessageTimeout(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 500, &result));
        error = GetLastError();
        done = true;
    });
    WaitUntilBlocked(before + 1);  // the receiver and the sender
    oslayer::clock::Advance(499);
    EXPECT_FALSE(done.load());
    oslayer::clock::Advance(1);
    sender.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));

    // The receiver never sees the withdrawn message; a new one is answered.
    release.Set();
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeout(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 500, &result));
    EXPECT_EQ(result, 9u);
    EXPECT_EQ(calls, 1);
    PostMessage(hwnd, WM_QUIT, 0, 0);
    receiver.join();
}

TEST(ReplyMessage, ReleasesTheSenderBeforeTheProcedureReturns) {
    Event senderBack;
    BOOL firstReply = FALSE, secondReply = TRUE;
    bool senderWasBack = false;
    Handler h = [&](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER) {
            firstReply = ReplyMessage(7);
            secondReply = ReplyMessage(8);
            senderWasBack = senderBack.Wait() == WAIT_OBJECT_0;
            return 99;  // too late: the sender already has its answer
        }
        return DefWindowProc(w, msg, wParam, lParam);
    };
    HWND hwnd = nullptr;
    std::latch created(1);
    std::thread receiver([&] {
        hwnd = Make(&h);
        created.count_down();
        WaitForSentMessage();
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
    });
    created.wait();
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 7);
    senderBack.Set();
    receiver.join();
    EXPECT_TRUE(firstReply);
    EXPECT_FALSE(secondReply);
    EXPECT_TRUE(senderWasBack);
}
