// Conformance: MessageBox runs a nested loop that serves messages sent from
// other threads, is callable from any thread, looks as the terminal's boxes
// do, and every box is logged and can be answered by a script.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dialog_test_support.h"
#include "oslayer/controls.h"
#include "oslayer/kernel.h"

using namespace dlgtest;
using oslayer::dialog::BoxRecord;

namespace {

constexpr DWORD kWait = 10000;  // real ms a box may take to come up

// The class is registered once per process, so it keeps the procedure of the first call, and a
// later call with a different one would still get the first. Both callers here pass FrameProc. The
// frame belongs to the thread that calls this, so that thread has to serve the messages sent to
// it.
HWND MakeFrame(WNDPROC proc) {
    static const bool registered = [proc] {
        WNDCLASS wc{};
        wc.lpfnWndProc = proc;
        wc.lpszClassName = L"BoxTestFrame";
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowEx(0, L"BoxTestFrame", L"frame", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                          nullptr, nullptr);
}

// Id of the thread on which FrameProc last ran for the test message. It is atomic since the
// frame's thread writes it and a test may read it from another.
std::atomic<DWORD> gFrameServedOn{0};

// Doubles wParam as its reply, so a sender can tell that its value went to the frame and the
// result came back: 21 gives 42.
LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_USER + 9) {
        gFrameServedOn = GetCurrentThreadId();
        return static_cast<LRESULT>(wParam) * 2;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Takes the last entry of the open boxes, which is the newest one. Null means that no box came up
// within kWait, or that it had closed again before the list was read.
HWND OpenBox() {
    if (!oslayer::dialog::WaitForOpenBox(kWait)) return nullptr;
    auto open = oslayer::dialog::OpenBoxes();
    return open.empty() ? nullptr : open.back().box;
}

// Holds 63 characters and the terminator, which is enough for the captions and button texts
// compared here.
std::wstring TextOf(HWND hwnd) {
    wchar_t text[64] = {};
    GetWindowText(hwnd, text, 64);
    return text;
}

}  // namespace

// The test's own thread sits in MessageBox while the helper thread waits for the box, reads the
// owner's state, sends to the owner and then answers. The answer has to come last, as it ends the
// loop that serves the send.
TEST(MessageBoxLoop, ServesASendFromAnotherThreadToTheOwnerWhileTheBoxIsUp) {
    oslayer::dialog::ClearBoxLog();
    HWND frame = MakeFrame(FrameProc);
    LRESULT sent = 0;
    bool ownerDisabled = false;
    std::thread other([&] {
        HWND box = OpenBox();
        ASSERT_NE(box, nullptr);
        ownerDisabled = !IsWindowEnabled(frame);
        sent = SendMessage(frame, WM_USER + 9, 21, 0);  // the owner thread sits in the box
        EXPECT_TRUE(oslayer::dialog::AnswerOpenBox(IDYES));
    });
    int answer = MessageBox(frame, L"检测到新的软件版本，是否更新？", L"软件更新", MB_YESNO);
    // The join comes before the checks because sent and ownerDisabled are plain variables that the
    // helper thread writes.
    other.join();
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(sent, 42);
    // The frame's procedure ran on the thread that was waiting in MessageBox, not on the one that
    // sent.
    EXPECT_EQ(gFrameServedOn.load(), GetCurrentThreadId());
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(frame));

    auto log = oslayer::dialog::BoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].owner, frame);
    EXPECT_EQ(log[0].text, L"检测到新的软件版本，是否更新？");
    EXPECT_EQ(log[0].caption, L"软件更新");
    EXPECT_EQ(log[0].type, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(log[0].result, IDYES);
    EXPECT_FALSE(log[0].open);
    // The record outlives the box: it still holds the handle, but the window behind it is gone.
    EXPECT_FALSE(IsWindow(log[0].box));
    EXPECT_TRUE(oslayer::dialog::OpenBoxes().empty());
    DestroyWindow(frame);
}

TEST(MessageBoxLoop, AThreadWithoutWindowsShowsABoxOfItsOwn) {
    oslayer::dialog::ClearBoxLog();
    int answer = 0;
    DWORD worker = 0;
    std::thread t([&] {
        worker = GetCurrentThreadId();
        answer = MessageBox(nullptr, L"下载基础资料失败，请重新登录", L"提示", MB_OK | MB_ICONINFORMATION);
    });
    HWND box = OpenBox();
    ASSERT_NE(box, nullptr);
    // worker is stored before MessageBox is called, so it is set by the time the box is up.
    EXPECT_EQ(GetWindowThreadProcessId(box, nullptr), worker);
    // A refused answer leaves the box open, so the next call still finds it.
    EXPECT_FALSE(oslayer::dialog::AnswerOpenBox(IDYES));  // no such button
    EXPECT_TRUE(oslayer::dialog::AnswerOpenBox(IDCANCEL));  // as Esc: OK on an OK-only box
    t.join();
    EXPECT_EQ(answer, IDOK);
    auto log = oslayer::dialog::BoxLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].threadId, worker);
    EXPECT_EQ(log[0].owner, nullptr);
}

