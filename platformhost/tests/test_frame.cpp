// The frame: start-up of the system's own modules, the layout, the view
// stack, which view each frame message reaches, and the end of it all.
#include <atomic>
#include <thread>

#include "PlatformTest.h"

namespace platform_test {
namespace {

using PlatformFrameTest = PlatformTest;

TEST_F(PlatformFrameTest, StartsTheSystemModulesAndLaysTheFrameOut) {
    StartPlatform();
    EXPECT_EQ(GetParent(frame), parent);
    RECT client{};
    GetClientRect(frame, &client);
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 320);

    UINT hwnd = 0;
    IZrMainFrame* mainFrame = nullptr;
    // QueryInterface adds a reference, so mainFrame is released once the handle is read; a
    // leftover one would keep the platform alive past the single Release in TearDown.
    ASSERT_EQ(platform->QueryInterface(IID_IZrMainFrame, reinterpret_cast<void**>(&mainFrame)), S_OK);
    EXPECT_EQ(mainFrame->get_FrameWnd(&hwnd), S_OK);
    mainFrame->Release();
    EXPECT_EQ(hwnd, Handle(frame));

    // Order counts in these vectors: common has to exist before system. Common is started three
    // times, with keys 1, 2 and 3, although its object is made once. Two held applications match
    // the two module objects.
    EXPECT_EQ(Module().created, (std::vector<std::wstring>{L"common", L"system"}));
    std::vector<ULONG> commonKeys, systemKeys;
    for (const auto& c : CallsOf(L"common")) commonKeys.push_back(c.key);
    for (const auto& c : CallsOf(L"system")) systemKeys.push_back(c.key);
    EXPECT_EQ(commonKeys, (std::vector<ULONG>{1, 2, 3}));
    EXPECT_EQ(systemKeys, (std::vector<ULONG>{1}));
    EXPECT_EQ(Module().heldApplications, 2);

    // 240 x 320: a title band of 20 + 2 at the top, a status band of 22 at the bottom.
    EXPECT_EQ(RectIn(frame, Module().View(L"title")), (RECT{0, 0, 240, 22}));
    EXPECT_EQ(RectIn(frame, Module().View(L"status")), (RECT{0, 298, 240, 320}));
    // The views get what the bands leave: from 22 down to 320 - 22 = 298, so 276 high. The wait
    // view already has this rectangle although it is still hidden.
    EXPECT_EQ(RectIn(frame, Module().View(L"login")), (RECT{0, 22, 240, 298}));
    EXPECT_EQ(RectIn(frame, Module().View(L"wait")), (RECT{0, 22, 240, 298}));
    EXPECT_TRUE(Visible(Module().View(L"title")));
    EXPECT_TRUE(Visible(Module().View(L"status")));
    EXPECT_TRUE(Visible(Module().View(L"login")));
    EXPECT_FALSE(Visible(Module().View(L"wait")));

