// Conformance: dialogs from templates, focus and tab order, the keys the
// dialog manager handles, and modal dialogs with their nested loop.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dialog_test_support.h"
#include "oslayer/controls.h"
#include "oslayer/kernel.h"
#include "oslayer/process.h"
#include "oslayer/resource.h"

using namespace dlgtest;

namespace {

// These start well above IDOK (1) and IDCANCEL (2), so GetDlgItem cannot confuse the form's own
// controls with its buttons.
constexpr WORD kUser = 101, kPassword = 102, kDisabled = 103, kHidden = 104, kLabel = 105;

// A login-like form: a label, two edits that are tab stops, a disabled and
// a hidden tab stop, and OK / Cancel.
constexpr DLGITEMTEMPLATE kFormItems[] = {
    {kLabel, kControl, WS_VISIBLE, 0, L"用  户:", 4, 8, 30, 10},
    {kUser, kControl, WS_VISIBLE | WS_TABSTOP, 0, L"", 40, 8, 80, 12},
    {kPassword, kControl, WS_VISIBLE | WS_TABSTOP, 0, L"", 40, 24, 80, 12},
    {kDisabled, kControl, WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0, L"", 40, 40, 80, 12},
    {kHidden, kControl, WS_TABSTOP, 0, L"", 40, 56, 80, 12},
    {IDOK, kControl, WS_VISIBLE | WS_TABSTOP, 0, L"确定", 20, 80, 40, 16},
    {IDCANCEL, kControl, WS_VISIBLE | WS_TABSTOP, 0, L"取消", 80, 80, 40, 16},
};
constexpr DLGTEMPLATE kForm = {WS_POPUP | WS_VISIBLE | DS_SETFONT | DS_ABSALIGN, 0, 0, 0, 160, 100, L"登录", 9,
                               L"宋体", kFormItems, std::size(kFormItems)};

// Creates the form and cleans up after the test. A test that builds its own template also stores
// the window in dialog, so that TearDown destroys it even when an ASSERT leaves the test early.
struct DialogForm : ::testing::Test {
    void SetUp() override { RegisterControl(); }
    void TearDown() override {
        // The test's handler is gone by now.
        if (dialog && IsWindow(dialog)) {
            // DestroyWindow sends further messages to the dialog procedure, so the user value must
            // be cleared before that call and not after it.
            SetWindowLong(dialog, DWL_USER, 0);
            DestroyWindow(dialog);
        }
    }
    HWND Create(DlgHandler* h) {
        dialog = CreateDialogIndirectParam(nullptr, &kForm, nullptr, HandlerDlgProc, Param(h));
        return dialog;
    }
    HWND Item(int id) { return GetDlgItem(dialog, id); }
    HWND dialog = nullptr;
};

// The child's rectangle in the parent's client coordinates. GetWindowRect gives screen
// coordinates, so both corners are mapped, and the result does not depend on where the dialog
// stands or how wide its frame is.
RECT ClientRectIn(HWND parent, HWND child) {
    RECT rc;
    GetWindowRect(child, &rc);
    POINT corners[2] = {{rc.left, rc.top}, {rc.right, rc.bottom}};
    MapWindowPoints(nullptr, parent, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

}  // namespace

TEST_F(DialogForm, ControlsArePlacedInDialogUnitsOfTheTemplateFont) {
    DlgHandler h = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    ASSERT_NE(Create(&h), nullptr);
    // 9 points of a half-width CJK face: 12-pixel em, base units 6 x 12.
    RECT rc = ClientRectIn(dialog, Item(kPassword));
    EXPECT_EQ(rc.left, 60);    // 40 * 6 / 4
    EXPECT_EQ(rc.top, 36);     // 24 * 12 / 8
    EXPECT_EQ(rc.right, 180);  // (40 + 80) * 6 / 4
    // (24 + 12) * 12 / 8. The far edge is converted from the sum of position and size.
    EXPECT_EQ(rc.bottom, 54);
    RECT client;
    GetClientRect(dialog, &client);
    // The template's size describes the client area: 160 * 6 / 4 = 240 and 100 * 12 / 8 = 150.
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 150);

    // MapDialogRect must use the same base units as the layout. Each edge is converted by itself:
    // 4 * 6 / 4 = 6, 8 * 12 / 8 = 12, 164 * 6 / 4 = 246 and 108 * 12 / 8 = 162.
    RECT du{4, 8, 164, 108};
    ASSERT_TRUE(MapDialogRect(dialog, &du));
    EXPECT_EQ(du.left, 6);
    EXPECT_EQ(du.top, 12);
    EXPECT_EQ(du.right, 246);
    EXPECT_EQ(du.bottom, 162);

    EXPECT_EQ(GetDlgCtrlID(Item(kUser)), kUser);
    wchar_t text[16];
    // The count is in characters without the terminator, so the two-character caption gives 2.
    EXPECT_EQ(GetDlgItemText(dialog, IDOK, text, 16), 2u);
    EXPECT_STREQ(text, L"确定");
    wchar_t cls[16];
    GetClassName(dialog, cls, 16);
    EXPECT_STREQ(cls, WC_DIALOG);
}

TEST_F(DialogForm, InitDialogGetsTheParameterAndTrueFocusesTheFirstTabStop) {
    LPARAM seenParam = 0;
    HWND seenFocusArg = nullptr;
    bool controlsThere = false;
    DlgHandler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            seenParam = lParam;
            seenFocusArg = reinterpret_cast<HWND>(wParam);
            // IDCANCEL is the last item of the template, so finding it shows that the controls
            // were already created when WM_INITDIALOG arrived.
            controlsThere = GetDlgItem(hwnd, IDCANCEL) != nullptr;
            // TRUE lets the dialog manager put the focus on the control passed in wParam. That is
            // kUser and not kLabel, because the label comes first in the template but is no tab
            // stop.
            return TRUE;
        }
        return FALSE;
    };
    ASSERT_NE(Create(&h), nullptr);
    EXPECT_EQ(seenParam, Param(&h));
    EXPECT_TRUE(controlsThere);
    EXPECT_EQ(seenFocusArg, Item(kUser));
    EXPECT_EQ(GetFocus(), Item(kUser));
    EXPECT_TRUE(IsWindowVisible(dialog));
}

