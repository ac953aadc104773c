// Window objects of the window-class library: subclassing, stacked and
// foreign procedures, the end of a window inside its own handler, reflection
// with owner draw, contained windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "oslayer/winlib.h"
#include "window/tests/oswm_helpers.h"

using namespace oswmtest;

namespace {

using Log = std::vector<std::string>;

// Sends and posts messages to real windows and compares the order in which handlers log them. The
// helper classes write into a log owned by the test and held by reference, so the log must outlive
// them. Messages run from the newest bound object down to the window's own procedure until one of
// them handles the message. Where a test ends with a RouteCount of 0, it proves that no binding is
// left behind for the next one.
constexpr UINT kMine = WM_USER + 1;
constexpr UINT kOther = WM_USER + 2;
constexpr UINT kNobody = WM_USER + 3;
constexpr UINT kAgain = WM_USER + 5;

// The window's own procedure: logs and answers 1000 + the message.
struct Original {
    explicit Original(Log& log) {
        // Messages in the 100 numbers from WM_USER are logged and answered, so 1002 as the result
        // of kOther proves that the message came all the way down. The rest needs DefWindowProc,
        // or creation and destruction would not work.
        handler = [&log](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            if (msg >= WM_USER && msg < WM_USER + 100) {
                log.push_back("orig " + std::to_string(msg - WM_USER));
                return 1000 + msg - WM_USER;
            }
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
    }
    Handler handler;
};

// Handles one message; passes everything else on.
class Hook : public CWindowImpl<Hook> {
public:
    // The object keeps the log by reference and takes just the message given as handles; the
    // others in the range are logged and passed down.
    Hook(Log& log, std::string name, UINT handles) : log_(log), name_(std::move(name)), handles_(handles) {}

    BEGIN_MSG_MAP(Hook)
        MESSAGE_RANGE_HANDLER(WM_USER, WM_USER + 99, OnUser)
    END_MSG_MAP()

    LRESULT OnUser(UINT msg, WPARAM, LPARAM, BOOL& bHandled) {
        log_.push_back(name_ + " " + std::to_string(msg - WM_USER));
        if (msg != handles_) {
            // With bHandled FALSE the 0 returned below is dropped and the next procedure gives the
            // answer: kOther sent to a kMine hook yields 1002, not 0.
            bHandled = FALSE;
            return 0;
        }
        // A message sent to the window again from inside starts at the top.
        if (resend) SendMessage(kAgain);
        return 11;
    }
    // Set while a test wants the nested send. It does not recurse as long as the hook handles
    // something other than kAgain, because kAgain then leaves OnUser at the check before the send.
    bool resend = false;

private:
    Log& log_;
    std::string name_;
    UINT handles_;
};

LRESULT ForeignProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A bare window procedure has no object to keep its state in, so the procedure it replaced lives
// here. It must be set before ForeignProc gets its first message, as each one is passed on to it.
WNDPROC gForeignPrevious = nullptr;
Log* gForeignLog = nullptr;

LRESULT ForeignProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg >= WM_USER && msg < WM_USER + 100 && gForeignLog)
        gForeignLog->push_back("foreign " + std::to_string(msg - WM_USER));
    return CallWindowProc(gForeignPrevious, hwnd, msg, wParam, lParam);
}

// All bound objects share this one procedure. Finding it on a window shows that the window is
// routed, but not to which object.
const WNDPROC kRouted = oslayer::winlib::WindowProc;

WNDPROC ProcOf(HWND hwnd) { return reinterpret_cast<WNDPROC>(GetWindowLong(hwnd, GWL_WNDPROC)); }

}  // namespace

