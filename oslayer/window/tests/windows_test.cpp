// Conformance: window classes, creation and destruction, window longs,
// subclassing, texts and lookups as a Windows CE program relies on them.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "test_window.h"

using namespace testwin;

namespace {

// Leaves the window longs alone, unlike HandlerProc, which keeps its handler pointer in
// GWL_USERDATA. A test using this procedure can overwrite that field without breaking message
// handling.
LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The fields not set here stay zero. The name is passed on as a pointer, so it has to stay valid
// until the class is registered.
WNDCLASS PlainClass(const wchar_t* name, int extra = 0) {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainProc;
    wc.cbWndExtra = extra;
    wc.lpszClassName = name;
    return wc;
}

}  // namespace

TEST(WindowClass, RegisteringTwiceFailsAndClassesWithWindowsStay) {
    WNDCLASS wc = PlainClass(L"Twice", 8);
    ATOM atom = RegisterClass(&wc);
    // Atoms for names start at 0xC000, and a failed registration returns 0, so this also proves
    // success.
    EXPECT_GE(atom, 0xC000);
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));

    WNDCLASS info{};
    ASSERT_TRUE(GetClassInfo(nullptr, L"twice", &info));  // names ignore case
    // The values come from the first registration; the refused second one left the class in place.
    EXPECT_EQ(info.lpfnWndProc, &PlainProc);
    EXPECT_EQ(info.cbWndExtra, 8);

    HWND hwnd = CreateWindowEx(0, L"Twice", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    // A class cannot go while one of its windows exists. The same call succeeds below once the
    // window is destroyed.
    EXPECT_FALSE(UnregisterClass(L"Twice", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_TRUE(UnregisterClass(L"Twice", nullptr));
    EXPECT_FALSE(GetClassInfo(nullptr, L"Twice", &info));
    // With the class gone, creation fails before there is a window, and the error tells this apart
    // from a creation refused by the window procedure.
    EXPECT_EQ(CreateWindowEx(0, L"Twice", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(CreateWindow, SendsNcCreateThenCreateWithTheCreateStruct) {
    std::vector<UINT> seen;
    CREATESTRUCT copy{};
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_NCCREATE || msg == WM_CREATE) {
            seen.push_back(msg);
            // Copied because the structure is valid during the message only. WM_CREATE overwrites
            // the copy made for WM_NCCREATE, so the checks below see what WM_CREATE received. The
            // copy is shallow: lpszClass and lpszName are read later through the pointers it
            // holds.
            copy = *reinterpret_cast<CREATESTRUCT*>(lParam);
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    // Make fixes the extended style, position and size, so this test creates its window itself and
    // has to register the class first.
    RegisterTestClass();
    HWND hwnd =
        CreateWindowEx(WS_EX_TOPMOST, kClass, L"Caption", WS_POPUP, 1, 2, 30, 40, nullptr, nullptr, nullptr, &h);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    EXPECT_EQ(copy.lpCreateParams, &h);
    EXPECT_EQ(copy.x, 1);
    EXPECT_EQ(copy.y, 2);
    EXPECT_EQ(copy.cx, 30);
    EXPECT_EQ(copy.cy, 40);
    EXPECT_EQ(static_cast<DWORD>(copy.style), WS_POPUP);
    EXPECT_EQ(copy.dwExStyle, WS_EX_TOPMOST);
    EXPECT_STREQ(copy.lpszClass, kClass);
    EXPECT_STREQ(copy.lpszName, L"Caption");

    // DefWindowProc's WM_NCCREATE takes the caption as the window text.
    wchar_t text[32];
    // The result counts characters without the terminator: 7 for "Caption".
    EXPECT_EQ(GetWindowText(hwnd, text, 32), 7);
    EXPECT_STREQ(text, L"Caption");

    // Handles are small, non-zero and fit in 32 bits.
    auto value = reinterpret_cast<uintptr_t>(hwnd);
    EXPECT_NE(value, 0u);
    EXPECT_LE(value, 0xFFFFFFFFu);
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
    DestroyWindow(hwnd);
}

TEST(CreateWindow, FailsAndLeavesNoWindowWhenCreationIsRefused) {
    // One way to refuse creation and the messages that must follow from it.
    struct Case {
        UINT refusingMessage;
        LRESULT refusal;
        std::vector<UINT> expected;  // messages the window saw
    };
    // WM_NCCREATE refuses with FALSE, WM_CREATE with -1. A window refused at WM_NCCREATE gets
    // WM_NCDESTROY but no WM_DESTROY; one refused at WM_CREATE gets both.
    const Case cases[] = {
        {WM_NCCREATE, FALSE, {WM_NCCREATE, WM_NCDESTROY}},
        {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
    };
    for (const Case& c : cases) {
        std::vector<UINT> seen;
        HWND created = nullptr;
        Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // Make returns null in these cases, so the handle has to be caught here to check
            // afterwards that the window is gone. HandlerProc stores the handler before it passes
            // on WM_NCCREATE, which is why the WM_NCDESTROY after a refusal still arrives here.
            created = hwnd;
            seen.push_back(msg);
            if (msg == c.refusingMessage) return c.refusal;
            return DefWindowProc(hwnd, msg, wParam, lParam);
        };
        EXPECT_EQ(Make(&h), nullptr);
        EXPECT_EQ(seen, c.expected);
        ASSERT_NE(created, nullptr);
        EXPECT_FALSE(IsWindow(created));
    }
    // WM_CREATE returning 0 or another value creates the window.
    Handler ok = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // Answers WM_CREATE without DefWindowProc. WM_NCCREATE is still passed on, since returning
        // 0 there would refuse the window.
        return msg == WM_CREATE ? 0 : DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = Make(&ok);
    EXPECT_TRUE(IsWindow(hwnd));
    DestroyWindow(hwnd);
}

TEST(DestroyWindow, DestroysOwnedAndChildWindowsInWindowsOrder) {
    Log log;
    std::vector<std::pair<HWND, bool>> childAliveDuringParentDestroy;
    HWND parent = nullptr, child1 = nullptr, child2 = nullptr, grandchild = nullptr, popup = nullptr;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_DESTROY || msg == WM_NCDESTROY) log.Add(hwnd, msg);
        if (msg == WM_DESTROY && hwnd == parent) {
            // Looks at the children from inside the parent's WM_DESTROY, where a program may still
            // use them. Checking after DestroyWindow returns would be too late.
            childAliveDuringParentDestroy = {{child1, IsWindow(child1) != 0}, {grandchild, IsWindow(grandchild) != 0}};
        }
        if (msg == WM_NCDESTROY) {
            // The handle stays valid through the window's last message and becomes invalid after
            // it.
            EXPECT_TRUE(IsWindow(hwnd));
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    parent = Make(&h, nullptr, WS_OVERLAPPED);
    child1 = Make(&h, parent, WS_CHILD);
    grandchild = Make(&h, child1, WS_CHILD);
    child2 = Make(&h, parent, WS_CHILD);
    popup = Make(&h, parent, WS_POPUP);  // owned by parent, not its child
    ASSERT_TRUE(parent && child1 && grandchild && child2 && popup);
    EXPECT_EQ(GetParent(child1), parent);
    EXPECT_EQ(GetParent(popup), parent);  // a pop-up's owner

    // Posted messages for a window that goes away are dropped with it.
    PostMessage(child2, WM_USER, 0, 0);
    EXPECT_TRUE(DestroyWindow(parent));

    using E = std::pair<HWND, UINT>;
    // The owned pop-up goes first and completely. WM_DESTROY then runs from the parent down, with
    // child1's subtree finished before child2. WM_NCDESTROY runs from the bottom up: grandchild
    // before child1, then child2, and the parent last. A parent can thus rely on its children in
    // WM_DESTROY but not in WM_NCDESTROY.
    EXPECT_EQ(log.Entries(), (std::vector<E>{
                                 {popup, WM_DESTROY},
                                 {popup, WM_NCDESTROY},
                                 {parent, WM_DESTROY},
                                 {child1, WM_DESTROY},
                                 {grandchild, WM_DESTROY},
                                 {child2, WM_DESTROY},
                                 {grandchild, WM_NCDESTROY},
                                 {child1, WM_NCDESTROY},
                                 {child2, WM_NCDESTROY},
                                 {parent, WM_NCDESTROY},
                             }));
    EXPECT_EQ(childAliveDuringParentDestroy, (std::vector<std::pair<HWND, bool>>{{child1, true}, {grandchild, true}}));
    for (HWND hwnd : {parent, child1, child2, grandchild, popup}) EXPECT_FALSE(IsWindow(hwnd));
    MSG msg;
    // The WM_USER posted to child2 above would be returned here if it had outlived its window.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessage(child2, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(DestroyWindow(parent));
}

TEST(DestroyWindow, IsRefusedFromAnotherThreadAndWmCloseDestroys) {
    HWND hwnd = Make();
    BOOL result = TRUE;
    DWORD error = 0;
    std::thread([&] {
        result = DestroyWindow(hwnd);
        // Read inside the thread, because the last error is kept per thread and the main thread
        // would see its own.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(hwnd));

    // DefWindowProc answers WM_CLOSE by destroying the window.
    SendMessage(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST(WindowLong, KeepsEachFieldAndExtraSlot) {
    // Uses PlainProc because the test overwrites GWL_USERDATA, where HandlerProc would take the
    // new value for a handler pointer.
    WNDCLASS wc = PlainClass(L"LongWindow", kExtraBytes);
    ASSERT_TRUE(RegisterClass(&wc));
    HWND parent = Make();
    // For a child window the menu argument carries the control id, read back below through GWL_ID.
    HWND hwnd = CreateWindowEx(WS_EX_TOPMOST, L"LongWindow", L"", WS_CHILD, 0, 0, 1, 1, parent,
                               reinterpret_cast<HMENU>(uintptr_t{1234}), nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetWindowLong(hwnd, GWL_ID), 1234);
    EXPECT_EQ(GetWindowLong(hwnd, GWL_HWNDPARENT), reinterpret_cast<LONG_PTR>(parent));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)), WS_CHILD);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE)), WS_EX_TOPMOST);

    struct Case {
        int index;
        LONG_PTR value;
    };
    // Pointers at neighbouring LONG offsets must not overlap: CE programs
    // lay out their extra bytes in LONG steps.
    const LONG_PTR pointer = reinterpret_cast<LONG_PTR>(&parent);
    // Slots 4 bytes apart hold values as wide as a pointer. If pointers were stored directly in
    // the extra bytes of a 64-bit build, writing -5 at offset 4 would destroy the upper half of
    // the pointer at offset 0.
    const Case cases[] = {
        {GWL_USERDATA, pointer}, {GWL_ID, 77}, {GWL_STYLE, static_cast<LONG_PTR>(WS_CHILD | WS_VISIBLE)},
        {GWL_EXSTYLE, 0},        {DWL_MSGRESULT, pointer}, {4, -5},
        {DWL_USER, pointer + 8}, {kExtraBytes - 4, 42},
    };
    // All values are written before the first is read back, so a write that spills into a
    // neighbouring slot is noticed.
    for (const Case& c : cases) SetWindowLong(hwnd, c.index, c.value);
    for (const Case& c : cases) EXPECT_EQ(GetWindowLong(hwnd, c.index), c.value) << "index " << c.index;
    EXPECT_EQ(SetWindowLong(hwnd, DWL_USER, 1), pointer + 8);  // returns the previous value

    // Zero is also a valid stored value, so the error code is what shows failure. Clearing it
    // first keeps an older error from passing the check.
    SetLastError(0);
    // Offset 13 would need bytes 13 to 16, but the last extra byte is 15. The highest usable
    // offset is 12, which the table above covers.
    EXPECT_EQ(GetWindowLong(hwnd, kExtraBytes - 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(SetWindowLong(hwnd, kExtraBytes, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(GetWindowLong(nullptr, GWL_USERDATA), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    // Destroys the child as well, so the class has no window left when it is unregistered.
    DestroyWindow(parent);
    UnregisterClass(L"LongWindow", nullptr);
}

namespace {
// Procedure that SubclassProc passes messages to. It is global because a window procedure gets no
// context of its own, and it has to be set before the subclassed window receives a message.
WNDPROC g_original = nullptr;
std::vector<UINT> g_subclassSaw;

// Shows three ways to subclass: change the original's result, answer without the original, or pass
// the message through. It records before deciding, so its list also holds the message the original
// does not see.
LRESULT SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_subclassSaw.push_back(msg);
    if (msg == WM_USER) return 1000 + CallWindowProc(g_original, hwnd, msg, wParam, lParam);
    if (msg == WM_USER + 1) return 5;  // handled here only
    return CallWindowProc(g_original, hwnd, msg, wParam, lParam);
}
}  // namespace

TEST(WindowLong, SubclassingThroughTheWindowProcedure) {
    std::vector<UINT> originalSaw;
    Handler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        originalSaw.push_back(msg);
        if (msg == WM_USER) return 1;
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND hwnd = Make(&h);
    // Make has already sent the creation messages to the handler. Clearing both lists leaves the
    // messages sent from here on.
    originalSaw.clear();
    g_subclassSaw.clear();
    g_original = reinterpret_cast<WNDPROC>(
        SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
    // The previous procedure is HandlerProc, not the lambda. It still finds the lambda through
    // GWL_USERDATA when called by CallWindowProc.
    EXPECT_EQ(g_original, &HandlerProc);
    EXPECT_EQ(GetWindowLong(hwnd, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(&SubclassProc));

    // The handler answers 1 and SubclassProc adds 1000. The next message stops in SubclassProc, so
    // it is missing from originalSaw.
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 1001);
    EXPECT_EQ(SendMessage(hwnd, WM_USER + 1, 0, 0), 5);
    PostMessage(hwnd, WM_USER + 2, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    // A dispatched message has to go through the replaced procedure just as a sent one does.
    DispatchMessage(&msg);
    EXPECT_EQ(g_subclassSaw, (std::vector<UINT>{WM_USER, WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(originalSaw, (std::vector<UINT>{WM_USER, WM_USER + 2}));

    // Restoring the original ends the subclass.
    SetWindowLong(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
    EXPECT_EQ(SendMessage(hwnd, WM_USER, 0, 0), 1);
    // Still the three messages from before, so the last WM_USER went straight to HandlerProc.
    EXPECT_EQ(g_subclassSaw.size(), 3u);
    DestroyWindow(hwnd);
}

TEST(WindowText, DefWindowProcKeepsTheText) {
    HWND hwnd = Make(nullptr, nullptr, 0, L"start");
    EXPECT_EQ(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0), 5);
    EXPECT_TRUE(SetWindowText(hwnd, L"运单 12345"));
    // Two Chinese characters, a space and five digits make 8. The length is in characters, not
    // bytes.
    EXPECT_EQ(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0), 8);
    wchar_t buffer[16];
    EXPECT_EQ(GetWindowText(hwnd, buffer, 16), 8);
    EXPECT_STREQ(buffer, L"运单 12345");
    // A short buffer gets a terminated prefix.
    EXPECT_EQ(GetWindowText(hwnd, buffer, 4), 3);
    EXPECT_STREQ(buffer, L"运单 ");
    // With a size of 0 there is no room even for the terminator, so the result is 0.
    EXPECT_EQ(SendMessage(hwnd, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    // A null text empties the window text.
    SendMessage(hwnd, WM_SETTEXT, 0, 0);
    EXPECT_EQ(GetWindowText(hwnd, buffer, 16), 0);
    EXPECT_STREQ(buffer, L"");

    EXPECT_EQ(GetClassName(hwnd, buffer, 16), 10);
    EXPECT_STREQ(buffer, kClass);
    // Class names are cut in the same way: a size of 5 gives the 4 characters "Test" and a
    // terminator.
    EXPECT_EQ(GetClassName(hwnd, buffer, 5), 4);
    EXPECT_STREQ(buffer, L"Test");
    DestroyWindow(hwnd);
}

TEST(FindWindow, FindsTopLevelWindowsOfThisProcessOnly) {
    HWND frame = Make(nullptr, nullptr, WS_OVERLAPPED, L"Telvane");
    HWND child = Make(nullptr, frame, WS_CHILD, L"ChildText");
    // HWND_MESSAGE as the parent makes a message-only window. All three windows share one class,
    // so a lookup by class has to pass over the child and this one.
    HWND hidden = Make(nullptr, HWND_MESSAGE, 0, L"Hidden");
    ASSERT_TRUE(frame && child && hidden);

    EXPECT_EQ(FindWindow(kClass, L"Telvane"), frame);
    // A null class or title matches anything, and both comparisons ignore case.
    EXPECT_EQ(FindWindow(nullptr, L"TELVANE"), frame);
    EXPECT_EQ(FindWindow(L"testwindow", nullptr), frame);
    EXPECT_EQ(FindWindow(nullptr, L"ChildText"), nullptr);  // children are not top-level
    EXPECT_EQ(FindWindow(nullptr, L"Hidden"), nullptr);     // message-only windows are not listed
    EXPECT_EQ(FindWindow(L"NoSuchClass", nullptr), nullptr);

    // A message-only window still takes messages and has no parent.
    EXPECT_EQ(GetParent(hidden), nullptr);
    EXPECT_TRUE(PostMessage(hidden, WM_USER, 1, 2));
    MSG msg;
    // Filtered by window, so a message for another window of this thread cannot be taken for the
    // posted one.
    ASSERT_TRUE(PeekMessage(&msg, hidden, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hidden);

    // After it is gone the next match is found.
    HWND second = Make(nullptr, nullptr, WS_OVERLAPPED, L"Second");
    // Both frame and second match the class; the newer window stands above the older one and is
    // found first.
    EXPECT_EQ(FindWindow(kClass, nullptr), second);  // top of the z-order
    DestroyWindow(second);
    // Takes the child with it. The message-only window has no parent and is destroyed separately
    // below.
    DestroyWindow(frame);
    EXPECT_EQ(FindWindow(nullptr, L"Telvane"), nullptr);
    DestroyWindow(hidden);
}

TEST(GetParent, ParentForChildrenOwnerForPopupsNothingOtherwise) {
    HWND frame = Make(nullptr, nullptr, WS_OVERLAPPED);
    HWND child = Make(nullptr, frame, WS_CHILD);
    HWND popup = Make(nullptr, child, WS_POPUP);         // owner is the child's top-level window
    HWND overlapped = Make(nullptr, frame, WS_OVERLAPPED);  // owned, yet GetParent says nothing
    EXPECT_EQ(GetParent(child), frame);
    // The pop-up was created with child as its parent argument, but a child window cannot own
    // another, so the owner is the top-level window above it.
    EXPECT_EQ(GetParent(popup), frame);
    EXPECT_EQ(GetParent(overlapped), nullptr);
    // The owner is recorded all the same: GWL_HWNDPARENT returns it where GetParent returns null
    // for an overlapped window.
    EXPECT_EQ(GetWindowLong(overlapped, GWL_HWNDPARENT), reinterpret_cast<LONG_PTR>(frame));
    EXPECT_EQ(GetParent(frame), nullptr);
    EXPECT_EQ(Make(nullptr, nullptr, WS_CHILD), nullptr);  // a child needs a parent

    // Writing 0 releases the pop-up from its owner. Without this, destroying frame would destroy
    // the pop-up too, as the DestroyWindow test shows.
    SetWindowLong(popup, GWL_HWNDPARENT, 0);
    EXPECT_EQ(GetParent(popup), nullptr);
    DestroyWindow(frame);
    EXPECT_TRUE(IsWindow(popup));  // no longer owned
    DestroyWindow(popup);
}
