// The status band: icon states per status code, the battery boxes, the
// clock and the doors to the two dialogs.
#include "SharedUITest.h"

#include "GlobalBiz.h"
#include "oslayer/devicesim.h"

using namespace sharedui;
using namespace sharedui_test;

// Start() comes after the base SetUp, so the test bodies here begin with the module started and
// can use Status() and module at once.
class StatusTest : public SharedUITest {
protected:
    void SetUp() override {
        SharedUITest::SetUp();
        Start();
    }
};

// Sends the rows in order to one status view and checks just the icon each row names. Out-of-range
// values are treated differently per code: signal 31 is held at the top state 4 and -3 at 0, while
// network 7 or -1 and caps 3 fall back to 0 instead of the nearest state. Battery readings show
// their thousands: 4090 gives state 4, 5100 gives 5.
TEST_F(StatusTest, IconStatesPerStatusCode) {
    struct Case {
        UINT code;
        LPARAM value;
        int icon;
        int state;
    };
    const Case cases[] = {
        {STATUS_SIGNAL, 0, IDC_ICON_SIGNAL, 0},     {STATUS_SIGNAL, 3, IDC_ICON_SIGNAL, 3},
        {STATUS_SIGNAL, 4, IDC_ICON_SIGNAL, 4},     {STATUS_SIGNAL, 31, IDC_ICON_SIGNAL, 4},
        {STATUS_SIGNAL, -3, IDC_ICON_SIGNAL, 0},
        // The radio's "no reading" is no signal, not a full one.
        {STATUS_SIGNAL, 99, IDC_ICON_SIGNAL, 0},
        {STATUS_NETWORK, 0, IDC_ICON_NETWORK, 0},   {STATUS_NETWORK, 1, IDC_ICON_NETWORK, 1},
        {STATUS_NETWORK, 3, IDC_ICON_NETWORK, 3},   {STATUS_NETWORK, 7, IDC_ICON_NETWORK, 0},
        {STATUS_NETWORK, -1, IDC_ICON_NETWORK, 0},  {STATUS_CAPS, 1, IDC_ICON_CAPS, 1},
        {STATUS_CAPS, 2, IDC_ICON_CAPS, 2},         {STATUS_CAPS, 3, IDC_ICON_CAPS, 0},
        {STATUS_BLUETOOTH, 0, IDC_ICON_BLUETOOTH, 0}, {STATUS_BLUETOOTH, 1, IDC_ICON_BLUETOOTH, 1},
        {STATUS_BATTERY, 4090, IDC_ICON_BATTERY, 4}, {STATUS_BATTERY, 5100, IDC_ICON_BATTERY, 5},
    };
    // Has to run before the loop: 2 is the state before any reading, and the Bluetooth rows change
    // it to 0 and 1.
    EXPECT_EQ(IconState(IDC_ICON_BLUETOOTH), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.value);
        ToStatus(c.code, c.value);
        EXPECT_EQ(IconState(c.icon), c.state);
    }
}

// The state reads 2 after a 3, the same as before any reading, so what marks the 3 is the hidden
// window. A following 0 must both show the icon again and set its state.
TEST_F(StatusTest, BluetoothIconHidesOnThree) {
    HWND icon = GetDlgItem(Status().m_hWnd, IDC_ICON_BLUETOOTH);
    ToStatus(STATUS_BLUETOOTH, 3);
    EXPECT_FALSE(IsWindowVisible(icon));
    EXPECT_EQ(IconState(IDC_ICON_BLUETOOTH), 2);
    ToStatus(STATUS_BLUETOOTH, 0);
    EXPECT_TRUE(IsWindowVisible(icon));
    EXPECT_EQ(IconState(IDC_ICON_BLUETOOTH), 0);
}

