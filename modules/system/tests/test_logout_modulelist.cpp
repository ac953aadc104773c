/*
 * Tests the logout view's waiting for background work and the module list's reading of its
 * manifest file. The logout part swaps in its own busy probe and steps a virtual clock, so five
 * minutes of waiting pass at once. The list part writes manifests byte by byte and compares the
 * rows shown after FillList.
 */
#include <gtest/gtest.h>

#include <string>

#include "CLogoutView.h"
#include "CModuleListView.h"
#include "GlobalBiz.h"
#include "ModuleViews.h"
#include "SystemState.h"
#include "ViewTestSupport.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"

using viewtest::ViewTest;

namespace {

// A global, because the probe is a plain function pointer and cannot carry state of its own.
int g_busy = 0;
int Busy() { return g_busy; }

int LogoutsDone(const std::vector<systest::Notice>& codes) {
    int n = 0;
    for (const auto& c : codes) n += c.wParam == FRAME_LOGOUT_DONE;
    return n;
}

}  // namespace

TEST_F(ViewTest, LogoutIsReportedOnceThePeriodicWorkRests) {
    // The probe is static and shared by all logout views, so the old one is kept and put back at
    // the end.
    int (*const original)() = CLogoutView::BusyProbe;
    CLogoutView::BusyProbe = &Busy;
    m_module->StartFunc(2, 0, nullptr, nullptr);
    Pump();
    HWND v = CurrentView();
    theBiz.pUserInfo->sysInt1 = 3;

    // Idle: at once.
    g_busy = 0;
    Notify(TASK_LOGOUT_DONE, 0);
    auto codes = FrameCodes();
    ASSERT_EQ(LogoutsDone(codes), 1);
    // The value of sysInt1 set above travels to the frame with the code.
    EXPECT_EQ(codes.back().lParam, 3);

    // Busy for good: 30 waits of 10 s on the virtual clock, then reported anyway,
    // while the window thread keeps serving its messages.
    oslayer::clock::SetManual(true);
    g_busy = 1;
    Notify(TASK_LOGOUT_DONE, 0);
    // After 29 of the 30 waits the count is still 1, the logout reported while idle. Each step
    // needs Pump, as the window thread acts on the new time only while it handles messages.
    for (int i = 0; i < 29; ++i) {
        oslayer::clock::Advance(CLogoutView::kWaitMs);
        Pump();
    }
    EXPECT_EQ(LogoutsDone(FrameCodes()), 1);
    EXPECT_TRUE(IsWindow(v));
    oslayer::clock::Advance(CLogoutView::kWaitMs);
    Pump();
    EXPECT_EQ(LogoutsDone(FrameCodes()), 2);
    const std::string log = systest::LogText();
    // The log counts the waits from 0, so 30 waits end at 29.
    EXPECT_NE(log.find("等待异步任务退出 0"), std::string::npos);
    EXPECT_NE(log.find("等待异步任务退出 29"), std::string::npos);
    EXPECT_EQ(log.find("等待异步任务退出 30"), std::string::npos);
    oslayer::clock::SetManual(false);

    SystemState::SetModuleMessage(L"注销中");
    Notify(TASK_LOGOUT_PROGRESS, 0);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"注销中"});
    Click(v, IDCANCEL);
    EXPECT_EQ(m_platform->endViews, 1);
    CLogoutView::BusyProbe = original;
}

namespace {

// Builds one manifest entry: three texts, each behind a single length byte, then the version as
// four bytes, lowest first. 16777219 is 0x01000003 and is shown as 1.0.0.3.
std::string Record(const std::string& clsid, const std::string& name, const std::string& file, uint32_t version) {
    std::string r;
    r += static_cast<char>(clsid.size()) + clsid;
    r += static_cast<char>(name.size()) + name;
    r += static_cast<char>(file.size()) + file;
    for (int i = 0; i < 4; ++i) r += static_cast<char>((version >> (8 * i)) & 0xFF);
    return r;
}

const std::string kClsid = "{A188E731-66E1-4FE1-8ABC-57F32E292BEB}";

std::vector<std::vector<std::wstring>> Rows(CFdxListCtrl& list) {
    std::vector<std::vector<std::wstring>> rows;
    for (int i = 0; i < list.GetItemCount(); ++i) {
        std::vector<std::wstring> row;
        for (int c = 0; c < 3; ++c) {
            wchar_t text[64] = {};
            list.GetItemText(i, c, text, 64);
            row.push_back(text);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST_F(ViewTest, ModuleListShowsTheManifest) {
    const std::wstring manifest = systest::AppPath() + L"/commondllmsg";
    // GBK names as the dispatcher writes them.
    const std::string system = "\xCF\xB5\xCD\xB3\xC4\xA3\xBF\xE9";  // 系统模块
    // The second case cuts its last record after 20 bytes, inside the class id, which takes 39
    // with its length byte. The complete record before it must still be listed.
    struct Case {
        std::string bytes;
        std::vector<std::vector<std::wstring>> rows;
    } cases[] = {
        {std::string(1, '\x02') + Record(kClsid, system, "System.dll", 16777219) + Record(kClsid, "X", "X.dll", 0),
         {{L"系统模块", L"1.0.0.3", L""}, {L"X", L"0.0.0.0", L"未安装"}}},
        // Three announced, the file ends inside the second.
        {std::string(1, '\x03') + Record(kClsid, system, "System.dll", 1) + Record(kClsid, "X", "X.dll", 0).substr(0, 20),
         {{L"系统模块", L"0.0.0.1", L""}}},
    };
    ShowModuleView(202);
    CModuleListView* view = GetView<CModuleListView>();
    for (const Case& c : cases) {
        systest::WriteFile(manifest, c.bytes);
        // The same view is filled again for each case, so the old rows have to go before the new
        // ones come.
        view->FillList();
        EXPECT_EQ(Rows(view->List()), c.rows);
    }
    // The first showing fills from its timer; no manifest leaves an empty list.
    DeleteFile(manifest.c_str());
    view->FillList();
    EXPECT_TRUE(Rows(view->List()).empty());
    systest::WriteFile(manifest, cases[0].bytes);
    view->FillList();
    Screenshot("module_list_view");
}