TEST(MessageBoxLoop, BoxesNestAndAreAnsweredNewestFirst) {
    int outer = 0;
    std::thread t([&] {
        // Frame, timer and both boxes live on this one thread. It pumps no messages itself, so the
        // timer can fire only inside the loop of the outer MessageBox.
        HWND frame = MakeFrame(FrameProc);
        // The inner box comes up while the outer one's loop runs.
        SetTimer(nullptr, 1, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
            // Killed before the inner box opens, or that box's own loop would run the timer again
            // and open further boxes. The id comes from the callback, since a timer without a
            // window does not keep the id passed to SetTimer.
            KillTimer(nullptr, id);
            MessageBox(nullptr, L"inner", L"提示", MB_OK);
        });
        outer = MessageBox(frame, L"outer", L"提示", MB_OKCANCEL);
        DestroyWindow(frame);
    });
    // This returns as soon as the outer box is up, so the loop below goes on until the inner one
    // is listed too.
    ASSERT_TRUE(oslayer::dialog::WaitForOpenBox(kWait));
    while (oslayer::dialog::OpenBoxes().size() < 2) std::this_thread::yield();
    auto open = oslayer::dialog::OpenBoxes();
    EXPECT_EQ(open[0].text, L"outer");
    EXPECT_EQ(open[1].text, L"inner");
    EXPECT_TRUE(oslayer::dialog::AnswerOpenBox(IDOK));  // the inner one
    while (oslayer::dialog::OpenBoxes().size() > 1) std::this_thread::yield();
    EXPECT_EQ(oslayer::dialog::OpenBoxes()[0].text, L"outer");
    // The serial names the box to answer, whereas the call without one went to the newest. The
    // list was taken while both boxes were open, and the outer box's serial in it still holds.
    EXPECT_TRUE(oslayer::dialog::AnswerOpenBox(IDCANCEL, open[0].serial));
    t.join();
    EXPECT_EQ(outer, IDCANCEL);
}

TEST(MessageBoxLook, CentredTopmostWithChineseButtonsAndTheDefaultButton) {
    struct Case {
        UINT type;
        std::vector<std::pair<int, std::wstring>> buttons;
    } cases[] = {
        {MB_OK, {{IDOK, L"确定"}}},
        {MB_OKCANCEL, {{IDOK, L"确定"}, {IDCANCEL, L"取消"}}},
        {MB_YESNO, {{IDYES, L"是"}, {IDNO, L"否"}}},
        {MB_YESNOCANCEL, {{IDYES, L"是"}, {IDNO, L"否"}, {IDCANCEL, L"取消"}}},
    };
    for (const Case& c : cases) {
        std::thread t([&] { MessageBox(nullptr, L"请正确输入车牌号", L"提示", c.type); });
        HWND box = OpenBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(TextOf(box), L"提示");
        EXPECT_TRUE(GetWindowLong(box, GWL_EXSTYLE) & WS_EX_TOPMOST);
        RECT rc;
        GetWindowRect(box, &rc);
        int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        // Compares the left margin with the right one. They may differ by 1 because an odd
        // remainder cannot be halved: a box 201 wide on a screen of 240 leaves 19 and 20.
        EXPECT_LE(std::abs(rc.left - (w - rc.right)), 1);
        EXPECT_LE(std::abs(rc.top - (h - rc.bottom)), 1);
        int left = -1;
        for (const auto& [id, text] : c.buttons) {
            HWND button = GetDlgItem(box, id);
            ASSERT_NE(button, nullptr) << id;
            EXPECT_EQ(TextOf(button), text);
            RECT b;
            GetWindowRect(button, &b);
            EXPECT_GT(b.left, left);  // in the row's order
            left = b.left;
        }
        // The first button is the default: Enter elsewhere in the box presses it.
        HWND first = GetDlgItem(box, c.buttons[0].first);
        EXPECT_TRUE(GetWindowLong(first, GWL_STYLE) & BS_DEFPUSHBUTTON);
        EXPECT_EQ(SendMessage(box, DM_GETDEFID, 0, 0), MAKELRESULT(c.buttons[0].first, DC_HASDEFID));
        // 0xFFFF is the id of the box's text. The key is posted so that it passes through the
        // box's message loop, where Enter becomes a press of the default button; a sent key would
        // go straight to the control.
        PostMessage(GetDlgItem(box, 0xFFFF), WM_KEYDOWN, VK_RETURN, 0);
        t.join();
        // The log is not cleared between cases, so the last record is the one of this case.
        EXPECT_EQ(oslayer::dialog::BoxLog().back().result, c.buttons[0].first);
    }
}