TEST_F(DialogForm, TabOrderFollowsTheTemplateSkippingDisabledHiddenAndNonStops) {
    // Answers TRUE to WM_INITDIALOG only, which accepts the default focus and leaves the other
    // messages to the dialog manager. Several tests below use the same handler.
    DlgHandler h = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
    ASSERT_NE(Create(&h), nullptr);
    // A null start asks for the first tab stop going forwards and for the last one going
    // backwards. From kPassword the next is IDOK, as the disabled and the hidden control lie
    // between them.
    struct Step {
        HWND from;
        BOOL previous;
        HWND expected;
    } steps[] = {
        {nullptr, FALSE, Item(kUser)},         {nullptr, TRUE, Item(IDCANCEL)},
        {Item(kUser), FALSE, Item(kPassword)}, {Item(kPassword), FALSE, Item(IDOK)},
        {Item(IDOK), FALSE, Item(IDCANCEL)},   {Item(IDCANCEL), FALSE, Item(kUser)},  // wraps
        {Item(kUser), TRUE, Item(IDCANCEL)},   {Item(IDOK), TRUE, Item(kPassword)},
        {Item(kLabel), FALSE, Item(kUser)},  // from a control that is no tab stop
    };
    for (const Step& s : steps) EXPECT_EQ(GetNextDlgTabItem(dialog, s.from, s.previous), s.expected);

    // Enabling and showing puts the two back into the order.
    EnableWindow(Item(kDisabled), TRUE);
    ShowWindow(Item(kHidden), SW_SHOW);
    // The order comes from the template and not from the time of enabling, so the two controls
    // reappear between kPassword and IDOK.
    EXPECT_EQ(GetNextDlgTabItem(dialog, Item(kPassword), FALSE), Item(kDisabled));
    EXPECT_EQ(GetNextDlgTabItem(dialog, Item(kDisabled), FALSE), Item(kHidden));
}