TEST(WinlibSubclass, RoutesToTheMapAndTheRestToTheOriginalProcedure) {
    Log log;
    Original original(log);
    HWND hwnd = testwin::Make(&original.handler);
    ASSERT_TRUE(hwnd);
    const WNDPROC own = ProcOf(hwnd);
    Hook hook(log, "hook", kMine);

    EXPECT_FALSE(hook.SubclassWindow(nullptr));
    ASSERT_TRUE(hook.SubclassWindow(hwnd));
    EXPECT_EQ(hook.m_hWnd, hwnd);
    // The object remembers the procedure it replaced, which is what unhandled messages go to and
    // what UnsubclassWindow puts back.
    EXPECT_EQ(hook.m_pfnSuperWindowProc, own);
    EXPECT_EQ(ProcOf(hwnd), kRouted);
    EXPECT_FALSE(hook.SubclassWindow(hwnd));  // already has its window

    EXPECT_EQ(SendMessage(hwnd, kMine, 0, 0), 11);
    // The hook sees the message first but declines it, so the caller gets the original's 1000 + 2.
    EXPECT_EQ(SendMessage(hwnd, kOther, 0, 0), 1002);
    EXPECT_EQ(log, (Log{"hook 1", "hook 2", "orig 2"}));
    // Posted messages take the same way.
    log.clear();
    PostMessage(hwnd, kMine, 0, 0);
    Pump();
    EXPECT_EQ(log, (Log{"hook 1"}));
    EXPECT_EQ(oslayer::winlib::RouteCount(), 1u);

    EXPECT_EQ(hook.UnsubclassWindow(), hwnd);
    EXPECT_EQ(hook.m_hWnd, nullptr);
    EXPECT_EQ(ProcOf(hwnd), own);
    log.clear();
    EXPECT_EQ(SendMessage(hwnd, kMine, 0, 0), 1001);
    EXPECT_EQ(log, (Log{"orig 1"}));
    // A second release finds no window and returns null instead of touching the old one.
    EXPECT_EQ(hook.UnsubclassWindow(), nullptr);
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);

    DestroyWindow(hwnd);
    EXPECT_FALSE(hook.SubclassWindow(hwnd));  // a dead window
}

TEST(WinlibSubclass, StackedObjectsAndAForeignProcedureBetweenThem) {
    Log log;
    Original original(log);
    HWND hwnd = testwin::Make(&original.handler);
    const WNDPROC own = ProcOf(hwnd);
    Hook lower(log, "lower", kMine);
    Hook upper(log, "upper", kOther);
    ASSERT_TRUE(lower.SubclassWindow(hwnd));
    gForeignLog = &log;
    gForeignPrevious = reinterpret_cast<WNDPROC>(SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ForeignProc)));
    // The foreign code sees the shared procedure as its predecessor, so its calls down lead back
    // into the library, which must then go on with the object below it.
    EXPECT_EQ(gForeignPrevious, kRouted);
    ASSERT_TRUE(upper.SubclassWindow(hwnd));
    EXPECT_EQ(upper.m_pfnSuperWindowProc, ForeignProc);

    // Nobody on the way takes kNobody, so it passes upper, foreign and lower and ends at the
    // original, which answers 1000 + 3.
    EXPECT_EQ(SendMessage(hwnd, kNobody, 0, 0), 1003);
    EXPECT_EQ(log, (Log{"upper 3", "foreign 3", "lower 3", "orig 3"}));
    log.clear();
    // The lower object handles kMine and the chain stops there; its 11 travels back up through the
    // foreign procedure and the upper object, and the original logs nothing.
    EXPECT_EQ(SendMessage(hwnd, kMine, 0, 0), 11);
    EXPECT_EQ(log, (Log{"upper 1", "foreign 1", "lower 1"}));

    // A send from the lower object's handler goes through the whole chain.
    log.clear();
    // The lower object is in the middle of kMine when it sends kAgain. The position reached by the
    // outer message must not leak into the inner one: kAgain starts at upper again and runs down
    // to the original before the outer handler returns.
    lower.resend = true;
    SendMessage(hwnd, kMine, 0, 0);
    lower.resend = false;
    EXPECT_EQ(log, (Log{"upper 1", "foreign 1", "lower 1", "upper 5", "foreign 5", "lower 5", "orig 5"}));

    // The upper object leaves: the foreign procedure is on top again.
    EXPECT_EQ(upper.UnsubclassWindow(), hwnd);
    EXPECT_EQ(ProcOf(hwnd), ForeignProc);
    log.clear();
    SendMessage(hwnd, kNobody, 0, 0);
    EXPECT_EQ(log, (Log{"foreign 3", "lower 3", "orig 3"}));

    // The lower one cannot leave without cutting the foreign one off, unless forced.
    EXPECT_EQ(lower.UnsubclassWindow(), nullptr);
    EXPECT_EQ(lower.m_hWnd, hwnd);
    // Forced, the object lets go although ForeignProc stays on the window. ForeignProc still calls
    // the shared procedure, which has no object left here and hands the message straight to the
    // original.
    EXPECT_EQ(lower.UnsubclassWindow(TRUE), hwnd);
    log.clear();
    EXPECT_EQ(SendMessage(hwnd, kMine, 0, 0), 1001);
    EXPECT_EQ(log, (Log{"foreign 1", "orig 1"}));

    // Bound again on top of the foreign procedure, which leads back here.
    ASSERT_TRUE(lower.SubclassWindow(hwnd));
    log.clear();
    EXPECT_EQ(SendMessage(hwnd, kNobody, 0, 0), 1003);
    EXPECT_EQ(log, (Log{"lower 3", "foreign 3", "orig 3"}));
    EXPECT_EQ(lower.UnsubclassWindow(), hwnd);
    EXPECT_EQ(ProcOf(hwnd), ForeignProc);
    log.clear();
    EXPECT_EQ(SendMessage(hwnd, kNobody, 0, 0), 1003);
    EXPECT_EQ(log, (Log{"foreign 3", "orig 3"}));
    // ForeignProc has no object that could remove it, so the test puts the first procedure back by
    // hand before the window goes.
    SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    DestroyWindow(hwnd);
    gForeignLog = nullptr;
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}