    // The login view's dock title went to the title view.
    std::vector<TestModuleMessage> titles = MessagesOf(WM_TITLE_TEXT);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back().view, L"title");
    EXPECT_EQ(titles.back().text, L"登录--test");
    // The dispatcher read its module table at start-up.
    EXPECT_TRUE(std::filesystem::exists(testsupport::HostFile(L"\\ZRPda\\commondllmsg")));
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(PlatformFrameTest, LaysTheFrameOutAgainWhenItIsResized) {
    StartPlatform();
    MoveWindow(frame, 0, 0, 200, 300, TRUE);
    Pump();
    // The bands keep their height from the screen; the views take what is left.
    EXPECT_EQ(RectIn(frame, Module().View(L"title")), (RECT{0, 0, 200, 22}));
    EXPECT_EQ(RectIn(frame, Module().View(L"status")), (RECT{0, 278, 200, 300}));
    EXPECT_EQ(RectIn(frame, Module().View(L"login")), (RECT{0, 22, 200, 278}));
}

struct Route {
    const char* what;
    UINT msg;
    WPARAM wParam;
    bool bstr;  // lParam a BSTR of "text"
    LPARAM lParam;
    const wchar_t* view;  // the one view it must reach, or null for none
    // Differs from msg where the frame translates: the repair and open-failed rows go in as
    // WM_MODULE_NOTIFY and reach the status view as WM_STATUS_NOTIFY, with wParam and lParam
    // unchanged.
    UINT arrivesAs;
    const wchar_t* text;
};

// These texts travel as bare pointers in wParam or lParam, and PostMessage copies nothing they
// point to. They have to live until Pump has dispatched the message.
const wchar_t kCounter[] = L"未上传";
const wchar_t kTitle[] = L"装车扫描";

const Route kRoutes[] = {
    {"tip", WM_MODULE_NOTIFY, MAKEWPARAM(0, TIP_TAG), true, 0, L"title", WM_MODULE_NOTIFY, L"text"},
    {"tip with sound", WM_MODULE_NOTIFY, MAKEWPARAM(104, TIP_TAG), true, 0, L"title", WM_MODULE_NOTIFY, L"text"},
    {"task result", WM_MODULE_NOTIFY, TASK_LOGIN_OK, false, 1, L"login", WM_MODULE_NOTIFY, nullptr},
    {"scan result", WM_MODULE_NOTIFY, SCAN_RESULT, false, 0, L"login", WM_MODULE_NOTIFY, nullptr},
    {"repair", WM_MODULE_NOTIFY, STATUS_REPAIR_DB, false, 1, L"status", WM_STATUS_NOTIFY, nullptr},
    {"open failed", WM_MODULE_NOTIFY, DB_OPEN_FAILED, false, 1, L"status", WM_STATUS_NOTIFY, nullptr},
    {"views closed", WM_MODULE_NOTIFY, FRAME_VIEWS_CLOSED, false, 0, nullptr, 0, nullptr},
    {"status", WM_STATUS_NOTIFY, STATUS_SIGNAL, false, 3, L"status", WM_STATUS_NOTIFY, nullptr},
    {"counter", WM_TITLE_COUNTER, reinterpret_cast<WPARAM>(kCounter), false, 5, L"title", WM_TITLE_COUNTER, kCounter},
    {"counter +1", WM_TITLE_COUNTER_INC, reinterpret_cast<WPARAM>(kCounter), false, 1, L"title", WM_TITLE_COUNTER_INC,
     kCounter},
    {"title", WM_TITLE_TEXT, 0, false, reinterpret_cast<LPARAM>(kTitle), L"title", WM_TITLE_TEXT, kTitle},
    {"wait start", WM_WAIT_COMMAND, WAIT_TASK_START, false, 0, L"wait", WM_WAIT_COMMAND, nullptr},
    {"wait line", WM_WAIT_COMMAND, WAIT_LINE_INFO, true, 0, L"wait", WM_WAIT_COMMAND, L"text"},
    {"wait caption", WM_WAIT_COMMAND, WAIT_CAPTION, true, 0, L"wait", WM_WAIT_COMMAND, L"text"},
    {"wait error", WM_WAIT_COMMAND, WAIT_LINE_ERROR, true, 0, L"wait", WM_WAIT_COMMAND, L"text"},
    {"wait end", WM_WAIT_COMMAND, WAIT_TASK_END, false, 0, L"wait", WM_WAIT_COMMAND, nullptr},
    {"update done", WM_UPDATE_DONE, TASK_MODULES_DOWNLOADED, false, 0, L"login", WM_UPDATE_DONE, nullptr},
};

TEST_F(PlatformFrameTest, EachMessageReachesTheViewThatHandlesItOnce) {
    StartPlatform();
    // One platform runs through the whole table, so the frame keeps its state from row to row; the
    // record of messages is emptied so that each row counts its own arrivals.
    for (const Route& r : kRoutes) {
        SCOPED_TRACE(r.what);
        Module().messages.clear();
        // Posted texts are the frame's to free (ASan and LeakSanitizer watch).
        LPARAM lParam = r.bstr ? reinterpret_cast<LPARAM>(SysAllocString(L"text")) : r.lParam;
        ASSERT_TRUE(PostMessage(frame, r.msg, r.wParam, lParam));
        Pump();
        const std::vector<TestModuleMessage>& seen = Module().messages;
        if (!r.view) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        // Exactly one record rules out both a lost message and one sent to two views. ASSERT
        // leaves the test function, so the rows after a failed one are not run.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].view, r.view);
        EXPECT_EQ(seen[0].msg, r.arrivesAs);
        EXPECT_EQ(seen[0].wParam, r.wParam);
        // For a BSTR row r.lParam is 0 while the message carried a fresh pointer, so the two can't
        // be compared; the text check below covers these rows.
        if (!r.bstr) {
            EXPECT_EQ(seen[0].lParam, r.lParam);
        }
        if (r.text) {
            EXPECT_EQ(seen[0].text, r.text);
        }
    }
}

TEST_F(PlatformFrameTest, TextsAreFreedWhenNoViewTakesThem) {
    StartPlatform();
    // Handle 0 undocks, so tips and wait lines find no view from here on. The record is cleared
    // afterwards to drop what arrived during start-up.
    ASSERT_EQ(platform->DockTitleView(0), S_OK);
    ASSERT_EQ(platform->DockWaitView(0), S_OK);
    Module().messages.clear();
    PostMessage(frame, WM_MODULE_NOTIFY, MAKEWPARAM(106, TIP_TAG), reinterpret_cast<LPARAM>(SysAllocString(L"t")));
    PostMessage(frame, WM_WAIT_COMMAND, WAIT_LINE_DEBUG, reinterpret_cast<LPARAM>(SysAllocString(L"w")));
    // A tip with no text is just a sound.
    PostMessage(frame, WM_MODULE_NOTIFY, MAKEWPARAM(104, TIP_TAG), 0);
    Pump();
    EXPECT_TRUE(Module().messages.empty());

    // Texts still queued when the frame goes are freed with it.
    ASSERT_EQ(platform->DockTitleView(Handle(Module().View(L"title"))), S_OK);
    // The title view is docked again, so the tip would have a taker if it were dispatched. There
    // is no Pump between the posts and DestroyWindow, which leaves both texts in the queue when
    // the window goes.
    PostMessage(frame, WM_MODULE_NOTIFY, MAKEWPARAM(0, TIP_TAG), reinterpret_cast<LPARAM>(SysAllocString(L"late")));
    PostMessage(frame, WM_WAIT_COMMAND, WAIT_LINE_INFO, reinterpret_cast<LPARAM>(SysAllocString(L"late")));
    DestroyWindow(frame);
    EXPECT_FALSE(IsWindow(frame));
}

TEST_F(PlatformFrameTest, DockedViewsStackAndEndingOneShowsTheOneBelow) {
    StartPlatform();
    HWND login = Module().View(L"login");
    HWND a = testwin::Make(nullptr, frame, 0, L"a");
    HWND b = testwin::Make(nullptr, frame, 0, L"b");
    BSTR titleA = SysAllocString(L"视图A");
    BSTR titleB = SysAllocString(L"视图B");
    // The stack grows from login to login, a and then to login, a, b; only the top view is
    // visible.
    ASSERT_EQ(platform->DockView(Handle(a), titleA), S_OK);
    ASSERT_EQ(platform->DockView(Handle(b), titleB), S_OK);
    EXPECT_FALSE(Visible(login));
    EXPECT_FALSE(Visible(a));
    EXPECT_TRUE(Visible(b));
    EXPECT_EQ(RectIn(frame, b), (RECT{0, 22, 240, 298}));
    EXPECT_EQ(MessagesOf(WM_TITLE_TEXT).back().text, L"视图B");

    // Docking a view that is already there brings it up.
    ASSERT_EQ(platform->DockView(Handle(a), titleA), S_OK);
    // Docking a again moved it from the middle to the top: login, b, a. It isn't entered twice, as
    // the EndView calls show: the first uncovers b, the second login, and the third finds nothing
    // to end.
    EXPECT_TRUE(Visible(a));
    EXPECT_FALSE(Visible(b));
    EXPECT_EQ(platform->EndView(0), S_OK);  // a
    EXPECT_TRUE(Visible(b));
    EXPECT_FALSE(Visible(a));
    EXPECT_EQ(MessagesOf(WM_TITLE_TEXT).back().text, L"视图B");
    EXPECT_EQ(platform->EndView(0), S_OK);  // b
    EXPECT_TRUE(Visible(login));
    EXPECT_EQ(MessagesOf(WM_TITLE_TEXT).back().text, L"登录--test");
    // The first view has nothing below it and stays.
    EXPECT_EQ(platform->EndView(0), S_FALSE);
    EXPECT_TRUE(Visible(login));
    EXPECT_EQ(platform->EndView(Handle(a)), E_INVALIDARG);
    EXPECT_EQ(platform->DockView(0, titleA), E_INVALIDARG);
    EXPECT_EQ(platform->DockView(Handle(frame), titleA), E_INVALIDARG);

    // A view whose window is gone leaves the stack when its module says so.
    ASSERT_EQ(platform->DockView(Handle(a), titleA), S_OK);
    ASSERT_EQ(platform->DockView(Handle(b), titleB), S_OK);
    // The frame isn't asked to end b; its window just vanishes while on top. The posted
    // FRAME_VIEWS_CLOSED is the frame's cue to drop it and bring up a, the one below.
    DestroyWindow(b);
    PostMessage(frame, WM_MODULE_NOTIFY, FRAME_VIEWS_CLOSED, 0);
    Pump();
    EXPECT_TRUE(Visible(a));

    // A view made elsewhere is taken into the frame.
    HWND loose = testwin::Make(nullptr, nullptr, 0, L"loose");
    ASSERT_EQ(platform->DockView(Handle(loose), titleB), S_OK);
    EXPECT_EQ(GetParent(loose), frame);
    EXPECT_TRUE(Visible(loose));
    EXPECT_EQ(RectIn(frame, loose), (RECT{0, 22, 240, 298}));
    // By COM's rules a BSTR passed in stays the caller's, so both are freed here, after the last
    // DockView that uses them. The loose window is now the frame's child and goes with it.
    SysFreeString(titleA);
    SysFreeString(titleB);
    DestroyWindow(a);
}

TEST_F(PlatformFrameTest, WaitViewShowsWhileATaskRunsAndAMomentAfter) {
    testwin::ManualClock clock;
    StartPlatform();
    HWND wait = Module().View(L"wait");
    PostMessage(frame, WM_WAIT_COMMAND, WAIT_TASK_START, 0);
    Pump();
    EXPECT_TRUE(Visible(wait));
    EXPECT_EQ(RectIn(frame, wait), (RECT{0, 22, 240, 298}));
    PostMessage(frame, WM_WAIT_COMMAND, WAIT_TASK_END, 0);
    Pump();
    EXPECT_TRUE(Visible(wait));  // the full bar stays a moment
    // The view is still up 400 after the end, and further down it is gone after 500, so the hold
    // ends somewhere above 400 and by 500.
    oslayer::clock::Advance(400);
    Pump();
    EXPECT_TRUE(Visible(wait));
    // A task starting meanwhile keeps it up.
    PostMessage(frame, WM_WAIT_COMMAND, WAIT_TASK_START, 0);
    Pump();
    // That makes 400 + 200 = 600 since the first end, past the hold. The view is still up because
    // the second start called off the pending hide; otherwise it would vanish in the middle of a
    // running task.
    oslayer::clock::Advance(200);
    Pump();
    EXPECT_TRUE(Visible(wait));
    PostMessage(frame, WM_WAIT_COMMAND, WAIT_TASK_END, 0);
    Pump();
    oslayer::clock::Advance(500);
    Pump();
    EXPECT_FALSE(Visible(wait));
}

TEST_F(PlatformFrameTest, ModuleCheckWritesTheRoleManifestAndShowsTheUpdateViewUntilTheResult) {
    StartPlatform();
    // The lParam is the role: 4 gives the manifest Role04. The common module's key 4, checked
    // below, is the call that brings the update view.
    SendMessage(frame, WM_MODULE_NOTIFY, FRAME_MODULE_CHECK, 4);
    Pump();
    EXPECT_TRUE(std::filesystem::exists(testsupport::HostFile(L"\\ZRPda\\Role04")));
    std::vector<TestModuleCall> common = CallsOf(L"common");
    ASSERT_FALSE(common.empty());
    EXPECT_EQ(common.back().key, 4u);
    HWND update = Module().View(L"modupdate");
    ASSERT_TRUE(Visible(update));
    EXPECT_EQ(RectIn(frame, update), (RECT{0, 22, 240, 298}));

    Module().messages.clear();
    PostMessage(frame, WM_MODULE_NOTIFY, TASK_MODULES_DOWNLOADED, 1);
    Pump();
    EXPECT_FALSE(IsWindow(update));
    std::vector<std::pair<std::wstring, UINT>> seen;
    for (const auto& m : Module().messages) seen.emplace_back(m.view, m.msg);
    // The order is part of the check: the update view hears the result before it is destroyed,
    // then login gets the same notice, and WM_UPDATE_DONE comes last with the result code and
    // lParam 1 passed through.
    EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, UINT>>{
                        {L"modupdate", WM_MODULE_NOTIFY}, {L"login", WM_MODULE_NOTIFY}, {L"login", WM_UPDATE_DONE}}));
    EXPECT_EQ(Module().messages.back().wParam, TASK_MODULES_DOWNLOADED);
    EXPECT_EQ(Module().messages.back().lParam, 1);
}

