// Dialogs of the window-class library: modeless and modal, from a C++
// template table or from a dialog resource of the module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oslayer/process.h"
#include "oslayer/winlib.h"
#include "window/tests/oswm_helpers.h"

using namespace oswmtest;

namespace {

// Test dialogs write what happens to them into a Seen that belongs to the test, so it can be read
// after the dialog object has deleted itself. They share one message map and differ in where the
// template comes from: a static function or a resource id. A modal run ends itself through a
// message posted from WM_INITDIALOG, while a modeless dialog stays open until OK is clicked or the
// test destroys it. The tests finish by checking that no object still holds a route.
constexpr int kEditId = 100;
constexpr UINT kEndLater = WM_USER + 7;
constexpr UINT kAnswer = WM_USER + 8;

const DLGITEMTEMPLATE kItems[] = {
    {kEditId, WC_EDIT, WS_TABSTOP | WS_BORDER, 0, L"", 4, 4, 60, 12},
    {IDOK, WC_BUTTON, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, L"确定", 4, 20, 40, 14},
};
// The last value is the number of entries in kItems.
const DLGTEMPLATE kTemplate = {WS_POPUP | WS_VISIBLE, 0, 10, 10, 100, 60, L"测试", 0, nullptr, kItems, 2};

struct Seen {
    // The starting values differ from what the tests expect, so a handler that never ran is
    // noticed.
    LPARAM initParam = -1;
    HWND initWindow = nullptr;
    bool ownerEnabledInside = true;
    int finals = 0;
    std::vector<UINT> commands;
};

// T is handed on to CDialogImpl, which needs the final class to find its GetDialogTemplate or IDD.
template <class T>
class TestDialogBase : public CDialogImpl<T> {
public:
    explicit TestDialogBase(Seen& seen, HWND owner = nullptr) : seen_(seen), owner_(owner) {}

    BEGIN_MSG_MAP(TestDialogBase)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInit)
        MESSAGE_HANDLER(kEndLater, OnEndLater)
        MESSAGE_HANDLER(kAnswer, OnAnswer)
        COMMAND_ID_HANDLER(IDOK, OnOk)
    END_MSG_MAP()

    LRESULT OnInit(UINT, WPARAM, LPARAM lParam, BOOL&) {
        seen_.initParam = lParam;
        seen_.initWindow = this->m_hWnd;
        this->SetDlgItemText(kEditId, L"初始");
        // Posting lets WM_INITDIALOG finish and the dialog end from its message loop. With endWith
        // at 0 nothing is posted and the dialog stays open, as the modeless tests need.
        if (endWith) this->PostMessage(kEndLater);
        return TRUE;
    }
    LRESULT OnEndLater(UINT, WPARAM, LPARAM, BOOL&) {
        // Sampled before EndDialog, because the owner is enabled again by the time DoModal
        // returns.
        if (owner_) seen_.ownerEnabledInside = ::IsWindowEnabled(owner_) != FALSE;
        this->EndDialog(endWith);
        return 0;
    }
    LRESULT OnAnswer(UINT, WPARAM wParam, LPARAM, BOOL&) { return static_cast<LRESULT>(wParam) * 2; }
    LRESULT OnOk(WORD, WORD id, HWND, BOOL&) {
        seen_.commands.push_back(id);
        // WM_NCDESTROY goes through while this handler is still running. The routing holds back
        // the final call until the handler has returned, so the object is still valid here.
        this->DestroyWindow();
        return 0;
    }
    void OnFinalMessage(HWND) override {
        ++seen_.finals;
        // This has to come last, since no member may be touched afterwards. It is for objects made
        // with new; a dialog on the stack would be destroyed twice.
        if (deleteAtEnd) delete this;
    }

    int endWith = 0;
    bool deleteAtEnd = false;

private:
    Seen& seen_;
    HWND owner_;
};

class TableDialog : public TestDialogBase<TableDialog> {
public:
    using TestDialogBase::TestDialogBase;
    static LPCDLGTEMPLATE GetDialogTemplate() { return &kTemplate; }
};

class ResourceDialog : public TestDialogBase<ResourceDialog> {
public:
    enum { IDD = 201 };
    using TestDialogBase::TestDialogBase;
};