TEST(WinlibSubclass, AnObjectDestroyedWithItsWindowStopsBeingCalled) {
    Log log;
    Original original(log);
    HWND hwnd = testwin::Make(&original.handler);
    {
        // The hook leaves its scope while the window is still alive. Its destructor has to undo
        // the binding, or the next message would call a dead object; the 1001 below shows that the
        // original answers instead.
        Hook hook(log, "hook", kMine);
        ASSERT_TRUE(hook.SubclassWindow(hwnd));
        EXPECT_EQ(SendMessage(hwnd, kMine, 0, 0), 11);
    }
    EXPECT_EQ(SendMessage(hwnd, kMine, 0, 0), 1001);
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
    DestroyWindow(hwnd);
}

namespace {

// Deletes itself when its window is gone; destroys its window from a key.
class SelfDestroying : public CWindowImpl<SelfDestroying> {
public:
    DECLARE_WND_CLASS(L"WinlibSelfDestroying")

    SelfDestroying(Log& log, HWND* finalWindow) : log_(log), finalWindow_(finalWindow) {}
    ~SelfDestroying() override { log_.push_back("deleted"); }

    BEGIN_MSG_MAP(SelfDestroying)
        MESSAGE_HANDLER(WM_CREATE, OnCreate)
        MESSAGE_HANDLER(WM_KEYDOWN, OnKey)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        // The object must know its window already while WM_CREATE runs, since handlers use m_hWnd.
        // The expected log entry is plain "create".
        log_.push_back(m_hWnd ? "create" : "create without window");
        bHandled = FALSE;
        return 0;
    }
    LRESULT OnKey(UINT, WPARAM, LPARAM, BOOL&) {
        log_.push_back("key");
        // WM_DESTROY runs inside this call, so "destroy" is logged between the two entries of this
        // handler, while OnFinalMessage has to wait.
        DestroyWindow();
        // Still alive here: the end waits for this handler to return.
        keysAfterDestroy_ += 1;
        log_.push_back(m_hWnd ? "key done, window kept" : "key done, window dropped");
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
        log_.push_back("destroy");
        bHandled = FALSE;
        return 0;
    }
    // Runs after the last message, with m_hWnd already cleared, so the window is known just from
    // the parameter. The handle is written to the caller's variable because the object is about to
    // vanish.
    void OnFinalMessage(HWND hwnd) override {
        log_.push_back(m_hWnd ? "final attached" : "final");
        *finalWindow_ = hwnd;
        // Has to stay the last statement, as no member may be used after it. It also means that
        // the object must come from new and that nobody else deletes it.
        delete this;
    }

private:
    Log& log_;
    HWND* finalWindow_;
    int keysAfterDestroy_ = 0;
};

}  // namespace