TEST_F(PlatformFrameTest, ExitProgramClosesTheTopLevelWindow) {
    StartPlatform();
    PostMessage(frame, WM_MODULE_NOTIFY, FRAME_EXIT_PROGRAM, 0);
    Pump();
    // parentHandler counts WM_CLOSE and passes it to DefWindowProc, which destroys the window and
    // the frame inside it. TearDown tests IsWindow first, so it copes with a parent already gone.
    EXPECT_EQ(parentCloses, 1);
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(frame));
}

TEST_F(PlatformFrameTest, CallsFromAnotherThreadRunOnTheFramesThread) {
    StartPlatform();
    HWND view = testwin::Make(nullptr, frame, 0, L"other");
    constexpr HRESULT kPending = 0x7FFF0001;
    std::atomic<HRESULT> hr{kPending};
    std::thread caller([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        BSTR title = SysAllocString(L"其他");
        hr = platform->DockView(Handle(view), title);
        SysFreeString(title);
        CoUninitialize();
    });
    // This thread has to keep dispatching while it waits. With a bare join, a call handed to the
    // frame's thread could not be served, and both threads would wait on each other. kPending
    // marks that no result is in yet.
    while (hr == kPending) {
        Pump();
        std::this_thread::yield();
    }
    caller.join();
    EXPECT_EQ(hr.load(), S_OK);
    EXPECT_TRUE(Visible(view));
    DestroyWindow(view);
}