TEST_F(DialogForm, TabAndNextDlgCtlMoveTheFocus) {
    DlgHandler h = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
    ASSERT_NE(Create(&h), nullptr);
    ASSERT_EQ(GetFocus(), Item(kUser));
    MSG tab = KeyDown(Item(kUser), VK_TAB);
    EXPECT_TRUE(IsDialogMessage(dialog, &tab));
    EXPECT_EQ(GetFocus(), Item(kPassword));
    // The message is aimed at the newly focused control, as a real key press would be. This second
    // Tab has to pass over the disabled and the hidden item to reach IDOK.
    tab.hwnd = GetFocus();
    EXPECT_TRUE(IsDialogMessage(dialog, &tab));
    EXPECT_EQ(GetFocus(), Item(IDOK));

    // With lParam FALSE, wParam is a direction, where nonzero means the previous tab stop. With
    // lParam TRUE, as in the next call, wParam is the handle of the control to focus.
    SendMessage(dialog, WM_NEXTDLGCTL, 1, FALSE);  // previous
    EXPECT_EQ(GetFocus(), Item(kPassword));
    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Item(IDCANCEL)), TRUE);
    EXPECT_EQ(GetFocus(), Item(IDCANCEL));

    // A control that wants Tab keeps it.
    SetWindowLong(Item(kUser), GWL_USERDATA, DLGC_WANTTAB);
    SetFocus(Item(kUser));
    tab.hwnd = Item(kUser);
    // TRUE only means that the message was processed: it is dispatched to the control instead of
    // moving the focus, so the focus check below is what tells the two cases apart.
    EXPECT_TRUE(IsDialogMessage(dialog, &tab));
    EXPECT_EQ(GetFocus(), Item(kUser));
}

TEST_F(DialogForm, EnterGivesTheDefaultIdAndEscapeCancel) {
    Commands commands;
    DlgHandler h = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND) commands.Add(LOWORD(wParam));
        return msg == WM_INITDIALOG;
    };
    ASSERT_NE(Create(&h), nullptr);
    MSG enter = KeyDown(Item(kUser), VK_RETURN);
    MSG escape = KeyDown(Item(kUser), VK_ESCAPE);
    EXPECT_TRUE(IsDialogMessage(dialog, &enter));
    EXPECT_TRUE(IsDialogMessage(dialog, &escape));
    // No item of the form has a default button style, so Enter falls back to IDOK. Take is
    // compared as a list, which also fixes the order of the two commands.
    EXPECT_EQ(commands.Take(), (std::vector<int>{IDOK, IDCANCEL}));

    // The reply packs the id into the low word and DC_HASDEFID into the high word, so the id alone
    // would not compare equal.
    EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    // The default id need not belong to a button: kPassword is a plain control, and Enter now
    // reports its id.
    SendMessage(dialog, DM_SETDEFID, kPassword, 0);
    EXPECT_TRUE(IsDialogMessage(dialog, &enter));
    EXPECT_EQ(commands.Take(), (std::vector<int>{kPassword}));

    // A disabled Cancel button takes Esc away; a control that wants all keys
    // gets Enter itself.
    EnableWindow(Item(IDCANCEL), FALSE);
    EXPECT_TRUE(IsDialogMessage(dialog, &escape));
    SetWindowLong(Item(kUser), GWL_USERDATA, DLGC_WANTALLKEYS);
    EXPECT_TRUE(IsDialogMessage(dialog, &enter));
    // One check covers both keys: Esc was processed without sending a command, and Enter went to
    // the control rather than to the default id.
    EXPECT_TRUE(commands.Take().empty());

    // Messages of other windows are not the dialog's.
    HWND other = CreateWindowEx(0, kControl, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG foreign = KeyDown(other, VK_RETURN);
    // FALSE tells the message loop that it still has to translate and dispatch this message
    // itself.
    EXPECT_FALSE(IsDialogMessage(dialog, &foreign));
    DestroyWindow(other);
}

