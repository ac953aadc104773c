// CModuleViewMgr: the notice and close requests of DeleteAllViews as they
// are posted, views that delete themselves on close, and the views left
// when the manager goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include <oslayer/winlib.h>

#include "CLogger.h"
#include "CModuleViewMgr.h"
#include "ZrMessageDef.h"
#include "testsupport/device_root.h"
#include "testsupport/host_tools.h"

namespace {

struct Posted {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Takes the calling thread's posted messages without dispatching them.
std::vector<Posted> TakePosted() {
    std::vector<Posted> out;
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_MODULE_NOTIFY || msg.message == WM_CLOSE)
            out.push_back({msg.hwnd, msg.message, msg.wParam, msg.lParam});
    }
    return out;
}

void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

int g_viewsDeleted = 0;

// A view the way a module makes one: a window of the frame, closing itself
// on WM_CLOSE; with `selfDeleting` it also deletes itself when its window
// is gone, after telling the manager.
class TestView : public CWindowImpl<TestView> {
public:
    DECLARE_WND_CLASS(L"UiViewMgrView")

    TestView(CModuleViewMgr* manager, bool selfDeleting) : m_manager(manager), m_selfDeleting(selfDeleting) {}
    ~TestView() override { ++g_viewsDeleted; }

    BEGIN_MSG_MAP(TestView)
        MESSAGE_HANDLER(WM_CLOSE, OnClose)
    END_MSG_MAP()

    LRESULT OnClose(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
        closeWParam = wParam;
        closeLParam = lParam;
        DestroyWindow();
        return 0;
    }
    void OnFinalMessage(HWND) override {
        if (!m_selfDeleting) return;
        m_manager->RemoveView(this);
        delete this;
    }

    WPARAM closeWParam = 0;
    LPARAM closeLParam = -1;

private:
    CModuleViewMgr* m_manager;
    bool m_selfDeleting;
};

class ViewMgr : public ::testing::Test {
protected:
    void SetUp() override {
        g_viewsDeleted = 0;
        ASSERT_NE(frame.Create(L"STATIC", nullptr, RECT{0, 0, 240, 320}, L"frame", WS_POPUP), nullptr);
        manager.SetPostWnd(frame);
    }
    void TearDown() override {
        if (frame.IsWindow()) frame.DestroyWindow();
    }
    TestView* AddView(bool selfDeleting = false) {
        auto* view = new TestView(&manager, selfDeleting);
        EXPECT_NE(view->Create(frame, RECT{0, 0, 240, 300}, L"view", WS_CHILD), nullptr);
        manager.AddView(view, &kClassKey);
        return view;
    }
    static inline const int kClassKey = 0;
    CWindow frame;
    CModuleViewMgr manager;
};

TEST_F(ViewMgr, DeleteAllViewsTellsTheFrameThenClosesEachViewInOrder) {
    TestView* views[3] = {AddView(), AddView(), AddView()};
    TakePosted();
    manager.DeleteAllViews();
    auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 4u);
    EXPECT_EQ(posted[0].hwnd, frame.m_hWnd);
    EXPECT_EQ(posted[0].message, WM_MODULE_NOTIFY);
    EXPECT_EQ(posted[0].message, 1132u);
    EXPECT_EQ(posted[0].wParam, 1027u);
    EXPECT_EQ(posted[0].lParam, (3 << 16) | 1);
    const LPARAM closes[3] = {3, (1 << 16) | 3, (2 << 16) | 3};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posted[i + 1].hwnd, views[i]->m_hWnd);
        EXPECT_EQ(posted[i + 1].message, static_cast<UINT>(WM_CLOSE));
        EXPECT_EQ(posted[i + 1].wParam, 1027u);
        EXPECT_EQ(posted[i + 1].lParam, closes[i]);
    }
}

TEST_F(ViewMgr, AViewWithoutAWindowCountsButIsNotAskedToClose) {
    TestView* views[3] = {AddView(), AddView(), AddView()};
    views[1]->DestroyWindow();
    TakePosted();
    manager.DeleteAllViews();
    auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].lParam, (3 << 16) | 1);
    EXPECT_EQ(posted[1].hwnd, views[0]->m_hWnd);
    EXPECT_EQ(posted[1].lParam, 3);
    EXPECT_EQ(posted[2].hwnd, views[2]->m_hWnd);
    EXPECT_EQ(posted[2].lParam, (2 << 16) | 3);
}

TEST_F(ViewMgr, TheCountIsLogged) {
    AddView();
    AddView();
    manager.DeleteAllViews();
    CLogger::GetLogFile()->Close();
    const std::string text = testsupport::RestoredLogs(testsupport::DeviceRoot());
    EXPECT_NE(text.find("[DEBUG][FREELIBRORY ]  Delete all views  2"), std::string::npos) << text;
}

TEST_F(ViewMgr, AViewThatDeletesItselfOnCloseIsDeletedOnce) {
    AddView();
    TestView* selfDeleting = AddView(true);
    AddView();
    manager.DeleteAllViews();
    Pump();  // every view closes; the middle one deletes itself
    EXPECT_EQ(g_viewsDeleted, 1);
    EXPECT_EQ(manager.GetViewCount(), 2);
    for (int i = 0; i < manager.GetViewCount(); ++i) EXPECT_NE(manager.GetViewAt(i), selfDeleting);

    // A second round counts only the views the manager still owns.
    TakePosted();
    manager.DeleteAllViews();
    auto posted = TakePosted();
    ASSERT_EQ(posted.size(), 1u);  // their windows are gone: no close requests
    EXPECT_EQ(posted[0].lParam, (2 << 16) | 1);
}

TEST_F(ViewMgr, TheManagerDeletesTheViewsLeftWhenItGoes) {
    {
        CModuleViewMgr local;
        local.SetPostWnd(frame);
        for (int i = 0; i < 3; ++i) {
            auto* view = new TestView(&local, i == 1);
            ASSERT_NE(view->Create(frame, RECT{0, 0, 10, 10}, L"v", WS_CHILD), nullptr);
            local.AddView(view, &kClassKey);
        }
        // One window already closed, the others still open.
        local.GetViewAt(0)->DestroyWindow();
        EXPECT_EQ(local.GetViewCount(), 3);
    }
    EXPECT_EQ(g_viewsDeleted, 3);
    // The windows still open outlive their objects without reaching them.
    Pump();
    frame.DestroyWindow();
    EXPECT_EQ(g_viewsDeleted, 3);
}

TEST_F(ViewMgr, ViewsAreFoundByClassKeyAndCanBeGivenUp) {
    static const int otherKey = 0;
    TestView* a = AddView();
    auto* b = new TestView(&manager, false);
    manager.AddView(b, &otherKey);
    EXPECT_EQ(manager.FindView(&kClassKey), a);
    EXPECT_EQ(manager.FindView(&otherKey), b);
    EXPECT_EQ(manager.GetClassKeyAt(1), &otherKey);
    EXPECT_EQ(manager.FindView(nullptr), nullptr);
    manager.AddView(b, &otherKey);  // held once only
    EXPECT_EQ(manager.GetViewCount(), 2);
    EXPECT_TRUE(manager.RemoveView(b));
    EXPECT_FALSE(manager.RemoveView(b));
    EXPECT_EQ(manager.FindView(&otherKey), nullptr);
    delete b;
    EXPECT_EQ(g_viewsDeleted, 1);
}

}  // namespace