// The launcher releases the platform once and expects it gone.
TEST_F(PlatformFrameTest, OneReleaseEndsThePlatformAndShutsTheModulesDown) {
    StartPlatform();
    LoginDone(4);
    ASSERT_TRUE(Choose(L"分拣"));
    DllFn canUnloadNow = Export(kPlatformPath, "DllCanUnloadNow");
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    Module().calls.clear();

    // The exchange sets the member to null before Release runs, so TearDown won't release the
    // object a second time. From here the borrowed platform pointer is dead too.
    EXPECT_EQ(std::exchange(platformFrame, nullptr)->Release(), 0u);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(canUnloadNow(), S_OK);
    std::vector<std::pair<std::wstring, std::wstring>> shutDown;
    for (const auto& c : Module().calls) {
        EXPECT_EQ(c.key, 255u);
        shutDown.emplace_back(c.role, c.text);
    }
    // Shut-down runs in the reverse of creation: common, system and sorting came up in that order
    // and go down from sorting to common, with one call of key 255 for each.
    EXPECT_EQ(shutDown, (std::vector<std::pair<std::wstring, std::wstring>>{
                            {L"sorting", L"Kestul"}, {L"system", L"System"}, {L"common", L"SharedUI"}}));
    EXPECT_EQ(Module().liveObjects, 0);
    EXPECT_EQ(Module().heldApplications, 0);
    EXPECT_TRUE(IsWindow(parent));
}