TEST_F(DialogForm, CloseRequestBecomesCancelAndEndDialogOnlyHidesAModelessDialog) {
    Commands commands;
    DlgHandler h = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_COMMAND) commands.Add(LOWORD(wParam));
        return msg == WM_INITDIALOG;
    };
    ASSERT_NE(Create(&h), nullptr);
    SendMessage(dialog, WM_CLOSE, 0, 0);
    // The default handling of WM_CLOSE posts the cancel command rather than sending it, so the
    // queue must be drained before the command can be seen.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    EXPECT_EQ(commands.Take(), (std::vector<int>{IDCANCEL}));
    // The handler only records the command, so nothing has destroyed the dialog. Closing is the
    // handler's decision, not an effect of WM_CLOSE itself.
    EXPECT_TRUE(IsWindow(dialog));

    // A modeless dialog has no nested loop to end and destroy it, so the window outlives this call
    // and TearDown destroys it.
    EXPECT_TRUE(EndDialog(dialog, 5));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST_F(DialogForm, ArrowsMoveWithinAGroup) {
    // A group runs from an item with WS_GROUP up to the next item that has it. Items 201 to 203
    // therefore form one group, and IDOK starts a second one that holds only itself.
    static constexpr DLGITEMTEMPLATE items[] = {
        {201, kControl, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, L"GPRS", 0, 0, 30, 10},
        {202, kControl, WS_VISIBLE, 0, L"WIFI", 40, 0, 30, 10},
        {203, kControl, WS_VISIBLE, 0, L"LAN", 80, 0, 30, 10},
        {IDOK, kControl, WS_VISIBLE | WS_TABSTOP | WS_GROUP, 0, L"OK", 120, 0, 30, 10},
    };
    static constexpr DLGTEMPLATE t = {WS_POPUP | WS_VISIBLE, 0, 0, 0, 168, 18, L"", 0, nullptr, items, 4};
    DlgHandler h = [](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR { return msg == WM_INITDIALOG; };
    dialog = CreateDialogIndirectParam(nullptr, &t, nullptr, HandlerDlgProc, Param(&h));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(201), FALSE), Item(202));
    EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(203), FALSE), Item(201));  // wraps inside the group
    EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(201), TRUE), Item(203));
    EXPECT_EQ(GetNextDlgGroupItem(dialog, Item(IDOK), FALSE), Item(IDOK));  // alone in its group

    ASSERT_EQ(GetFocus(), Item(201));
    MSG right = KeyDown(Item(201), VK_RIGHT);
    EXPECT_TRUE(IsDialogMessage(dialog, &right));
    // Item 202 is no tab stop, yet the arrow key reaches it: moving inside a group does not look
    // at WS_TABSTOP.
    EXPECT_EQ(GetFocus(), Item(202));
}

TEST_F(DialogForm, TemplateFromTheModuleResources) {
    // The registry keeps the address of kForm and does not copy the template, which works because
    // kForm lives as long as the program.
    static const oslayer::resource::DataEntry data[] = {
        {RT_DIALOG, MAKEINTRESOURCE(201), &kForm, sizeof(kForm)},
    };
    oslayer::resource::AddData(GetModuleHandle(nullptr), data, 1);
    DlgHandler h = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    dialog = CreateDialogParam(GetModuleHandle(nullptr), MAKEINTRESOURCE(201), nullptr, HandlerDlgProc, Param(&h));
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(GetDlgItem(dialog, kPassword), nullptr);
    // A number that was never registered makes creation fail with a null handle.
    EXPECT_EQ(CreateDialogParam(GetModuleHandle(nullptr), MAKEINTRESOURCE(999), nullptr, HandlerDlgProc, 0), nullptr);
}