// The last three digits of a reading are the charge, so 2017 means 17. Boxes open strictly inside
// a range: 17 to 19 for the 20% text, 12 to 14 for 15%, 7 to 9 for 10%, and 3 or 4 here for 5%.
// Each range warns once, then stays silent until a charge above it re-arms it.
TEST_F(StatusTest, BatteryBoxesOncePerRangeUntilCharged) {
    // A message box is modal, so each needs an answer ready before the reading is sent. The table
    // expects seven boxes; 32 answers leave room for unexpected ones to show up as failures.
    oslayer::dialog::SetAutoAnswer(std::vector<int>(32, IDOK));
    const std::wstring w20 = L"电量低于20%或更少，请充电！";
    const std::wstring w15 = L"电量低于15%或更少，请充电！";
    const std::wstring w10 = L"电量低于10%或更少，请充电！";
    const std::wstring w5 = L"电量低于 5%或更少，PDA会在30秒后关闭！";
    struct Step {
        LPARAM reading;
        std::vector<std::wstring> boxes;  // shown by this reading
    };
    // The order of the rows matters, as each depends on what earlier ones have used up. 5017 opens
    // nothing although 17 is in the 20% range. 65535 * 1000 + 3 still counts as a charge of 3.
    // After 5012 the 10% and 5% texts come again at 1009 and 1004, but 1014 stays silent because
    // 12 does not lie above its range.
    const Step steps[] = {
        {5017, {}},     // on mains power
        {2017, {w20}},  {2018, {}},    {2019, {}},
        {5021, {}},     // charged above the range: re-armed
        {2019, {w20}},
        // The bounds themselves never warn.
        {2020, {}},     {2016, {}},    {1015, {}},  {1011, {}}, {1010, {}}, {6, {}},
        {1014, {w15}},  {1012, {}},    {1009, {w10}}, {1007, {}},
        {65535 * 1000 + 3, {w5}},     {65535 * 1000 + 2, {}}, {1, {}},
        // Charging to 12 re-arms only the ranges below it.
        {5012, {}},     {1009, {w10}}, {1014, {}},  {1004, {w5}},
    };
    // The box texts pile up over the whole test; the entries past this count are the ones the
    // current reading opened.
    size_t seen = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.reading);
        ToStatus(STATUS_BATTERY, step.reading);
        const std::vector<std::wstring> all = BoxTexts();
        // Must stop the test on failure: with fewer texts than before, the iterator built from
        // seen would run past the end.
        ASSERT_GE(all.size(), seen);
        EXPECT_EQ(std::vector<std::wstring>(all.begin() + long(seen), all.end()), step.boxes);
        seen = all.size();
    }
    for (const auto& box : oslayer::dialog::BoxLog()) {
        EXPECT_EQ(box.caption, L"");
        EXPECT_EQ(box.owner, Status().m_hWnd);
        EXPECT_EQ(box.type & MB_TYPEMASK, MB_OK);
    }
    // The last reading was 1004, whose thousands give 1.
    EXPECT_EQ(IconState(IDC_ICON_BATTERY), 1);
}

// A reading handled while the box is open (the box's own loop serves the
// view) must not open a second box under it.
TEST_F(StatusTest, AReadingWhileTheBoxIsOpenOpensNoSecondBox) {
    int answered = 0;
    // Passed to the window by address and capturing answered by reference, so it must live until
    // DestroyWindow at the end.
    testwin::Handler answer = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_APP) {
            const auto open = oslayer::dialog::OpenBoxes();
            // Until the box is on the screen, ask again.
            if (open.empty() && wParam < 1000) PostMessage(hwnd, WM_APP, wParam + 1, 0);
            for (const auto& box : open) answered += oslayer::dialog::AnswerOpenBox(IDOK, box.serial);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND answerer = testwin::Make(&answer);
    PostMessage(Status().m_hWnd, WM_STATUS_NOTIFY, STATUS_BATTERY, 2017);
    PostMessage(Status().m_hWnd, WM_STATUS_NOTIFY, STATUS_BATTERY, 2018);
    PostMessage(answerer, WM_APP, 0, 0);
    Pump();
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"电量低于20%或更少，请充电！"});
    EXPECT_EQ(answered, 1);
    DestroyWindow(answerer);
}

// The message carries only a 1, so the list text has to be in theBiz before it is sent. One line
// of text must give one row. theBiz is not part of the fixture, hence the clearing at the end.
TEST_F(StatusTest, OtherCodesReachTheBluetoothDialog) {
    theBiz.strBlueTList = L"(Printer)0019A1B2C3D4\n";
    ToStatus(STATUS_BLUETOOTH_LIST, 1);
    Pump();
    HWND list = GetDlgItem(module->BluetoothDialog().m_hWnd, IDC_BT_LIST);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 1);
    theBiz.strBlueTList.clear();
}

