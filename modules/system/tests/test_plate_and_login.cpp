/*
 * Drives the plate view and the login view with clicks, typed characters and notices, then checks
 * the controls, the message boxes and SystemState. A plate accepted in the plate view is kept in
 * SystemState and appears in the login view. Task results are fed in with Notify, so the reactions
 * of the login view can be tested one at a time. Boxes() hands out the boxes collected so far and
 * empties the list, which is why it is also called just before the step under test.
 */
#include <gtest/gtest.h>

#include "CLoginView.h"
#include "CPlateView.h"
#include "CZrMcConfig.h"
#include "GlobalBiz.h"
#include "ModuleViews.h"
#include "SystemState.h"
#include "ViewTestSupport.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"

using viewtest::ViewTest;

namespace {

// Keypad ids by their key text.
int KeyId(const std::wstring& text) {
    static const std::pair<const wchar_t*, int> keys[] = {
        {L"京", 1051}, {L"沪", 1056}, {L"A", 1122}, {L"T", 1117}, {L"0", 1148},
        {L"6", 1154},  {L"7", 1155},  {L"8", 1156}, {L"9", 1147},
    };
    for (const auto& [t, id] : keys)
        if (text == t) return id;
    // A key text missing from the table gives 0, which is no key of the keypad; a case with a new
    // key needs its id added above.
    return 0;
}

}  // namespace

TEST_F(ViewTest, KeypadBuildsThePlate) {
    struct Case {
        std::vector<std::wstring> keys;
        const wchar_t* plate;
    } cases[] = {
        {{L"京", L"A", L"9", L"0", L"8", L"7", L"6"}, L"京A90876"},
        // A further character on a full plate is refused.
        {{L"京", L"A", L"9", L"0", L"8", L"7", L"6", L"6"}, L"京A90876"},
        // A letter on an empty plate is refused; a province fills it.
        {{L"A", L"京"}, L"京"},
        // A province replaces the first character.
        {{L"京", L"A", L"沪"}, L"沪A"},
        {{L"京", L"T"}, L"京T"},
    };
    ShowModuleView(205);
    CPlateView* view = GetView<CPlateView>();
    // One view serves all the cases, so each starts by deleting until the plate is empty. The loop
    // ends only because every delete shortens the plate.
    for (const Case& c : cases) {
        while (!view->Plate().empty()) view->OnPlateDelete();
        for (const std::wstring& key : c.keys) Click(view->m_hWnd, KeyId(key));
        EXPECT_EQ(view->Plate(), c.plate);
        // The control must show the same text as the stored plate after every kind of edit.
        EXPECT_EQ(Text(view->m_hWnd, 1249), c.plate);
    }
    while (!view->Plate().empty()) view->OnPlateDelete();
    // The last case left only two characters, so the first one is entered again to get a full
    // plate for OK.
    for (const std::wstring& key : cases[0].keys) Click(view->m_hWnd, KeyId(key));
    Screenshot("plate_view_filled");
    // A 7-character plate is accepted and brought to the login view.
    Click(view->m_hWnd, IDOK);
    EXPECT_EQ(SystemState::GetPlateText(), L"京A90876");
    // The last dock is the view on top, so OK has to bring the login view forward as well as store
    // the plate.
    EXPECT_EQ(docks().back().title, LoginTitle());
    EXPECT_EQ(Text(CurrentView(), 205), L"京A90876");
}

TEST_F(ViewTest, TypedPlateCharactersStopAtSixAndSkipControlKeys) {
    ShowModuleView(205);
    CPlateView* view = GetView<CPlateView>();
    // Backspace, return and escape also arrive as WM_CHAR. They must add nothing, which leaves
    // exactly the six characters of 粤B1234.
    for (wchar_t ch : std::wstring(L"\b\r\x1b") + L"粤B1234")
        SendMessage(view->m_hWnd, WM_CHAR, ch, 0);
    EXPECT_EQ(view->Plate(), L"粤B1234");
    // The limit of six holds for typing only; this seventh character is dropped, while the same
    // view takes one from the keypad below.
    SendMessage(view->m_hWnd, WM_CHAR, L'5', 0);
    EXPECT_EQ(view->Plate(), L"粤B1234");
    // The keypad still takes a seventh character.
    Click(view->m_hWnd, KeyId(L"9"));
    EXPECT_EQ(view->Plate(), L"粤B12349");
}