TEST(WinlibLifetime, AWindowDestroyedInsideItsOwnHandlerEndsAfterTheHandler) {
    Log log;
    HWND finalWindow = nullptr;
    // Never deleted by the test: the object frees itself in OnFinalMessage, so the pointer is dead
    // once the key message has returned.
    auto* window = new SelfDestroying(log, &finalWindow);
    HWND hwnd = window->Create(nullptr, RECT{0, 0, 60, 40}, L"", WS_POPUP | WS_VISIBLE);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(window->m_hWnd, hwnd);
    EXPECT_EQ(ProcOf(hwnd), kRouted);
    SendMessage(hwnd, WM_KEYDOWN, VK_RETURN, 0);
    // The key handler finishes with its window handle still set, and then come "final" and
    // "deleted". Had the object ended inside DestroyWindow, the counter and the second log entry
    // would have used freed memory.
    EXPECT_EQ(log, (Log{"create", "key", "destroy", "key done, window kept", "final", "deleted"}));
    EXPECT_EQ(finalWindow, hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}

TEST(WinlibLifetime, DestroyedFromOutsideTheEndComesBeforeDestroyWindowReturns) {
    Log log;
    HWND finalWindow = nullptr;
    auto* window = new SelfDestroying(log, &finalWindow);
    HWND parent = window->Create(nullptr, RECT{0, 0, 60, 40}, L"", WS_POPUP);
    auto* child = new SelfDestroying(log, &finalWindow);
    HWND inner = child->Create(parent, RECT{0, 0, 10, 10});
    ASSERT_TRUE(parent && inner);
    EXPECT_EQ(GetParent(inner), parent);
    // Drops the two "create" entries so that the log holds the destruction alone.
    log.clear();
    // Through the object: it is gone when the call returns.
    EXPECT_TRUE(window->DestroyWindow());
    log.push_back("returned");
    // WM_DESTROY goes to the parent first and then to the child, but the child's window ends
    // first. So the first "final" is the child's and the second the parent's, which is why
    // finalWindow holds the parent below. No handler of either object is running, so nothing is
    // put off and "returned" comes last.
    EXPECT_EQ(log, (Log{"destroy", "destroy", "final", "deleted", "final", "deleted", "returned"}));
    EXPECT_EQ(finalWindow, parent);
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}

namespace {

constexpr COLORREF kDrawn = RGB(12, 200, 34);

// Handles nothing itself; its map just sends the notifications of its children back to them.
class Parent : public CWindowImpl<Parent, CWindow, CFrameWinTraits> {
public:
    DECLARE_WND_CLASS(L"WinlibParent")
    BEGIN_MSG_MAP(Parent)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()
};

// The order in the map matters. Clicks and NM_CLICK are picked out first, then COwnerDraw gets the
// drawing messages through its alternate map 1, and the default handler comes last. That one
// answers the reflected messages it knows, OCM_DRAWITEM among them, so placed earlier it would
// keep them from DrawItem.
class OwnerButton : public CWindowImpl<OwnerButton, CButton>, public COwnerDraw<OwnerButton> {
public:
    BEGIN_MSG_MAP(OwnerButton)
        REFLECTED_COMMAND_CODE_HANDLER(BN_CLICKED, OnClicked)
        REFLECTED_NOTIFY_CODE_HANDLER(NM_CLICK, OnNotify)
        CHAIN_MSG_MAP_ALT(COwnerDraw<OwnerButton>, 1)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()

    LRESULT OnClicked(WORD code, WORD id, HWND from, BOOL&) {
        clicks.push_back({code, id, from});
        return 0;
    }
    LRESULT OnNotify(int id, LPNMHDR nm, BOOL&) {
        notifyIds.push_back(id);
        EXPECT_EQ(nm->hwndFrom, m_hWnd);
        // An arbitrary value that must come back unchanged through the parent as the result of its
        // WM_NOTIFY.
        return 321;
    }
    void DrawItem(LPDRAWITEMSTRUCT dis) {
        ++draws;
        EXPECT_EQ(dis->hwndItem, m_hWnd);
        EXPECT_EQ(dis->CtlType, static_cast<UINT>(ODT_BUTTON));
        HBRUSH brush = CreateSolidBrush(kDrawn);
        FillRect(dis->hDC, &dis->rcItem, brush);
        DeleteObject(brush);
    }

    struct ClickSeen {
        WORD code;
        WORD id;
        HWND from;
    };
    std::vector<ClickSeen> clicks;
    std::vector<int> notifyIds;
    int draws = 0;
};

}  // namespace

TEST(WinlibReflection, ChildMessagesComeBackToTheChildAsOcmMessages) {
    Parent parent;
    ASSERT_TRUE(parent.Create(nullptr, RECT{0, 0, 120, 80}, L"", WS_POPUP | WS_VISIBLE));
    // For a child window the menu argument carries the control id, here 42, which the
    // notifications below must report.
    HWND native = CreateWindowEx(0, WC_BUTTON, L"按钮", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 60, 30,
                                 parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(42)), nullptr, nullptr);
    OwnerButton button;
    ASSERT_TRUE(button.SubclassWindow(native));

    // The button's own drawing request reaches DrawItem.
    RedrawWindow(native, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    oslayer::window::PaintPending();
    EXPECT_GE(button.draws, 1);
    // The button starts at 10,10 and measures 60 by 30, so this is its middle: 10 + 30 and 10 +
    // 15.
    EXPECT_EQ(ScreenPixel(40, 25), kDrawn);

    // A click's notification is handled by the button itself.
    button.Click();
    ASSERT_EQ(button.clicks.size(), 1u);
    EXPECT_EQ(button.clicks[0].code, BN_CLICKED);
    EXPECT_EQ(button.clicks[0].id, 42);
    EXPECT_EQ(button.clicks[0].from, native);

    NMHDR nm{native, 42, NM_CLICK};
    // The message goes to the parent, which reflects it to the window named in the header; the
    // child's 321 becomes the parent's answer.
    EXPECT_EQ(parent.SendMessage(WM_NOTIFY, 42, reinterpret_cast<LPARAM>(&nm)), 321);
    EXPECT_EQ(button.notifyIds, (std::vector<int>{42}));

    // What the button leaves gets the default answer of the original message.
    HDC hdc = button.GetDC();
    // The button has no handler for this colour request. The default reflection handler turns it
    // back into WM_CTLCOLORBTN for DefWindowProc, so both ways must give the same brush. The
    // device context is released only after both calls.
    const LRESULT brush = parent.SendMessage(WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(native));
    EXPECT_EQ(brush, DefWindowProc(native, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(native)));
    button.ReleaseDC(hdc);

    // A command without a control (menu, accelerator) is not reflected.
    parent.SendMessage(WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), 0);
    EXPECT_EQ(button.clicks.size(), 1u);
    parent.DestroyWindow();
    // The parent took the native button with it. The C++ object lives on until the end of the test
    // and must not keep the dead handle.
    EXPECT_EQ(button.m_hWnd, nullptr);
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}