TEST(DialogTemplateImages, AStaticNamesItsBitmapByResourceNumber) {
    // A 1 x 1 24-bit bitmap resource (header, one padded row).
    static const unsigned char bmp[] = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0};
    HMODULE self = GetModuleHandle(nullptr);
    // This array may be a local, because AddData copies each row into a record. The bitmap bytes
    // are only pointed to, so they have to be static.
    const oslayer::resource::DataEntry data[] = {{RT_BITMAP, MAKEINTRESOURCE(207), bmp, sizeof(bmp)}};
    oslayer::resource::AddData(self, data, 1);
    // MAKEINTRESOURCE is a cast, so such a table is const, not constexpr.
    static const DLGITEMTEMPLATE items[] = {
        {1400, L"Static", WS_VISIBLE | SS_BITMAP, 0, MAKEINTRESOURCE(207), 0, 0, 40, 20},
    };
    static const DLGTEMPLATE t = {WS_POPUP, 0, 0, 0, 100, 50, L"", 0, nullptr, items, 1};
    HWND dialog = CreateDialogIndirectParam(self, &t, nullptr, HandlerDlgProc, 0);
    ASSERT_NE(dialog, nullptr);
    auto bitmap = reinterpret_cast<HBITMAP>(SendDlgItemMessage(dialog, 1400, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ASSERT_TRUE(GetObject(bitmap, sizeof(bm), &bm));
    EXPECT_EQ(bm.bmWidth, 1);
    // Starts as "x" so that the empty text expected below can only come from the call. The
    // resource number in the text field selects the image and must not show up as a caption.
    wchar_t text[8] = L"x";
    GetDlgItemText(dialog, 1400, text, 8);
    EXPECT_STREQ(text, L"");
    DestroyWindow(dialog);
}

TEST(ModalDialog, EndDialogValueIsReturnedAndTheOwnerIsDisabledMeanwhile) {
    RegisterControl();
    HWND owner = CreateWindowEx(0, kControl, L"frame", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
    // Starts as TRUE, the opposite of what is expected, so the check fails if the handler never
    // gets to read the real state.
    BOOL ownerEnabledInside = TRUE;
    HWND seenDialog = nullptr;
    DlgHandler h = [&](HWND hwnd, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            seenDialog = hwnd;
            // Posted rather than handled at once, so it is fetched by the modal loop. The owner's
            // state is then read while the dialog is really running, not during its creation.
            PostMessage(hwnd, WM_USER + 1, 0, 0);
            return TRUE;
        }
        if (msg == WM_USER + 1) {
            ownerEnabledInside = IsWindowEnabled(owner);
            EndDialog(hwnd, 42);
            return TRUE;
        }
        return FALSE;
    };
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kForm, owner, HandlerDlgProc, Param(&h)), 42);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Unlike the modeless case, the window is already destroyed when the call returns.
    EXPECT_FALSE(IsWindow(seenDialog));

    // Ended while it starts: never shown, the value still comes back.
    bool shown = false;
    DlgHandler early = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) EndDialog(hwnd, 7);
        // A nonzero wParam means that the window is being shown, so a hide message does not count.
        if (msg == WM_SHOWWINDOW && wParam) shown = true;
        return FALSE;
    };
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kForm, owner, HandlerDlgProc, Param(&early)), 7);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(IsWindowEnabled(owner));
    DestroyWindow(owner);
}

TEST(ModalDialog, FailsWithMinusOneWhenAControlClassIsMissing) {
    static constexpr DLGITEMTEMPLATE items[] = {{1, L"NoSuchClass", WS_VISIBLE, 0, L"", 0, 0, 10, 10}};
    static constexpr DLGTEMPLATE t = {WS_POPUP, 0, 0, 0, 50, 50, L"", 0, nullptr, items, 1};
    // The same template fails both ways, but the modal call reports -1 and the modeless call a
    // null handle.
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &t, nullptr, HandlerDlgProc, 0), -1);
    EXPECT_EQ(CreateDialogIndirectParam(nullptr, &t, nullptr, HandlerDlgProc, 0), nullptr);
}

