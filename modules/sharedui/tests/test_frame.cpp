// The common module inside the real platform: Platform.dll makes the frame
// and loads SharedUI.dll by its registration; what is posted to the frame
// reaches the views as on the terminal. The pictures go to the gallery.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PlatformFrame.h"
#include "ZrMessageDef.h"
#include "oslayer/automation.h"
#include "oslayer/dialog.h"
#include "test_window.h"

namespace {

// Drives the module through the real frame and looks at the windows and boxes that result. SetUp
// registers three libraries, creates the platform through COM and lets it build its frame inside a
// launcher window. The tests post messages to that frame, pump until the queue is empty, then
// inspect the window list, the box log and saved pictures. Registration must come before creation,
// since COM finds the class through it, and COM is shut down only after the platform has been
// released.
HRESULT RegisterLibrary(const wchar_t* terminalPath) {
    HMODULE library = LoadLibrary(terminalPath);
    if (!library) return E_FAIL;
    // The detour through void* avoids a warning about incompatible function types. A library
    // without the export gives E_FAIL, and the loaded library is left in the process.
    auto fn = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    return fn ? fn() : E_FAIL;
}

void Pump() {
    MSG msg;
    for (int round = 0; round < 4; ++round) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        oslayer::window::PaintPending();
    }
}

std::string Gallery(const std::string& name) {
    std::filesystem::create_directories(SHAREDUI_GALLERY_DIR);
    return std::string(SHAREDUI_GALLERY_DIR) + "/" + name;
}

// The visible windows of the frame with the given class, as the window list shows them.
std::vector<oslayer::automation::WindowInfo> Windows(HWND frame) {
    std::vector<oslayer::automation::WindowInfo> out;
    for (const auto& w : oslayer::automation::ListWindows())
        if (w.visible && IsChild(frame, w.hwnd)) out.push_back(w);
    return out;
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        // S_OK is demanded, not just success: S_FALSE would mean COM was already initialized on
        // this thread, so each SetUp relies on the CoUninitialize of the test before it.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        ASSERT_EQ(RegisterLibrary(L"\\ZRPda\\Platform.dll"), S_OK);
        ASSERT_EQ(RegisterLibrary(L"\\ZRPda\\MenuRoute.dll"), S_OK);
        ASSERT_EQ(RegisterLibrary(L"\\ZRPda\\SharedUI.dll"), S_OK);
        // The system module is not part of this test: its missing-module box is answered.
        oslayer::dialog::SetAutoAnswer({IDOK});
        parent = testwin::Make(nullptr, nullptr, WS_VISIBLE, L"launcher");
        MoveWindow(parent, 0, 0, 240, 320, TRUE);
        ASSERT_EQ(CoCreateInstance(CLSID_Platform, nullptr, CLSCTX_ALL, IID_IZrPlatformFrame,
                                   reinterpret_cast<void**>(&platform)),
                  S_OK);
        ASSERT_EQ(platform->CreateFrame(parent, &frame), S_OK);
        Pump();
        oslayer::dialog::SetAutoAnswer({});
        // Boxes from the start-up are forgotten here, so a test can count its own from zero.
        oslayer::dialog::ClearBoxLog();
    }
    void TearDown() override {
        if (platform) platform->Release();
        if (IsWindow(parent)) DestroyWindow(parent);
        Pump();
        CoUninitialize();
    }
    // Posted as the threads post it; texts the frame frees are BSTRs.
    void PostWait(WPARAM kind, const wchar_t* text = nullptr) {
        // The frame takes over the string, so it must not be freed here. A kind without text
        // travels with a zero lParam.
        PostMessage(frame, WM_WAIT_COMMAND, kind, reinterpret_cast<LPARAM>(text ? SysAllocString(text) : nullptr));
    }
    void PostTip(WORD sound, const wchar_t* text) {
        // The sound goes in the low word and TIP_TAG in the high word, which is what marks the
        // message as a tip.
        PostMessage(frame, WM_MODULE_NOTIFY, MAKEWPARAM(sound, TIP_TAG), reinterpret_cast<LPARAM>(SysAllocString(text)));
    }

    HWND parent = nullptr;
    HWND frame = nullptr;
    IZrPlatformFrame* platform = nullptr;
};

TEST_F(FrameTest, TitleStatusAndWaitViewsInTheFrame) {
    // Title and counter name are posted as plain pointers, not BSTRs, and are read only once Pump
    // runs; static storage keeps them valid until then and beyond.
    static const wchar_t kTitle[] = L"主菜单";
    static const wchar_t kCounter[] = L"未上传";
    PostMessage(frame, WM_TITLE_TEXT, 0, reinterpret_cast<LPARAM>(kTitle));
    PostMessage(frame, WM_TITLE_COUNTER, reinterpret_cast<WPARAM>(kCounter), 4);
    PostMessage(frame, WM_TITLE_COUNTER_INC, reinterpret_cast<WPARAM>(kCounter), 1);
    PostMessage(frame, WM_STATUS_NOTIFY, STATUS_SIGNAL, 3);
    PostMessage(frame, WM_STATUS_NOTIFY, STATUS_BATTERY, 4090);
    PostMessage(frame, WM_STATUS_NOTIFY, STATUS_NETWORK, 3);
    PostMessage(frame, WM_STATUS_NOTIFY, STATUS_CAPS, 2);
    Pump();
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, Gallery("sharedui_frame.png")));

    PostWait(WAIT_TASK_START);
    PostWait(WAIT_CAPTION, L"系统模块");
    for (int i = 0; i < 9; ++i) PostWait(WAIT_LINE_INFO, L"正在下载基础数据");
    PostWait(WAIT_LINE_DATA, L"已下载 3/5");
    Pump();
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, Gallery("sharedui_frame_wait.png")));
    // The wait view is the one visible child that is a dialog over the view area.
    bool waitShown = false;
    for (const auto& w : Windows(frame)) {
        RECT rc{};
        GetWindowRect(w.hwnd, &rc);
        // The launcher sits at the screen's origin, so screen rows equal frame rows. A view from
        // 22 to 298 passes with 22 > 20, 298 < 300 and a height of 276 > 200; the height keeps
        // smaller dialogs out.
        waitShown |= w.className == L"Dialog" && rc.top > 20 && rc.bottom < 300 && rc.bottom - rc.top > 200;
    }
    EXPECT_TRUE(waitShown);
    PostWait(WAIT_TASK_END);
    Pump();
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, Gallery("sharedui_frame_wait_done.png")));

    PostTip(104, L"电量低于20%，请及时充电！");
    Pump();
    // The whole screen is saved rather than the frame, so the tip is in the picture even if it is
    // a window of its own.
    EXPECT_TRUE(oslayer::window::SaveScreenPng(Gallery("sharedui_frame_tip.png")));
}

