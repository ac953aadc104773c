// The Bluetooth dialog: the listing split into entries, an entry taken
// over, and pairing against the simulated stack.
#include "SharedUITest.h"

#include "BluetoothEntry.h"
#include "CZrBluetooth.h"
#include "CZrMcConfig.h"
#include "GlobalBiz.h"
#include "oslayer/devicesim.h"

using namespace sharedui;
using namespace sharedui_test;

// Checks how a device listing is cut into entries and how the dialog uses them. Splitting and
// parsing are called directly with tables; the fixture's tests drive the dialog of a started
// module. Found puts a listing into the shared theBiz.strBlueTList and then sends the count, while
// Select and Press send the commands the controls would send. Connecting goes to the simulated
// stack, and what it stored is read back from configuration values 12, 22 and 23. The last test
// creates the dialog alone from stored values.
TEST(BluetoothListing, LinesAndEntries) {
    struct Split {
        const wchar_t* listing;
        std::vector<std::wstring> lines;
    };
    // A line ended by a newline is kept even when empty. A rest without one counts only from four
    // characters on: "abc" is dropped, "abcd" is kept.
    const Split splits[] = {
        {L"(A)0019A1B2C3D4\n(B)0019A1B2C3D5\n", {L"(A)0019A1B2C3D4", L"(B)0019A1B2C3D5"}},
        {L"(A)0019A1B2C3D4\n(B)0019A1B2C3D5\nabc", {L"(A)0019A1B2C3D4", L"(B)0019A1B2C3D5"}},
        {L"(A)0019A1B2C3D4\n(B)0019A1B2C3D5\nabcd", {L"(A)0019A1B2C3D4", L"(B)0019A1B2C3D5", L"abcd"}},
        {L"", {}},
        {L"\n", {L""}},
    };
    for (const Split& s : splits) EXPECT_EQ(bluetooth::SplitListing(s.listing), s.lines) << s.listing;

    struct Parse {
        const wchar_t* line;
        const wchar_t* name;
        const wchar_t* address;
    };
    // The name runs to the last closing bracket, so "(Zebra (2))" gives "Zebra (2)". Blanks around
    // the address are cut, and a line without brackets is all address.
    const Parse parses[] = {
        {L"(Printer)0019A1B2C3D4", L"Printer", L"0019A1B2C3D4"},
        // The whole name is kept, blanks and brackets inside it too.
        {L"(QR 380 A)0019A1B2C3D4", L"QR 380 A", L"0019A1B2C3D4"},
        {L"(Zebra (2))0019A1B2C3D4", L"Zebra (2)", L"0019A1B2C3D4"},
        {L"()0019A1B2C3D4", L"", L"0019A1B2C3D4"},
        {L"(Printer) 0019A1B2C3D4 ", L"Printer", L"0019A1B2C3D4"},
        {L"0019A1B2C3D4", L"", L"0019A1B2C3D4"},
    };
    for (const Parse& p : parses) {
        const bluetooth::Entry entry = bluetooth::ParseEntry(p.line);
        EXPECT_EQ(entry.name, p.name) << p.line;
        EXPECT_EQ(entry.address, p.address) << p.line;
    }
}