TEST_F(ViewTest, PlateOfWrongLengthIsRefused) {
    ShowModuleView(205);
    CPlateView* view = GetView<CPlateView>();
    view->OnPlateDelete();  // nothing to delete
    EXPECT_EQ(view->Plate(), L"");
    // Five characters, one short of the shortest plate accepted in these tests, 京A1234.
    for (wchar_t ch : std::wstring(L"京A123")) SendMessage(view->m_hWnd, WM_CHAR, ch, 0);
    Boxes();
    Click(view->m_hWnd, IDOK);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"请正确输入车牌号"});
    // After the refusal the plate view stays on top and nothing reaches SystemState.
    EXPECT_EQ(docks().back().view, view->m_hWnd);
    EXPECT_EQ(SystemState::GetPlateText(), L"");
}

namespace {

// Control ids of the login view. 205 is the plate field here, while ShowModuleView(205) uses the
// same number for the plate view.
enum { IDC_PASSWORD = 203, IDC_USER = 204, IDC_PLATE = 205, IDC_LOAD = 206, IDC_TYPE = 207 };

// Picks a login type as a user would. CB_SETCURSEL does not make the combo box send CBN_SELCHANGE,
// so the notification is sent by hand; without it the view would not react to the new row.
void SelectType(HWND view, int row) {
    HWND combo = GetDlgItem(view, IDC_TYPE);
    SendMessage(combo, CB_SETCURSEL, row, 0);
    SendMessage(view, WM_COMMAND, MAKEWPARAM(IDC_TYPE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

}  // namespace

// ValidateLogin returns the role number, or 0 after showing a box. The row in the list is not the
// role: row 1 gives role 3, row 2 gives 6 and row 3 gives 2. The plate is demanded for row 3 only,
// and the user name is checked before the password.
TEST_F(ViewTest, LoginInputIsCheckedBeforeAnythingStarts) {
    struct Case {
        const wchar_t* user;
        const wchar_t* password;
        int typeRow;
        const wchar_t* plate;
        const wchar_t* box;  // null: accepted
        int role;
    } cases[] = {
        {L"", L"1", 0, L"", L"用户名不能为空", 0},
        {L"123", L"", 0, L"", L"密码不能为空", 0},
        {L"123", L"1", 3, L"", L"请输入车牌号", 0},
        {L"123", L"1", 3, L"京A12345", nullptr, 2},
        {L"", L"1", 1, L"", L"用户名不能为空", 0},
        {L"123", L"1", 1, L"", nullptr, 3},
        {L"123", L"1", 2, L"", nullptr, 6},
        {L"123", L"1", 4, L"", nullptr, 4},
        {L"123", L"1", 5, L"", nullptr, 5},
    };
    StartFunc1();
    CLoginView* view = GetView<CLoginView>();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeRow << " " << (c.box ? "refused" : "accepted"));
        // The type comes first because changing it rewrites the plate field and would wipe out a
        // plate typed earlier.
        SelectType(view->m_hWnd, c.typeRow);
        Type(view->m_hWnd, IDC_USER, c.user);
        Type(view->m_hWnd, IDC_PASSWORD, c.password);
        if (c.typeRow == 3) Type(view->m_hWnd, IDC_PLATE, c.plate);
        Boxes();
        EXPECT_EQ(view->ValidateLogin(), c.role);
        const std::vector<std::wstring> boxes = Boxes();
        if (c.box) {
            EXPECT_EQ(boxes, std::vector<std::wstring>{c.box});
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(SystemState::GetLoginRecord().roleNo, c.role);
            EXPECT_EQ(SystemState::GetLoginRecord().userCode, c.user);
        }
    }
    // The record still holds the last case, row 5 with role 5, which shares the user type
    // TALLYPERSON with role 1.
    EXPECT_EQ(SystemState::GetLoginRecord().userType, L"TALLYPERSON");
}

TEST_F(ViewTest, UserCodeStopsAtSixAndCourierPlateFollowsIt) {
    StartFunc1();
    CLoginView* view = GetView<CLoginView>();
    SelectType(view->m_hWnd, 1);  // courier
    Type(view->m_hWnd, IDC_USER, L"123456");
    // The courier has no plate to enter; it is made of 岚 and the user code and follows every
    // change of the code.
    EXPECT_EQ(Text(view->m_hWnd, IDC_PLATE), L"岚123456");
    Type(view->m_hWnd, IDC_USER, L"1234567");
    // The seventh character is cut off, so the plate built from the code cannot grow either.
    EXPECT_EQ(Text(view->m_hWnd, IDC_USER), L"123456");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(view->m_hWnd, IDC_LOAD)));
    Type(view->m_hWnd, IDC_USER, L"");
    EXPECT_EQ(Text(view->m_hWnd, IDC_PLATE), L"");

    // Config value 4 is the plate offered to a driver. It is set before the type is selected,
    // because that change fills the field.
    CZrMcConfig::SetStrValue(4, L"京B88888");
    SelectType(view->m_hWnd, 3);  // driver
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(view->m_hWnd, IDC_LOAD)));
    EXPECT_EQ(Text(view->m_hWnd, IDC_PLATE), L"京B88888");
    SelectType(view->m_hWnd, 4);  // sorter
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(view->m_hWnd, IDC_LOAD)));
    // The driver's plate must not stay behind when a type without a plate is chosen.
    EXPECT_EQ(Text(view->m_hWnd, IDC_PLATE), L"");
}