TEST(MessageBoxLook, EscapeCancelsOnlyWhereThereIsCancelOrOnlyOk) {
    struct Case {
        UINT type;
        int afterEscape;  // 0: the box stays
    } cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, 0}};
    for (const Case& c : cases) {
        std::atomic<int> answer{-1};
        std::thread t([&] { answer = MessageBox(nullptr, L"x", L"提示", c.type); });
        HWND box = OpenBox();
        ASSERT_NE(box, nullptr);
        PostMessage(GetWindow(box, GW_CHILD), WM_KEYDOWN, VK_ESCAPE, 0);
        if (!c.afterEscape) {
            // A box without Cancel waits for an answer; then answers as asked.
            PostMessage(box, WM_CLOSE, 0, 0);
            EXPECT_TRUE(oslayer::dialog::AnswerOpenBox(IDNO));
        }
        t.join();
        // For MB_YESNO the table holds 0, and the result expected is then the IDNO given through
        // AnswerOpenBox.
        EXPECT_EQ(answer.load(), c.afterEscape ? c.afterEscape : IDNO);
    }
}

TEST(MessageBoxLook, DefaultButtonTwoAndALongTextMakesATallerBox) {
    std::thread t([] { MessageBox(nullptr, L"短", L"提示", MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION); });
    HWND box = OpenBox();
    ASSERT_NE(box, nullptr);
    RECT small;
    // Measured while the short box is still up, as the base for the height of the long one.
    GetWindowRect(box, &small);
    EXPECT_TRUE(GetWindowLong(GetDlgItem(box, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON);
    EXPECT_FALSE(GetWindowLong(GetDlgItem(box, IDYES), GWL_STYLE) & BS_DEFPUSHBUTTON);
    PostMessage(GetDlgItem(box, 0xFFFF), WM_KEYDOWN, VK_RETURN, 0);
    t.join();
    EXPECT_EQ(oslayer::dialog::BoxLog().back().result, IDNO);

    std::thread t2([] {
        MessageBox(nullptr,
                   L"模块下载失败，请检查目录-是否应用盘！系统盘不支持该功能！或日志里面下载地址是否可用！",
                   L"模块更新", MB_OK);
    });
    box = OpenBox();
    ASSERT_NE(box, nullptr);
    RECT tall;
    GetWindowRect(box, &tall);
    EXPECT_GT(tall.bottom - tall.top, small.bottom - small.top);
    EXPECT_LE(tall.right - tall.left, GetSystemMetrics(SM_CXSCREEN));
    // The text wraps inside the box.
    HWND text = GetDlgItem(box, 0xFFFF);
    ASSERT_NE(text, nullptr);
    RECT tr;
    GetWindowRect(text, &tr);
    EXPECT_LE(tr.right, tall.right);
    EXPECT_GT(tr.bottom - tr.top, 20);
    oslayer::dialog::AnswerOpenBox(IDOK);
    t2.join();
}

TEST(BoxAutomation, AutoAnswersServeTheNextBoxesInOrderAndAreLogged) {
    oslayer::dialog::ClearBoxLog();
    // With answers waiting, MessageBox returns at once on the calling thread, which is why the
    // three calls below need no helper thread.
    oslayer::dialog::SetAutoAnswer({IDNO, IDCANCEL, IDOK});
    EXPECT_EQ(MessageBox(nullptr, L"检测到新的软件版本，是否更新？", L"软件更新", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox(nullptr, L"蓝牙断开成功！", L"", MB_OK), IDOK);  // Cancel on OK-only: OK
    EXPECT_EQ(MessageBox(nullptr, L"a", nullptr, MB_OKCANCEL), IDOK);
    auto log = oslayer::dialog::BoxLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].result, IDNO);
    EXPECT_EQ(log[1].caption, L"");
    EXPECT_EQ(log[2].caption, L"错误");  // no caption of its own
    // Serials rise by one per box, also for boxes answered without being shown.
    EXPECT_EQ(log[0].serial + 1, log[1].serial);
    // A box answered from the list never gets a window, so its record has no handle.
    for (const BoxRecord& r : log) EXPECT_EQ(r.box, nullptr);

    // The list is used up: the next box is shown and waits.
    std::thread t([] { MessageBox(nullptr, L"b", L"提示", MB_OK); });
    EXPECT_NE(OpenBox(), nullptr);
    EXPECT_TRUE(oslayer::dialog::AnswerOpenBox(IDOK));
    t.join();
    oslayer::dialog::ClearBoxLog();
    EXPECT_TRUE(oslayer::dialog::BoxLog().empty());
    EXPECT_FALSE(oslayer::dialog::AnswerOpenBox(IDOK));
}
