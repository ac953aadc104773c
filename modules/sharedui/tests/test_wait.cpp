// The wait view: what each sequence of wait commands leaves on the box.
#include "SharedUITest.h"

using namespace sharedui_test;

namespace {

// One message to the wait view; a null text is sent as lParam 0.
struct Command {
    WPARAM kind;
    const wchar_t* text;
};

// The commands to send, followed by what the view must report after the last of them. States in
// between are not checked.
struct WaitCase {
    const char* name;
    std::vector<Command> commands;
    unsigned position;
    const wchar_t* caption;
    const wchar_t* line;
    bool error;
    const wchar_t* label;
};

std::vector<Command> Lines(WPARAM kind, int count, const wchar_t* text = L"line") {
    return std::vector<Command>(size_t(count), Command{kind, text});
}

std::vector<Command> Join(std::vector<Command> a, const std::vector<Command>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// The bar's steps shrink as lines arrive: seven lines give 56, eight each; the next four add 20 to
// reach 76, five more add 15 to reach 91, and the last nine add 9 to reach 100, where it stays.
// Info and debug lines advance it, even with a null text; data and error lines do not. The label
// shows the error mark first, then the ready text at 100, otherwise the percentage. Cases without
// WAIT_TASK_START keep the initial caption, since that command is what clears it.
TEST_F(SharedUITest, WaitCommandSequences) {
    Start();
    const std::vector<WaitCase> cases = {
        {"created", {}, 0, L"请稍等...", L"", false, L"进行 0%"},
        {"start clears", {{WAIT_CAPTION, L"登录"}, {WAIT_LINE_INFO, L"a"}, {WAIT_TASK_START, nullptr}}, 0, L"", L"", false,
         L"进行 0%"},
        {"one info line", {{WAIT_TASK_START, nullptr}, {WAIT_LINE_INFO, L"连接服务器"}}, 8, L"", L"连接服务器", false,
         L"进行 8%"},
        {"debug lines advance too", Join({{WAIT_TASK_START, nullptr}}, Lines(WAIT_LINE_DEBUG, 7)), 56, L"", L"line",
         false, L"进行 56%"},
        {"eleven lines", Join({{WAIT_TASK_START, nullptr}}, Lines(WAIT_LINE_INFO, 11)), 76, L"", L"line", false,
         L"进行 76%"},
        {"sixteen lines", Join({{WAIT_TASK_START, nullptr}}, Lines(WAIT_LINE_INFO, 16)), 91, L"", L"line", false,
         L"进行 91%"},
        {"the 25th line reaches 100", Join({{WAIT_TASK_START, nullptr}}, Lines(WAIT_LINE_INFO, 25)), 100, L"", L"line",
         false, L"就绪"},
        {"30 lines stay at 100", Join({{WAIT_TASK_START, nullptr}}, Lines(WAIT_LINE_INFO, 30)), 100, L"", L"line",
         false, L"就绪"},
        {"data lines do not advance", {{WAIT_TASK_START, nullptr}, {WAIT_LINE_INFO, L"a"}, {WAIT_LINE_DATA, L"数据"}}, 8,
         L"", L"数据", false, L"进行 8%"},
        {"error marks and keeps the position",
         {{WAIT_TASK_START, nullptr}, {WAIT_LINE_INFO, L"a"}, {WAIT_LINE_ERROR, L"失败"}}, 8, L"", L"失败", true,
         L"错误"},
        {"data after error is normal again",
         {{WAIT_TASK_START, nullptr}, {WAIT_LINE_INFO, L"a"}, {WAIT_LINE_ERROR, L"失败"}, {WAIT_LINE_DATA, L"d"}}, 8,
         L"", L"d", false, L"进行 8%"},
        {"end fills the bar", {{WAIT_TASK_START, nullptr}, {WAIT_LINE_INFO, L"a"}, {WAIT_TASK_END, nullptr}}, 100, L"",
         L"a", false, L"就绪"},
        {"end after an error keeps the mark", {{WAIT_LINE_ERROR, L"e"}, {WAIT_TASK_END, nullptr}}, 100, L"请稍等...",
         L"e", true, L"错误"},
        {"caption", {{WAIT_TASK_START, nullptr}, {WAIT_CAPTION, L"系统模块"}}, 0, L"系统模块", L"", false, L"进行 0%"},
        {"null text is empty", {{WAIT_LINE_INFO, L"x"}, {WAIT_LINE_INFO, nullptr}}, 16, L"请稍等...", L"", false,
         L"进行 16%"},
        {"unknown kinds change nothing", {{WAIT_LINE_INFO, L"x"}, {3, L"y"}, {99, L"z"}}, 8, L"请稍等...", L"x", false,
         L"进行 8%"},
    };
    for (const WaitCase& c : cases) {
        // All cases share the same checks below, so only the name tells which one failed.
        SCOPED_TRACE(c.name);
        // A fresh box for each case.
        SendMessage(Wait().m_hWnd, WM_INITDIALOG, 0, 0);
        for (const Command& command : c.commands) {
            // The sender's buffer is reused at once: the view keeps its own copy.
            wchar_t buffer[64] = {};
            // Copies at most 63 characters, so the last of the 64 zeroed elements always ends the
            // string.
            if (command.text) wcsncpy(buffer, command.text, 63);
            SendMessage(Wait().m_hWnd, WM_WAIT_COMMAND, command.kind,
                        command.text ? reinterpret_cast<LPARAM>(buffer) : 0);
            wcscpy(buffer, L"overwritten");
        }
        // Read after the buffer has been overwritten and has gone out of scope, so a view that
        // kept the pointer would fail here.
        EXPECT_EQ(Wait().Position(), c.position);
        EXPECT_EQ(Wait().Caption(), c.caption);
        EXPECT_EQ(Wait().Text(), c.line);
        EXPECT_EQ(Wait().IsError(), c.error);
        EXPECT_EQ(Wait().Label(), c.label);
    }
}

// Checks single pixels at places worked out from the box. The bar's frame starts 12 to the right
// and 22 below the box corner, and one more pixel to the right lies inside it.
TEST_F(SharedUITest, WaitBoxPaintsOnlyItsBoxWithBarAndMark) {
    Start();
    // A hidden window gets no paint, so the view must be shown before its pixels can be read.
    ShowWindow(Wait().m_hWnd, SW_SHOW);
    SendMessage(Wait().m_hWnd, WM_WAIT_COMMAND, WAIT_TASK_START, 0);
    SendMessage(Wait().m_hWnd, WM_WAIT_COMMAND, WAIT_CAPTION, reinterpret_cast<LPARAM>(L"系统模块"));
    // Six lines stay below the 56 that seven give, so the bar is only partly filled: its left end
    // must be green while the right end still has the unfilled colour.
    for (int i = 0; i < 6; ++i)
        SendMessage(Wait().m_hWnd, WM_WAIT_COMMAND, WAIT_LINE_INFO, reinterpret_cast<LPARAM>(L"正在下载基础数据"));
    Pump();
    const RECT box = Wait().Box();
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 100);
    EXPECT_EQ(box.right, 220);
    EXPECT_EQ(box.bottom, 180);
    const HWND w = Wait().m_hWnd;
    // Caption bar, the bar's frame, its green part, and the frame colour
    // showing through around the box.
    EXPECT_EQ(Pixel(w, box.left + 3, box.top + 3), RGB(191, 191, 191));
    EXPECT_EQ(Pixel(w, box.left + 12 + 1, box.top + 22 + 5), RGB(158, 195, 89));
    EXPECT_EQ(Pixel(w, box.right - 14, box.top + 22 + 5), RGB(127, 147, 172));
    EXPECT_EQ(Pixel(w, 2, 2), RGB(246, 246, 254));
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, GalleryFile("sharedui_wait_progress.png")));

    // An error line leaves the position alone, so the pixel tested before is still in the filled
    // part; only its colour turns from green to red.
    SendMessage(Wait().m_hWnd, WM_WAIT_COMMAND, WAIT_LINE_ERROR, reinterpret_cast<LPARAM>(L"网络连接失败"));
    Pump();
    EXPECT_EQ(Pixel(w, box.left + 12 + 1, box.top + 22 + 5), RGB(200, 50, 50));
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, GalleryFile("sharedui_wait_error.png")));
}