TEST(ModalDialog, ServesMessagesSentFromAnotherThreadInsideItsLoop) {
    RegisterControl();
    HWND owner = CreateWindowEx(0, kControl, L"frame", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                nullptr, nullptr);
    // Manual reset and initially unset: the worker can wait before or after the dialog sets it and
    // gets through either way.
    HANDLE started = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HWND dialog = nullptr;
    DWORD servedOn = 0;
    LRESULT sendResult = 0;
    DlgHandler h = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) {
            // Stored before the event is set, since the worker reads the handle as soon as its
            // wait ends.
            dialog = hwnd;
            SetEvent(started);
        }
        if (msg == WM_USER + 2) {
            // Sent by the worker: answered from inside the modal loop.
            servedOn = GetCurrentThreadId();
            EndDialog(hwnd, IDOK);
            // A dialog procedure's return value only says whether the message was handled. The
            // sender's answer goes through DWL_MSGRESULT, here 41 + 1 = 42. The window still
            // exists at this point, because EndDialog only asks the loop to stop.
            SetWindowLong(hwnd, DWL_MSGRESULT, static_cast<LONG_PTR>(wParam) + 1);
            return TRUE;
        }
        return FALSE;
    };
    std::thread worker([&] {
        WaitForSingleObject(started, INFINITE);
        sendResult = SendMessage(dialog, WM_USER + 2, 41, 0);
    });
    EXPECT_EQ(DialogBoxIndirectParam(nullptr, &kForm, owner, HandlerDlgProc, Param(&h)), IDOK);
    // The worker writes sendResult after its SendMessage returns, which can be later than the end
    // of the modal loop, so it must be joined before the value is read.
    worker.join();
    // The message came from the worker, but a window's messages are handled on the thread that
    // created it.
    EXPECT_EQ(servedOn, GetCurrentThreadId());
    EXPECT_EQ(sendResult, 42);
    CloseHandle(started);
    DestroyWindow(owner);
}

TEST(ModalDialog, QuitEndsTheLoopAndIsPostedAgain) {
    DlgHandler h = [&](HWND, UINT msg, WPARAM, LPARAM) -> INT_PTR {
        if (msg == WM_INITDIALOG) PostQuitMessage(3);
        return FALSE;
    };
    RegisterControl();
    DialogBoxIndirectParam(nullptr, &kForm, nullptr, HandlerDlgProc, Param(&h));
    MSG msg;
    // The modal loop consumed the quit message to end itself, so finding one here with the same
    // exit code shows that it was posted again for the outer loop. PM_REMOVE also keeps it from
    // reaching later tests.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(DialogItems, TheFocusedPushButtonLooksDefaultAndEnterPressesIt) {
    static constexpr DLGITEMTEMPLATE items[] = {
        {10, L"Edit", WS_VISIBLE | WS_TABSTOP, 0, L"", 0, 0, 50, 12},
        {IDOK, L"Button", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, L"确定", 0, 20, 40, 14},
        {IDCANCEL, L"Button", WS_VISIBLE | WS_TABSTOP, 0, L"取消", 50, 20, 40, 14},
    };
    static constexpr DLGTEMPLATE t = {WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 50, L"", 0, nullptr, items, 3};
    Commands commands;
    DlgHandler h = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> INT_PTR {
        // Other notifications, such as those of the edit control, arrive as WM_COMMAND too, so
        // only clicks are recorded.
        if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) commands.Add(LOWORD(wParam));
        return msg == WM_INITDIALOG;
    };
    HWND dialog = CreateDialogIndirectParam(nullptr, &t, nullptr, HandlerDlgProc, Param(&h));
    ASSERT_NE(dialog, nullptr);
    HWND ok = GetDlgItem(dialog, IDOK), cancel = GetDlgItem(dialog, IDCANCEL), edit = GetDlgItem(dialog, 10);
    // The button kind is a number in the low bits of the style and not a single flag, so it is
    // masked out and compared as a whole.
    auto looksDefault = [](HWND b) { return (GetWindowLong(b, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON; };
    ASSERT_EQ(GetFocus(), edit);
    EXPECT_TRUE(looksDefault(ok));
    EXPECT_EQ(SendMessage(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));

    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(cancel), TRUE);
    EXPECT_TRUE(looksDefault(cancel));
    EXPECT_FALSE(looksDefault(ok));
    MSG enter = KeyDown(cancel, VK_RETURN);
    EXPECT_TRUE(IsDialogMessage(dialog, &enter));

    SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
    // When the focus moves to a control that is no push button, the default look returns to the
    // button of the default id, IDOK. Enter from the edit therefore presses OK.
    EXPECT_TRUE(looksDefault(ok));
    EXPECT_FALSE(looksDefault(cancel));
    enter.hwnd = edit;
    EXPECT_TRUE(IsDialogMessage(dialog, &enter));
    EXPECT_EQ(commands.Take(), (std::vector<int>{IDCANCEL, IDOK}));
    // There is no fixture here to clean up, so the test detaches its handler and destroys the
    // window itself.
    SetWindowLong(dialog, DWL_USER, 0);
    DestroyWindow(dialog);
}