TEST_F(ViewTest, LastTypeSelectsTheRowAtTheNextStart) {
    // Row by item data: key 7 minus 1.
    struct Case {
        // Value 2 looks for item data 1 and finds 司机, although that entry stands in row 3, so item
        // data and row must not be mixed up. Values 0 and 9 look for -1 and 8, match nothing and
        // end at 理货员.
        int key;
        const wchar_t* text;
    } cases[] = {{6, L"快递理货员"}, {0, L"理货员"}, {9, L"理货员"}, {2, L"司机"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CZrMcConfig::SetIntValue(7, c.key);
        // The row is chosen while the view is created, so each value needs a view of its own,
        // created after the value is set.
        CLoginView view;
        ASSERT_TRUE(view.Create(m_frame));
        wchar_t text[32] = {};
        GetDlgItemText(view.m_hWnd, IDC_TYPE, text, 32);
        EXPECT_STREQ(text, c.text);
        DestroyWindow(view.m_hWnd);
    }
}

TEST(LoginStartup, OldOrFutureRepairTimeAsksForARepair) {
    // With the clock held still, the texts built here and the check itself refer to the same
    // moment, and the limit between 15 and 16 days cannot shift.
    oslayer::clock::SetManual(true);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    auto Days = [&](int days) {
        FILETIME ft{};
        // Days are added as FILETIME, since adding to the day field of SYSTEMTIME would not carry
        // over the end of a month.
        SystemTimeToFileTime(&now, &ft);
        uint64_t v = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        // FILETIME counts steps of 100 ns, so a day is 86400 times 10,000,000 = 864,000,000,000. A
        // negative product wraps around in uint64_t, and the addition then wraps back, which
        // subtracts the days.
        v += static_cast<uint64_t>(static_cast<int64_t>(days) * 864000000000LL);
        ft.dwLowDateTime = static_cast<DWORD>(v);
        ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
        SYSTEMTIME st{};
        FileTimeToSystemTime(&ft, &st);
        wchar_t text[64] = {};
        _snwprintf(text, 64, L"%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                   st.wSecond);
        return std::wstring(text);
    };
    EXPECT_FALSE(CLoginView::RepairDue(Days(0)));
    EXPECT_FALSE(CLoginView::RepairDue(Days(-15)));
    EXPECT_TRUE(CLoginView::RepairDue(Days(-16)));
    EXPECT_TRUE(CLoginView::RepairDue(Days(2)));
    // The hour has no leading zero, unlike the texts made by Days, and the answer must still be
    // that a repair is due.
    EXPECT_TRUE(CLoginView::RepairDue(L"1997-12-13 9:10:11"));
}

TEST_F(ViewTest, TaskResultsShowTheirTexts) {
    struct Case {
        // The same code can lead to different texts: for TASK_MODULES_DOWNLOADED, 2 shows the
        // stored module message, 3 a fixed text, 7 a text with the number in it, and -1 nothing.
        UINT code;
        LPARAM value;
        const wchar_t* box;  // null: none
    } cases[] = {
        {TASK_LOGIN_FAILED, 0, L"服务器消息"},
        {TASK_BASEDATA_DOWNLOAD_FAILED, 0, L"下载基础资料失败，请重新登录"},
        {TASK_MODULES_DOWNLOADED, 2, L"服务器消息"},
        {TASK_MODULES_DOWNLOADED, 3,
         L"模块下载失败，请检查目录-是否应用盘！系统盘不支持该功能！或日志里面下载地址是否可用！"},
        {TASK_MODULES_DOWNLOADED, 7, L"模块下载失败，error code : 7"},
        {TASK_MODULES_DOWNLOADED, -1, nullptr},
        {TASK_MODULES_INSTALLED, 1, L"模块解压失败，请检查安装包！"},
        {TASK_MODULES_INSTALLED, 2, L"模块备份失败，请检查路径！"},
        {TASK_MODULES_INSTALLED, 3, L"模块拷贝失败，请检查DLL是否被占用！"},
        {TASK_BASEDATA_MESSAGE, 5, L"下载基础资料失败，请重新登录 err code=5"},
        {TASK_PROGRAM_CHECKED, 3, L"服务器消息"},
        {TASK_PROGRAM_CHECKED, 9, nullptr},
        {TASK_BASEDATA_DECISION, 9, nullptr},
    };
    StartFunc1();
    // Set once for all the cases; those expecting this text prove that the box takes it from
    // SystemState.
    SystemState::SetModuleMessage(L"服务器消息");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << "/" << c.value);
        Boxes();
        Notify(c.code, c.value);
        const std::vector<std::wstring> boxes = Boxes();
        if (c.box)
            EXPECT_EQ(boxes, std::vector<std::wstring>{c.box});
        else
            EXPECT_TRUE(boxes.empty());
    }
    // Nothing from the module: the download failure has its own text.
    SystemState::SetModuleMessage(L"");
    Notify(TASK_MODULES_DOWNLOADED, 2);
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"模块下载失败，请检查网络！"});
}

