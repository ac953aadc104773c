// The network-setup dialog against the simulated terminal: the stored
// choice, the buttons by what the terminal has, and the open sequence's tips.
#include "SharedUITest.h"

#include "CHardware.h"
#include "CZrMcConfig.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"

#include <chrono>
#include <thread>

using namespace sharedui;
using namespace sharedui_test;

namespace {

// Follows the network-setup dialog from the stored type to the tips of the open sequence. A test
// first writes the type into the configuration file and sets what the simulated terminal offers,
// and only then calls Start, because the dialog takes both over as it is made. Pressing OK begins
// a sequence that goes on after the press has returned; its progress arrives at the frame as tips,
// an opening one and a result. The tests therefore wait for a number of tips, then check texts,
// power, dial-ups and stored values.
constexpr const wchar_t* kOpening = L"正在打开网络！请耐心等待1~2分钟...";

void WriteNetType(const char* value) {
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\McConfig.ini"),
                               std::string("[DEVICE_INFO]\r\nDEVICE_NETTYPE=") + value + "\r\n");
}

}  // namespace

class NetworkTest : public SharedUITest {
protected:
    void SetUp() override {
        SharedUITest::SetUp();
        // Set after the base SetUp, which creates the frame. The member is static, so TearDown
        // clears it again to keep a dead handle from reaching the next test.
        CHardware::m_hPostWnd = frame;
    }
    void TearDown() override {
        SharedUITest::TearDown();
        CHardware::m_hPostWnd = nullptr;
    }
    // The dialog belongs to the status view, so its window exists only after Start.
    CZrNetWorkSetup& Dialog() { return Status().NetworkSetup(); }
    HWND Button(int id) { return GetDlgItem(Dialog().m_hWnd, id); }
    bool Checked(int id) { return SendMessage(Button(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
    void Press(int id) {
        SendMessage(Dialog().m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Button(id)));
    }
    // Pumps until the open sequence has sent its second tip.
    void WaitForTips(size_t count) {
        // Gives up after 2000 rounds of up to 10 ms, about 20 seconds without input, and does so
        // silently: the caller's comparison of the tips is what fails.
        for (int i = 0; i < 2000 && tips.size() < count; ++i) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            Pump();
        }
    }
};

struct StoredChoice {
    const char* stored;
    // A bit mask, as the cases show: 1 is WLAN, 2 is GPRS, 3 is both; a button is enabled only
    // when its bit is set.
    DWORD available;
    int checked;
    int config;
    bool wifiEnabled;
    bool gprsEnabled;
    // One above the chosen type: 2 for WLAN (1), 3 for GPRS (2).
    int icon;
    const char* after;  // what McConfig.ini holds afterwards
};

// GoogleTest calls this to name the parameter in its output; without it the struct would be
// printed as raw bytes.
void PrintTo(const StoredChoice& c, std::ostream* os) { *os << c.stored << "/" << c.available; }

// Each case in its own process: the configuration keeps what it read.
class StoredChoiceTest : public NetworkTest, public testing::WithParamInterface<StoredChoice> {};

TEST_P(StoredChoiceTest, SelectsItsButton) {
    const StoredChoice& c = GetParam();
    WriteNetType(c.stored);
    oslayer::devicesim::SetAvailableNetworkTypes(c.available);
    Start();
    CZrNetWorkSetup& dialog = Dialog();
    EXPECT_EQ(dialog.SelectedType(), c.config);
    EXPECT_TRUE(Checked(c.checked));
    // The two buttons exclude each other, so the one not chosen is checked as well.
    EXPECT_FALSE(Checked(c.checked == IDC_NET_WIFI ? IDC_NET_GPRS : IDC_NET_WIFI));
    EXPECT_EQ(bool(IsWindowEnabled(Button(IDC_NET_WIFI))), c.wifiEnabled);
    EXPECT_EQ(bool(IsWindowEnabled(Button(IDC_NET_GPRS))), c.gprsEnabled);
    EXPECT_EQ(IconState(IDC_ICON_NETWORK), c.icon);
    const std::string ini = testsupport::ReadHostFile(testsupport::HostFile(L"\\ZRPda\\McConfig.ini"));
    EXPECT_NE(ini.find(std::string("DEVICE_NETTYPE=") + c.after), std::string::npos) << ini;
}

INSTANTIATE_TEST_SUITE_P(Network, StoredChoiceTest,
                         testing::Values(StoredChoice{"1", 3, IDC_NET_WIFI, 1, true, true, 2, "1"},
                                         StoredChoice{"2", 3, IDC_NET_GPRS, 2, true, true, 3, "2"},
                                         // 0 is rewritten as GPRS.
                                         StoredChoice{"0", 3, IDC_NET_GPRS, 2, true, true, 3, "2"},
                                         // Out of the key's range: its default, WLAN, not rewritten.
                                         StoredChoice{"7", 1, IDC_NET_WIFI, 1, true, false, 2, "7"},
                                         StoredChoice{"2", 2, IDC_NET_GPRS, 2, false, true, 3, "2"}));

TEST_F(NetworkTest, OkWithWifiStoresItAndOpensTheWlan) {
    // Starts from GPRS, so the 1 read back can only come from the press on the WLAN button.
    WriteNetType("2");
    Start();
    ShowWindow(Dialog().m_hWnd, SW_SHOW);
    Press(IDC_NET_WIFI);
    Press(IDC_NET_OK);
    EXPECT_FALSE(IsWindowVisible(Dialog().m_hWnd));
    EXPECT_EQ(CZrMcConfig::GetIntValue(17), 1);
    Pump();
    EXPECT_EQ(Status().Icon(IDC_ICON_NETWORK)->State(), 2);
    WaitForTips(2);
    EXPECT_EQ(tips, (std::vector<std::wstring>{kOpening, L"网络打开成功！"}));
    EXPECT_TRUE(oslayer::devicesim::ModulePower(L"HSC1:"));
    // The low word is the tip's sound: the opening and the success tip both carry 106, and no
    // other module notice may appear.
    for (const MSG& m : FrameMessages(WM_MODULE_NOTIFY)) EXPECT_EQ(m.wParam, WPARAM(MAKEWPARAM(106, TIP_TAG)));
}

TEST_F(NetworkTest, GprsOpensByDialUpAndFailuresAreTold) {
    WriteNetType("2");
    Start();
    // No type is pressed first: the dialog already stands on GPRS from the stored 2.
    Press(IDC_NET_OK);
    WaitForTips(2);
    EXPECT_EQ(tips, (std::vector<std::wstring>{kOpening, L"网络打开成功！"}));
    EXPECT_EQ(oslayer::devicesim::ActiveDialUps(), std::vector<std::wstring>{L"GPRS"});

    // Emptied so that waiting for two tips means the two of the second run.
    tips.clear();
    oslayer::devicesim::SetDialOutcome(ERROR_PORT_NOT_AVAILABLE, 0);
    Press(IDC_NET_OK);
    WaitForTips(2);
    EXPECT_EQ(tips, (std::vector<std::wstring>{kOpening, L"打开GPRS失败！拨号失败！请重试！"}));
}

TEST(NetworkFailureText, PerResult) {
    struct Case {
        int type;
        int result;
        const wchar_t* text;
    };
    // The type picks the name, 2 for GPRS and 1 for WIFI, and the result picks the reason. A
    // result such as -7 has no reason of its own, so only the request to try again follows.
    const Case cases[] = {
        {2, -2, L"打开GPRS失败！网络模块电源打开失败！请重试！"},
        {2, -3, L"打开GPRS失败！拨号失败！请重试！"},
        {1, -1, L"打开WIFI失败！没有设置网络访问类型！请重试！"},
        {1, -7, L"打开WIFI失败！请重试！"},
    };
    for (const Case& c : cases) EXPECT_EQ(CZrNetWorkSetup::FailureText(c.type, c.result), c.text);
}

TEST_F(NetworkTest, PressesDuringASequenceLeadToExactlyOneMore) {
    WriteNetType("2");
    // Each dial takes a while, so the presses land while the first runs.
    oslayer::devicesim::SetDialOutcome(0, 2000);
    // The clock stands until the presses are in, however slow the machine.
    oslayer::clock::SetManual(true);
    // Moves the manual clock in 50 ms steps, 20000 ms being at most 400 of them, and stops early
    // once enough tips are in. The real sleep of 1 ms gives other threads time to react to the new
    // time.
    auto step = [&](DWORD ms, size_t until) {
        for (DWORD stepped = 0; stepped < ms && tips.size() < until; stepped += 50) {
            oslayer::clock::Advance(50);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Pump();
        }
    };
    // The destructor gives the clock back on every way out, including the early return of a failed
    // ASSERT.
    struct Scaled {
        ~Scaled() { oslayer::clock::SetManual(false); }
    } scaled;
    Start();
    Press(IDC_NET_OK);
    // Waits for the opening tip only, so the first sequence is under way, with its 2000 ms dial,
    // when the five presses arrive.
    step(20000, 1);
    ASSERT_EQ(tips.size(), 1u);
    for (int i = 0; i < 5; ++i) Press(IDC_NET_OK);
    // Two sequences give two tips each, so four end the wait; five presses fold into a single
    // further run.
    step(60000, 4);
    // Let a third sequence show itself, if there were one.
    step(10000, 5);
    EXPECT_EQ(tips, (std::vector<std::wstring>{kOpening, L"网络打开成功！", kOpening, L"网络打开成功！"}));
}