TEST(DialogItems, IntegersAndChecksGoThroughTheControls) {
    static constexpr DLGITEMTEMPLATE items[] = {
        {10, L"Edit", WS_VISIBLE | WS_TABSTOP, 0, L"", 0, 0, 50, 12},
        {11, L"Button", WS_VISIBLE | BS_AUTOCHECKBOX, 0, L"禁用锁屏", 0, 20, 50, 12},
    };
    static constexpr DLGTEMPLATE t = {WS_POPUP, 0, 0, 0, 100, 50, L"", 0, nullptr, items, 2};
    DlgHandler h = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    HWND dialog = CreateDialogIndirectParam(nullptr, &t, nullptr, HandlerDlgProc, Param(&h));
    ASSERT_NE(dialog, nullptr);
    // The rules for GetDlgItemInt: a leading blank is accepted, while a trailing letter or an
    // empty text is not. A minus sign needs isSigned. 4294967295 is the largest unsigned value
    // that fits, and 2147483648 is one more than the signed maximum. A refused text gives 0.
    struct Case {
        const wchar_t* text;
        BOOL isSigned;
        UINT value;
        BOOL translated;
    } cases[] = {
        {L"8080", FALSE, 8080, TRUE},   {L" -12", TRUE, static_cast<UINT>(-12), TRUE},
        {L"-12", FALSE, 0, FALSE},      {L"12ab", FALSE, 0, FALSE},
        {L"", FALSE, 0, FALSE},         {L"4294967295", FALSE, 4294967295u, TRUE},
        {L"4294967296", FALSE, 0, FALSE}, {L"2147483648", TRUE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SetDlgItemText(dialog, 10, c.text);
        // Neither TRUE nor FALSE, so a call that leaves the flag unwritten fails the comparison.
        BOOL ok = -1;
        EXPECT_EQ(GetDlgItemInt(dialog, 10, &ok, c.isSigned), c.value) << c.text;
        EXPECT_EQ(ok, c.translated) << c.text;
    }
    // The value travels as a UINT, and the last argument decides how it is written: as signed it
    // reads -5, as unsigned it would read 4294967291.
    SetDlgItemInt(dialog, 10, static_cast<UINT>(-5), TRUE);
    wchar_t text[16];
    GetDlgItemText(dialog, 10, text, 16);
    EXPECT_STREQ(text, L"-5");

    EXPECT_TRUE(CheckDlgButton(dialog, 11, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), BST_CHECKED);
    EXPECT_EQ(SendDlgItemMessage(dialog, 11, BM_GETCHECK, 0, 0), BST_CHECKED);
    // There is no item 99. The buffer still holds "-5" from above, so the empty text shows that
    // the call clears it even on failure.
    EXPECT_EQ(GetDlgItemText(dialog, 99, text, 16), 0u);
    EXPECT_STREQ(text, L"");
    DestroyWindow(dialog);
}