namespace {

class OwnerList : public CListBoxImpl<OwnerList>, public COwnerDraw<OwnerList> {
public:
    BEGIN_MSG_MAP(OwnerList)
        CHAIN_MSG_MAP_ALT(COwnerDraw<OwnerList>, 1)
        DEFAULT_REFLECTION_HANDLER()
    END_MSG_MAP()
    void DrawItem(LPDRAWITEMSTRUCT dis) { drawn.push_back(dis->itemID); }
    std::vector<UINT> drawn;
};

}  // namespace

TEST(WinlibReflection, SuperclassedListBoxMeasuresAndDrawsItsOwnItems) {
    Parent parent;
    ASSERT_TRUE(parent.Create(nullptr, RECT{0, 0, 200, 200}, L"", WS_POPUP | WS_VISIBLE));
    OwnerList list;
    // An owner-drawn list of fixed height asks its parent for the item height while it is being
    // created. The parent has to exist and reflect by then, and the list object must already
    // receive messages inside Create.
    HWND hwnd = list.Create(parent, RECT{0, 0, 150, 150}, nullptr,
                            WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 0, 7);
    ASSERT_TRUE(hwnd);
    wchar_t name[64] = {};
    GetClassName(hwnd, name, 64);
    // The control runs under a class of its own, registered on top of the system's list box, so
    // that its messages reach the object from the very first one.
    EXPECT_NE(std::wstring(name), L"ListBox");
    // Still a list box underneath.
    EXPECT_EQ(list.AddString(L"第一"), 0);
    EXPECT_EQ(list.AddString(L"second"), 1);
    EXPECT_EQ(list.GetCount(), 2);
    CString text;
    list.GetText(0, text);
    EXPECT_EQ(text, L"第一");
    // The default measurement is the line height of the list's font.
    EXPECT_EQ(list.GetItemHeight(0), static_cast<int>(oslayer::winlib::FontHeight(hwnd)));
    // FontHeight gives 0 when it gets no device context, and two zeros would pass the comparison
    // above; this rules that out.
    EXPECT_GT(list.GetItemHeight(0), 1);
    list.RedrawWindow();
    oslayer::window::PaintPending();
    // Looks for the second item, index 1, anywhere in the list, because the items may be drawn
    // more than once.
    EXPECT_NE(std::find(list.drawn.begin(), list.drawn.end(), 1u), list.drawn.end());
    parent.DestroyWindow();
    EXPECT_EQ(list.m_hWnd, nullptr);
}