std::wstring ItemText(HWND dialog, int id) {
    // Zeroed, so that a failed read gives an empty string; longer text is cut to 63 characters.
    wchar_t buffer[64] = {};
    GetDlgItemText(dialog, id, buffer, 64);
    return buffer;
}

}  // namespace

TEST(WinlibDialog, ModelessFromATemplateTable) {
    Seen seen;
    auto* dialog = new TableDialog(seen);
    dialog->deleteAtEnd = true;
    HWND hwnd = dialog->Create(nullptr, 1234);
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(dialog->m_hWnd, hwnd);
    EXPECT_EQ(seen.initWindow, hwnd);
    // WM_INITDIALOG is handled inside Create, so the parameter has already arrived.
    EXPECT_EQ(seen.initParam, 1234);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(ItemText(hwnd, kEditId), L"初始");

    // A handled message answers through the dialog; the others get the
    // dialog's default processing.
    EXPECT_EQ(SendMessage(hwnd, kAnswer, 21, 0), 42);
    EXPECT_EQ(SendMessage(hwnd, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));

    // OK destroys the dialog from its own handler; the object ends after it.
    SendMessage(GetDlgItem(hwnd, IDOK), BM_CLICK, 0, 0);
    EXPECT_EQ(seen.commands, (std::vector<UINT>{IDOK}));
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(seen.finals, 1);
    // The count covers the whole process, so a route left by an earlier test would show here too.
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}

TEST(WinlibDialog, ModalReturnsTheEndDialogResultAndCanRunAgain) {
    Seen seen;
    HWND owner = MakeAt(nullptr, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 240, 320});
    TableDialog dialog(seen, owner);
    dialog.endWith = 42;
    EXPECT_EQ(dialog.DoModal(owner, 7), 42);
    EXPECT_EQ(seen.initParam, 7);
    EXPECT_FALSE(seen.ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_FALSE(IsWindow(seen.initWindow));
    EXPECT_EQ(seen.finals, 1);

    dialog.endWith = 5;
    EXPECT_EQ(dialog.DoModal(owner), 5);
    // The same object was bound afresh for the second run, and each run ends with one final call.
    EXPECT_EQ(seen.finals, 2);
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
    DestroyWindow(owner);
}

TEST(WinlibDialog, FromTheModulesDialogResource) {
    // The entry points at the C++ template struct itself, not at a packed binary dialog template.
    static const oslayer::resource::DataEntry kData[] = {
        {RT_DIALOG, MAKEINTRESOURCE(ResourceDialog::IDD), &kTemplate, sizeof(kTemplate)}};
    oslayer::resource::AddData(GetModuleHandle(nullptr), kData, 1);
    Seen seen;
    ResourceDialog dialog(seen);
    dialog.endWith = 9;
    EXPECT_EQ(dialog.DoModal(nullptr, 3), 9);
    EXPECT_EQ(seen.initParam, 3);

    // A modeless one from the same resource, left open: deleting the object
    // leaves a working dialog without it.
    auto* open = new ResourceDialog(seen);
    HWND hwnd = open->Create(nullptr);
    ASSERT_TRUE(hwnd);
    delete open;
    // The route stays on the dialog with no object behind it, so DialogProc answers FALSE and the
    // default result 0 comes back instead of 42.
    EXPECT_EQ(SendMessage(hwnd, kAnswer, 21, 0), 0);
    EXPECT_EQ(SendMessage(hwnd, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
    // No object is left to close this window, so the test does it.
    DestroyWindow(hwnd);
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}

TEST(WinlibDialog, AMissingTemplateFailsCleanly) {
    Seen seen;
    class Missing : public TestDialogBase<Missing> {
    public:
        enum { IDD = 999 };
        using TestDialogBase::TestDialogBase;
    } dialog(seen);
    EXPECT_EQ(dialog.DoModal(nullptr), -1);
    EXPECT_EQ(dialog.Create(nullptr), nullptr);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    // A pending binding becomes a live route when the dialog's first message arrives. Without a
    // template no window is made, so nothing is left to count.
    EXPECT_EQ(oslayer::winlib::RouteCount(), 0u);
}