// Each battery box as it stands over the frame, answered once it was pictured.
TEST_F(FrameTest, EveryBatteryBox) {
    struct Shot {
        LPARAM reading;
        const char* file;
    };
    const Shot shots[] = {
        {2018, "sharedui_battery_20.png"},
        {1013, "sharedui_battery_15.png"},
        {1008, "sharedui_battery_10.png"},
        {65535 * 1000 + 3, "sharedui_battery_5.png"},
    };
    size_t next = 0;
    // Runs while a battery box is open: the box's own message loop delivers WM_APP here. It
    // pictures the box, then answers it, which lets the frame's handler return.
    testwin::Handler answer = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != WM_APP) return DefWindowProc(hwnd, msg, wParam, lParam);
        const auto open = oslayer::dialog::OpenBoxes();
        if (open.empty()) {
            // No box yet, so the look is repeated through the queue. wParam counts the tries and
            // stops the reposting at 1000, so a box that fails to appear cannot keep the queue
            // busy for good.
            if (wParam < 1000) PostMessage(hwnd, WM_APP, wParam + 1, 0);
            return 0;
        }
        oslayer::window::PaintPending();
        EXPECT_TRUE(oslayer::window::SaveScreenPng(Gallery(shots[next].file)));
        ++next;
        // Answered by the serial of the last open box, after the picture, since an answered box is
        // gone from the screen.
        oslayer::dialog::AnswerOpenBox(IDOK, open.back().serial);
        return 0;
    };
    HWND answerer = testwin::Make(&answer);
    for (const Shot& shot : shots) {
        // Posted, not sent: a sent message would not return until the box was answered, and the
        // answering message would not have been posted yet.
        PostMessage(frame, WM_STATUS_NOTIFY, STATUS_BATTERY, shot.reading);
        PostMessage(answerer, WM_APP, 0, 0);
        Pump();
    }
    // One picture per reading shows that each of them opened a box.
    EXPECT_EQ(next, 4u);
    ASSERT_EQ(oslayer::dialog::BoxLog().size(), 4u);
    EXPECT_EQ(oslayer::dialog::BoxLog()[3].text, L"电量低于 5%或更少，PDA会在30秒后关闭！");
    // The window holds the address of the local handler, so it has to go before the test returns.
    DestroyWindow(answerer);
}

// A tap on the icons opens the dialogs, as a person opens them.
TEST_F(FrameTest, TappingTheIconsOpensTheDialogs) {
    // Hidden windows are matched too, which is needed because the dialogs exist before they are
    // shown. The class is compared along with the id, and the first match wins.
    auto find = [&](const wchar_t* className, int id) -> HWND {
        for (const auto& w : oslayer::automation::ListWindows())
            if (w.className == className && w.id == id && IsChild(frame, w.hwnd)) return w.hwnd;
        return nullptr;
    };
    auto tap = [](HWND hwnd) {
        // A tap is a press and a release at the same point, given in the icon's client
        // coordinates.
        SendMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        Pump();
    };
    HWND bluetoothIcon = find(L"Static", 214);
    HWND networkIcon = find(L"Static", 215);
    ASSERT_NE(bluetoothIcon, nullptr);
    ASSERT_NE(networkIcon, nullptr);
    // The Bluetooth dialog is the frame's dialog with the device list.
    HWND list = find(L"ListBox", 224);
    ASSERT_NE(list, nullptr);
    // The dialog is reached through a control whose id is known; the network dialog is found the
    // same way from its OK button.
    HWND bluetooth = GetParent(list);
    EXPECT_FALSE(IsWindowVisible(bluetooth));
    tap(bluetoothIcon);
    EXPECT_TRUE(IsWindowVisible(bluetooth));
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, Gallery("sharedui_frame_bluetooth.png")));
    // The same icon closes what it opened, so the second tap must hide the dialog.
    tap(bluetoothIcon);
    EXPECT_FALSE(IsWindowVisible(bluetooth));

    HWND ok = find(L"Button", 206);
    ASSERT_NE(ok, nullptr);
    HWND netSetup = GetParent(ok);
    tap(networkIcon);
    EXPECT_TRUE(IsWindowVisible(netSetup));
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, Gallery("sharedui_frame_network.png")));
}

}  // namespace