namespace {

// One map with two sections: the owner's own messages run the first, those of the contained edit
// run section 1. The same WM_CHAR therefore ends in different handlers depending on which window
// got it.
class EditOwner : public CWindowImpl<EditOwner> {
public:
    DECLARE_WND_CLASS(L"WinlibEditOwner")
    EditOwner() : edit(L"Edit", this, 1) {}

    BEGIN_MSG_MAP(EditOwner)
        MESSAGE_HANDLER(WM_CHAR, OnOwnChar)
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_CHAR, OnEditChar)
    END_MSG_MAP()

    LRESULT OnOwnChar(UINT, WPARAM ch, LPARAM, BOOL&) {
        own.push_back(static_cast<wchar_t>(ch));
        return 0;
    }
    LRESULT OnEditChar(UINT, WPARAM ch, LPARAM, BOOL& bHandled) {
        // The contained window keeps the message it is working on, which tells the handler the
        // window it was meant for.
        const MSG* current = edit.GetCurrentMessage();
        seenBy.push_back(current ? current->hwnd : nullptr);
        // 'x' is swallowed; the rest is typed.
        if (ch != L'x') bHandled = FALSE;
        return 0;
    }

    CContainedWindow edit;
    std::wstring own;
    std::vector<HWND> seenBy;
};

std::wstring TextOf(HWND hwnd) {
    // Holds up to 63 characters and the terminator; longer text is cut.
    wchar_t buffer[64] = {};
    GetWindowText(hwnd, buffer, 64);
    return buffer;
}

}  // namespace