class BluetoothTest : public SharedUITest {
protected:
    void SetUp() override {
        SharedUITest::SetUp();
        // Answers are lined up before anything can raise a box, so a press that ends in a message
        // does not hold up the test.
        oslayer::dialog::SetAutoAnswer(std::vector<int>(16, IDOK));
        Start();
        dialog = module->BluetoothDialog().m_hWnd;
        list = GetDlgItem(dialog, IDC_BT_LIST);
    }
    void TearDown() override {
        // theBiz is global and outlives the fixture; a listing left in it would reach the next
        // test.
        theBiz.strBlueTList.clear();
        SharedUITest::TearDown();
    }
    void Found(const wchar_t* listing, LPARAM count) {
        // The text must be in place first, because the message carries only the count and the
        // dialog takes the listing from this string.
        theBiz.strBlueTList = listing;
        SendMessage(dialog, WM_STATUS_NOTIFY, STATUS_BLUETOOTH_LIST, count);
    }
    std::vector<std::wstring> Entries() {
        std::vector<std::wstring> out;
        const int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // LB_GETTEXT knows no buffer size, so test entries have to stay under 256 characters.
            wchar_t text[256] = {};
            SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    void Select(int index) {
        // LB_SETCURSEL sends no LBN_SELCHANGE by itself, so the notification a tap would cause
        // follows by hand.
        SendMessage(list, LB_SETCURSEL, WPARAM(index), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDC_BT_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    void Press(int id) {
        // Sent straight to the dialog, so its handler has finished on return; the button's enabled
        // or visible state plays no part.
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    HWND dialog = nullptr;
    HWND list = nullptr;
};

TEST_F(BluetoothTest, ASearchResultFillsTheSortedList) {
    // The count does not limit the list: 2 is announced, yet all three lines go in, "abcd"
    // included with its four characters.
    Found(L"(Zeta)0019A1B2C3D5\n(Alpha Printer)0019A1B2C3D4\nabcd", 2);
    EXPECT_EQ(Entries(), (std::vector<std::wstring>{L"(Alpha Printer)0019A1B2C3D4", L"(Zeta)0019A1B2C3D5", L"abcd"}));
    // Nothing found, an error or another code leaves the list as it was.
    Found(L"(Other)0019A1B2C3D6\n", 0);
    Found(L"(Other)0019A1B2C3D6\n", -2);
    theBiz.strBlueTList = L"(Other)0019A1B2C3D6\n";
    SendMessage(dialog, WM_STATUS_NOTIFY, STATUS_SIGNAL, 1);
    EXPECT_EQ(Entries().size(), 3u);
}

TEST_F(BluetoothTest, SelectingAnEntryTakesNameAndAddress) {
    Found(L"(QR 380 A)0019A1B2C3D4\n", 1);
    Select(0);
    EXPECT_EQ(module->BluetoothDialog().SelectedName(), L"QR 380 A");
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_BT_ADDRESS)), L"0019A1B2C3D4");
}

TEST_F(BluetoothTest, ConnectWithoutAnAddressCallsNothing) {
    // The edit may already hold an address from the configuration, so it is emptied explicitly.
    SetDlgItemText(dialog, IDC_BT_ADDRESS, L"");
    Press(IDC_BT_CONNECT);
    // Comparing the whole log also shows that no result box of a connection attempt followed.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"蓝牙地址不能为空！"});
}

TEST_F(BluetoothTest, ConnectAndDisconnectAgainstTheStack) {
    ULONGLONG address = 0;
    ASSERT_TRUE(oslayer::devicesim::ParseBtAddress(L"0019A1B2C3D4", address));
    oslayer::devicesim::BtAdd({L"QR 380 A", address, "0000", true});
    Found(L"(QR 380 A)0019A1B2C3D4\n", 1);
    Select(0);
    SetDlgItemText(dialog, IDC_BT_PIN, L"0000");

    // The radio is off: the code is shown and nothing is kept.
    Press(IDC_BT_CONNECT);
    // Asserted before indexing, since reading element 0 of an empty vector is undefined.
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], L"蓝牙设备连接失败，错误代码为：-2");
    EXPECT_EQ(std::wstring(CZrMcConfig::GetStrValue(12)), L"");
    EXPECT_EQ(std::wstring(CZrMcConfig::GetStrValue(22)), L"");

    CZrBluetooth::BthPowerOn();
    Press(IDC_BT_CONNECT);
    ASSERT_EQ(BoxTexts().size(), 2u);
    EXPECT_EQ(BoxTexts()[1], L"蓝牙设备连接成功");
    EXPECT_TRUE(oslayer::devicesim::BtPaired(address));
    EXPECT_EQ(std::wstring(CZrMcConfig::GetStrValue(12)), L"0019A1B2C3D4");
    EXPECT_EQ(std::wstring(CZrMcConfig::GetStrValue(22)), L"QR 380 A");
    EXPECT_EQ(std::wstring(CZrMcConfig::GetStrValue(23)), L"0000");

    Press(IDC_BT_DISCONNECT);
    ASSERT_EQ(BoxTexts().size(), 3u);
    EXPECT_EQ(BoxTexts()[2], L"蓝牙断开成功！");
}

TEST_F(BluetoothTest, OkAndBackHideTheDialog) {
    for (int id : {IDC_BT_OK, IDC_BT_BACK}) {
        // Shown again in each round; otherwise the second button would find the dialog already
        // hidden and prove nothing.
        ShowWindow(dialog, SW_SHOW);
        Press(id);
        EXPECT_FALSE(IsWindowVisible(dialog));
    }
}

TEST(BluetoothDialogStart, EditsComeFromTheConfiguration) {
    // Both values are stored before Create, because the edits are filled while the dialog is made.
    CZrMcConfig::SetStrValue(12, L"0019A1B2C3D4");
    CZrMcConfig::SetStrValue(23, L"1234");
    HWND parent = testwin::Make(nullptr, nullptr, WS_VISIBLE);
    CBluetoothDlg dlg;
    ASSERT_NE(dlg.Create(parent), nullptr);
    EXPECT_EQ(WindowText(GetDlgItem(dlg.m_hWnd, IDC_BT_ADDRESS)), L"0019A1B2C3D4");
    // The PIN edit is masked; its text is the PIN.
    wchar_t pin[16] = {};
    GetDlgItemText(dlg.m_hWnd, IDC_BT_PIN, pin, 16);
    EXPECT_EQ(std::wstring(pin), L"1234");
    EXPECT_TRUE(GetWindowLong(GetDlgItem(dlg.m_hWnd, IDC_BT_PIN), GWL_STYLE) & ES_PASSWORD);
}