// The same click opens and closes the dialog. SendMessage returns after the click is handled, so
// visibility can be checked without Pump(); only the picture needs the pending paints. The
// expected height is 320 - 22 - 20 = 278, which puts the bottom edge at 298.
TEST_F(StatusTest, TheBluetoothIconShowsAndHidesTheDialog) {
    HWND dialog = module->BluetoothDialog().m_hWnd;
    HWND icon = GetDlgItem(Status().m_hWnd, IDC_ICON_BLUETOOTH);
    SendMessage(Status().m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ICON_BLUETOOTH, STN_CLICKED), reinterpret_cast<LPARAM>(icon));
    EXPECT_TRUE(IsWindowVisible(dialog));
    RECT rc{};
    GetWindowRect(dialog, &rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 20);
    EXPECT_EQ(rc.right, 240);
    EXPECT_EQ(rc.bottom - rc.top, 320 - 22 - 20);
    Pump();
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, GalleryFile("sharedui_bluetooth_dialog.png")));
    SendMessage(Status().m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ICON_BLUETOOTH, STN_CLICKED), reinterpret_cast<LPARAM>(icon));
    EXPECT_FALSE(IsWindowVisible(dialog));
}

TEST_F(StatusTest, TheNetworkIconPlacesTheDialogOverTheBand) {
    HWND dialog = Status().NetworkSetup().m_hWnd;
    EXPECT_FALSE(IsWindowVisible(dialog));
    SendMessage(Status().m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ICON_NETWORK, STN_CLICKED), 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    RECT band{}, rc{};
    GetWindowRect(Status().m_hWnd, &band);
    GetWindowRect(dialog, &rc);
    EXPECT_EQ(rc.left, band.left);
    EXPECT_EQ(rc.top, band.top);
    EXPECT_EQ(rc.right, band.right);
    EXPECT_EQ(rc.bottom, band.bottom);
    Pump();
    EXPECT_TRUE(oslayer::window::SaveWindowPng(frame, GalleryFile("sharedui_network_dialog.png")));
}

// The focus is first moved to the band, so the final check can pass only if the click hands it on
// to theBiz.hLastEdit.
TEST_F(StatusTest, InputMethodIconsSwitchAndGiveTheFocusBack) {
    HWND edit = CreateWindowEx(0, WC_EDIT, L"", WS_CHILD | WS_VISIBLE, 10, 40, 100, 20, frame, nullptr, nullptr, nullptr);
    theBiz.hLastEdit = edit;
    SetFocus(Status().m_hWnd);
    SendMessage(Status().m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_ICON_HANDWRITING, STN_CLICKED), 0);
    Pump();
    EXPECT_EQ(GetFocus(), edit);
    theBiz.hLastEdit = nullptr;
}

// Month, day, hour and minute are single digits to show the zero padding: 7 March, 9:05 becomes
// "03-07 09:05", without the year. The battery reading 3070 means a charge of 70, above the
// warning ranges, so no box interrupts the painting.
TEST_F(StatusTest, ClockAndIconsPaint) {
    SYSTEMTIME st{};
    st.wYear = 2026;
    st.wMonth = 3;
    st.wDay = 7;
    st.wHour = 9;
    st.wMinute = 5;
    SetLocalTime(&st);
    ToStatus(STATUS_SIGNAL, 3);
    ToStatus(STATUS_BATTERY, 3070);
    ToStatus(STATUS_NETWORK, 2);
    ToStatus(STATUS_CAPS, 1);
    InvalidateRect(Status().m_hWnd, nullptr, FALSE);
    Pump();
    EXPECT_EQ(Status().ClockText(), L"03-07 09:05");
    EXPECT_EQ(Pixel(Status().m_hWnd, 2, 1), RGB(56, 60, 100));
    EXPECT_TRUE(oslayer::window::SaveWindowPng(Status().m_hWnd, GalleryFile("sharedui_status.png")));
}