TEST_F(PlatformFrameTest, TheLaunchersOrderFrameFirstThenReleaseEndsAtOnceToo) {
    StartPlatform();
    DestroyWindow(parent);
    // Destroying the parent takes the frame with it, and the modules must be shut down within that
    // call, since nothing is pumped or released in between. The platform object outlives its
    // window, and its Release still has to return 0.
    EXPECT_EQ(Module().liveObjects, 0);
    EXPECT_EQ(CallsOf(L"system").back().key, 255u);
    EXPECT_EQ(std::exchange(platformFrame, nullptr)->Release(), 0u);
    EXPECT_EQ(Export(kPlatformPath, "DllCanUnloadNow")(), S_OK);
}

TEST_F(PlatformFrameTest, TheLastReferenceOfAnyInterfaceEndsThePlatform) {
    StartPlatform();
    // The interfaces share one count: with this reference it is two, so releasing platformFrame
    // returns 1 and the frame stays. The release through the other interface returns 0 and takes
    // the frame down.
    platform->AddRef();
    IZrPlatform* kept = platform;
    EXPECT_EQ(std::exchange(platformFrame, nullptr)->Release(), 1u);
    EXPECT_TRUE(IsWindow(frame));
    EXPECT_EQ(kept->Release(), 0u);
    EXPECT_FALSE(IsWindow(frame));
}

}  // namespace
}  // namespace platform_test