// Walks through a whole login, with Notify in place of the results the tasks would post, in the
// order program check, module download, login.
TEST_F(ViewTest, LoginRoadHandsOnFromTaskToTask) {
    StartFunc1();
    CLoginView* view = GetView<CLoginView>();
    Type(view->m_hWnd, IDC_USER, L"4721");
    Type(view->m_hWnd, IDC_PASSWORD, L"1");
    SelectType(view->m_hWnd, 0);
    Click(view->m_hWnd, IDOK);
    Notify(TASK_PROGRAM_CHECKED, 0);
    Notify(TASK_MODULES_DOWNLOADED, 0);
    // Filled by hand, as no login reply does it here. It has to be in place before TASK_LOGIN_OK;
    // 1 goes with row 0, as 2 goes with the driver row in the next test.
    theBiz.pUserInfo->sysInt1 = 1;
    Notify(TASK_LOGIN_OK, 0);
    bool loginDone = false, moduleCheck = false;
    // The two notices are searched for among all that were posted, so their order and any others
    // in between do not matter.
    for (const auto& n : FrameCodes()) {
        if (n.wParam == FRAME_LOGIN_DONE && n.lParam == 1) loginDone = true;
        if (n.wParam == FRAME_MODULE_CHECK && n.lParam == 1) moduleCheck = true;
    }
    EXPECT_TRUE(moduleCheck);
    EXPECT_TRUE(loginDone);
    // The type is remembered under value 7, from which the next start picks its row.
    EXPECT_EQ(CZrMcConfig::GetIntValue(7), 1);
    EXPECT_EQ(theBiz.pUserInfo->logonSuc, 1);
}

TEST_F(ViewTest, TypedPasswordStaysWhileThePlateOrSettingsViewIsOpen) {
    StartFunc1();
    CLoginView* view = GetView<CLoginView>();
    HWND login = view->m_hWnd;
    // The driver row is needed first, as the button that opens the plate view is disabled for the
    // courier and the sorter.
    SelectType(login, 3);
    Type(login, IDC_USER, L"4721");
    Type(login, IDC_PASSWORD, L"secret");

    // To the plate view and back with a plate, then to the settings and back.
    Click(login, IDC_LOAD);
    CPlateView* plate = GetView<CPlateView>();
    ASSERT_EQ(CurrentView(), plate->m_hWnd);
    for (wchar_t ch : std::wstring(L"京A12345")) SendMessage(plate->m_hWnd, WM_CHAR, ch, 0);
    Click(plate->m_hWnd, IDOK);
    ASSERT_EQ(CurrentView(), login);
    // Typing stops at six characters, so the 5 of 京A12345 never got in.
    EXPECT_EQ(Text(login, IDC_PLATE), L"京A1234");
    EXPECT_EQ(Text(login, IDC_PASSWORD), L"secret");
    // Cancel in the login view opens the settings; cancel there leads back.
    Click(login, IDCANCEL);
    ASSERT_NE(CurrentView(), login);
    Click(CurrentView(), IDCANCEL);
    ASSERT_EQ(CurrentView(), login);
    EXPECT_EQ(Text(login, IDC_PASSWORD), L"secret");

    // Any other showing of the view empties it.
    ShowModuleView(202);
    // 201 is the login view itself. Coming to it this way, and not back from the plate or settings
    // view, must clear the password.
    ShowModuleView(201);
    EXPECT_EQ(Text(login, IDC_PASSWORD), L"");

    // So does a completed login, before the menu covers the view.
    Type(login, IDC_PASSWORD, L"secret");
    Click(login, IDOK);
    theBiz.pUserInfo->sysInt1 = 2;
    Notify(TASK_LOGIN_OK, 0);
    EXPECT_EQ(Text(login, IDC_PASSWORD), L"");
    // Only the field is emptied; the login record keeps the password taken over when OK was
    // clicked.
    EXPECT_EQ(SystemState::GetLoginRecord().password, L"secret");
}