TEST(WinlibContained, TheChildRunsTheOwnersAlternateMap) {
    EditOwner owner;
    ASSERT_TRUE(owner.Create(nullptr, RECT{0, 0, 120, 60}, L"", WS_POPUP | WS_VISIBLE));
    HWND edit = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(owner.edit.SubclassWindow(edit));
    EXPECT_EQ(owner.edit.m_hWnd, edit);

    for (wchar_t ch : std::wstring(L"axb")) SendMessage(edit, WM_CHAR, ch, 0);
    // The handler lets 'a' and 'b' through to the edit and keeps 'x'. All three are in seenBy, as
    // it records before it decides.
    EXPECT_EQ(TextOf(edit), L"ab");
    EXPECT_EQ(owner.seenBy, (std::vector<HWND>{edit, edit, edit}));
    EXPECT_TRUE(owner.own.empty());  // the owner's own section never saw the edit's keys
    owner.SendMessage(WM_CHAR, L'q');
    EXPECT_EQ(owner.own, L"q");

    EXPECT_EQ(owner.edit.UnsubclassWindow(), edit);
    SendMessage(edit, WM_CHAR, L'x', 0);
    // With the binding gone the edit gets 'x' directly and types it, and seenBy stays at three.
    EXPECT_EQ(TextOf(edit), L"abx");
    EXPECT_EQ(owner.seenBy.size(), 3u);

    // Bound again, it lets go when the window goes.
    ASSERT_TRUE(owner.edit.SubclassWindow(edit));
    owner.DestroyWindow();
    EXPECT_EQ(owner.edit.m_hWnd, nullptr);
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}

namespace {

// A view that closes on Escape and deletes itself; its edit's keys run its
// alternate map, which forwards them to the view first.
class ClosingView : public CWindowImpl<ClosingView> {
public:
    DECLARE_WND_CLASS(L"WinlibClosingView")
    explicit ClosingView(Log& log) : edit(L"Edit", this, 1), log_(log) {}
    ~ClosingView() override { log_.push_back("view deleted"); }

    BEGIN_MSG_MAP(ClosingView)
        MESSAGE_HANDLER(WM_KEYDOWN, OnViewKey)
    ALT_MSG_MAP(1)
        MESSAGE_HANDLER(WM_KEYDOWN, OnEditKey)
    END_MSG_MAP()

    LRESULT OnViewKey(UINT, WPARAM key, LPARAM, BOOL&) {
        // Runs while OnEditKey is still waiting for its send to return, so the view's window and
        // the edit die beneath that handler.
        if (key == VK_ESCAPE) DestroyWindow();
        return 0;
    }
    LRESULT OnEditKey(UINT msg, WPARAM key, LPARAM lParam, BOOL&) {
        ::SendMessage(GetParentOfEdit(), msg, key, lParam);
        // Still this view's code, after the view has closed.
        ++forwarded_;
        log_.push_back("forwarded " + std::to_string(forwarded_));
        return 0;
    }
    void OnFinalMessage(HWND) override {
        // The edit's window ended before the view's, so the contained object must have let go of
        // it by now.
        log_.push_back(edit.m_hWnd ? "view final, edit attached" : "view final");
        delete this;
    }

    CContainedWindow edit;

private:
    // Asked before the key is forwarded; once the view has closed there is no edit left to ask.
    HWND GetParentOfEdit() const { return ::GetParent(edit.m_hWnd); }
    Log& log_;
    int forwarded_ = 0;
};

}  // namespace

TEST(WinlibLifetime, AViewClosedByAKeyItsChildForwardedEndsAfterTheChildsHandler) {
    Log log;
    auto* view = new ClosingView(log);
    HWND hwnd = view->Create(nullptr, RECT{0, 0, 120, 60}, L"", WS_POPUP | WS_VISIBLE);
    HWND edit = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, hwnd, nullptr, nullptr, nullptr);
    ASSERT_TRUE(view->edit.SubclassWindow(edit));
    SendMessage(edit, WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(log, (Log{"forwarded 1"}));
    SendMessage(edit, WM_KEYDOWN, VK_ESCAPE, 0);
    // Escape goes from the edit's handler to the view, which destroys both windows. The view's own
    // handler returns first, but the end also waits for the edit's handler, as that is code of the
    // same object: "forwarded 2" is logged on a living view, and then it deletes itself.
    EXPECT_EQ(log, (Log{"forwarded 1", "forwarded 2", "view final", "view deleted"}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}
