// Opening and closing the network, and GPRS dial-up, through the exports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/debug.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/kernel.h"
#include "oslayer/message.h"

namespace sim = oslayer::devicesim;
using sim::DriverState;

namespace {

// Power-on waits of 10 s and a dial limit of 90 s, a hundred times faster.
struct FastClock {
    // A 10 s wait takes 100 ms and the 90 s dial limit takes 0.9 s.
    FastClock() { oslayer::clock::SetScale(0.01); }
    // The scale is global. Restoring it in the destructor also covers a test that a failed ASSERT
    // leaves early.
    ~FastClock() { oslayer::clock::SetScale(1.0); }
};

// Asks the simulator and not the status exports, so the outcome is checked independently of the
// code under test.
bool On(const wchar_t* driver) { return sim::ModulePower(driver); }

bool GprsUp() {
    for (const std::wstring& name : sim::ActiveDialUps())
        if (name == L"GPRS") return true;
    return false;
}

// How the terminal stands before a call.
struct Terminal {
    // The defaults describe a terminal with both drivers present, both modules off, a phone-book
    // entry and a dial that succeeds after 3 s. Each case changes just what it is about.
    bool gsmOn = false;
    bool wlanOn = false;
    DriverState gsm = DriverState::Present;
    DriverState wlan = DriverState::Present;
    bool gprsConnected = false;
    DWORD dialError = 0;
    DWORD dialDelayMs = 3000;
    bool gprsEntry = true;
};

// Brings the simulator to a known state whatever the row before left behind. The order matters:
// connections and power are prepared with working drivers and a quick dial, and the faults a case
// asks for come last.
void Arrange(const Terminal& t) {
    sim::DropDialUp(L"GPRS");
    sim::SetDriverState(L"GPR1:", DriverState::Present);
    sim::SetDriverState(L"HSC1:", DriverState::Present);
    // A connected terminal needs its modem on, even when the case does not set gsmOn.
    sim::SetModulePower(L"GPR1:", t.gsmOn || t.gprsConnected);
    sim::SetModulePower(L"HSC1:", t.wlanOn);
    // This outcome serves the preparatory dial below: success after 100 ms.
    sim::SetDialOutcome(0, 100);
    sim::DialEntry gprs;
    gprs.name = L"GPRS";
    // An earlier row may have removed the entry, so it is put back each time.
    sim::SetDialEntry(gprs);
    if (t.gprsConnected) {
        // An ASSERT needs a function returning void, which is why Arrange reports nothing to its
        // caller.
        ASSERT_EQ(ConnectGprs(L"GPRS"), 1);
    }
    // Removed after the connect above, which needs the entry.
    if (!t.gprsEntry) sim::RemoveDialEntry(L"GPRS");
    sim::SetDialOutcome(t.dialError, t.dialDelayMs);
    // Set last, because an absent driver would get in the way of the power and dial steps above.
    sim::SetDriverState(L"GPR1:", t.gsm);
    sim::SetDriverState(L"HSC1:", t.wlan);
}

// Looks for the text anywhere within a single trace line; text spread over two lines is not found.
bool TraceHas(const std::wstring& text) {
    for (const std::wstring& line : oslayer::debug::Trace())
        if (line.find(text) != std::wstring::npos) return true;
    return false;
}

}  // namespace

TEST(NetControl, OpenNetworkOutcomes) {
    FastClock fast;
    struct Row {
        const char* name;
        int type;
        Terminal before;
        // 1 is success, -1 means no usable network type, and -3 means GPRS did not connect. After
        // a -3 the modem stays on if its driver is present.
        int result;
        bool gsmOn;
        bool wlanOn;
        bool gprsUp;
        int dials;
        int refreshes;
    };
    Terminal gsmOnly;
    gsmOnly.gsmOn = true;
    Terminal wlanOnly;
    wlanOnly.wlanOn = true;
    Terminal noWlanDriver;
    noWlanDriver.wlan = DriverState::Absent;
    Terminal connected;
    connected.gprsConnected = true;
    Terminal dialFails;
    dialFails.gsmOn = true;
    dialFails.dialError = ERROR_NO_ANSWER;
    Terminal noEntry;
    noEntry.gprsEntry = false;
    Terminal noModem;
    noModem.gsm = DriverState::Absent;
    Terminal neverAnswers;
    // 200 s is well past the 90 s dial limit. The row using this has to stay last, because the
    // check after the loop watches for its late answer.
    neverAnswers.dialDelayMs = 200000;

    const std::vector<Row> rows = {
        {"no type set touches no module", 0, gsmOnly, -1, true, false, false, 0, 0},
        {"both types at once are no type", 3, wlanOnly, -1, false, true, false, 0, 0},
        {"WLAN powers GSM off and WLAN on, without a refresh", 1, gsmOnly, 1, false, true, false, 0, 0},
        {"WLAN already on is refreshed", 1, wlanOnly, 1, false, true, false, 0, 1},
        {"WLAN with its driver absent asks for a refresh and succeeds", 1, noWlanDriver, 1, false, false, false, 0, 0},
        {"GPRS powers WLAN off, GSM on and dials", 2, wlanOnly, 1, true, false, true, 1, 0},
        {"GPRS already connected hangs up and dials again", 2, connected, 1, true, false, true, 1, 0},
        {"GPRS whose dial fails", 2, dialFails, -3, true, false, false, 1, 0},
        {"GPRS without its phone-book entry", 2, noEntry, -3, true, false, false, 0, 0},
        {"GPRS with the modem absent dials and fails", 2, noModem, -3, false, false, false, 1, 0},
        {"GPRS whose dial outlasts the limit", 2, neverAnswers, -3, true, false, false, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Arrange(row.before);
        SetNetworkType(row.type);
        // The counters run on from row to row, so differences are compared. They are read after
        // Arrange, whose own dial for a connected terminal must not count.
        const int dials = sim::DialCount();
        const int refreshes = sim::WlanRefreshCount();
        EXPECT_EQ(OpenNetwork(), row.result);
        EXPECT_EQ(On(L"GPR1:"), row.gsmOn);
        EXPECT_EQ(On(L"HSC1:"), row.wlanOn);
        EXPECT_EQ(GprsUp(), row.gprsUp);
        EXPECT_EQ(sim::DialCount() - dials, row.dials);
        EXPECT_EQ(sim::WlanRefreshCount() - refreshes, row.refreshes);
    }
    // The dial that outlasted the limit was hung up: it never connects later.
    oslayer::clock::SetScale(0.001);
    // The dial was given up at 90 s of its 200 s, so 110 s were left. Waiting 150 s passes the
    // moment it would have connected.
    Sleep(150000);
    EXPECT_FALSE(GprsUp());
}

TEST(NetControl, CloseNetworkOutcomes) {
    FastClock fast;
    struct Row {
        const char* name;
        int type;
        Terminal before;
        // Nothing to close also gives 1. The only row with 0 is the one without a network type.
        int result;
        bool gsmOn;
        bool wlanOn;
    };
    Terminal wlanOn;
    wlanOn.wlanOn = true;
    Terminal gsmOn;
    gsmOn.gsmOn = true;
    Terminal connected;
    connected.gprsConnected = true;
    Terminal wlanAbsent;
    wlanAbsent.wlan = DriverState::Absent;
    const std::vector<Row> rows = {
        {"WLAN on is powered off", 1, wlanOn, 1, false, false},
        {"WLAN off is nothing to do", 1, gsmOn, 1, true, false},
        {"WLAN unreadable is nothing to do", 1, wlanAbsent, 1, false, false},
        {"GPRS hangs up and powers GSM off", 2, connected, 1, false, false},
        {"GPRS with GSM off is nothing to do", 2, wlanOn, 1, false, true},
        {"no type", 0, wlanOn, 0, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Arrange(row.before);
        SetNetworkType(row.type);
        EXPECT_EQ(CloseNetwork(), row.result);
        // The module that was not selected must keep its state: closing WLAN leaves GSM on, and
        // closing GPRS leaves WLAN on.
        EXPECT_EQ(On(L"GPR1:"), row.gsmOn);
        EXPECT_EQ(On(L"HSC1:"), row.wlanOn);
        EXPECT_FALSE(GprsUp());
    }
}

TEST(NetControl, ConnectGprsDialsOnceAndLeavesNoWindowBehind) {
    FastClock fast;
    sim::SetModulePower(L"GPR1:", true);
    EXPECT_EQ(GetGprsStatus(L"GPRS"), 0);
    EXPECT_EQ(ConnectGprs(L"GPRS"), 1);
    EXPECT_EQ(GetGprsStatus(L"GPRS"), 1);
    EXPECT_EQ(GetGprsStatus(L"gprs"), 0) << "entry names compare exactly";
    EXPECT_EQ(GetGprsStatus(nullptr), 0);
    EXPECT_EQ(FindWindow(L"RasDialWnd", nullptr), nullptr) << "the dial thread closed its window and ended";

    const int dials = sim::DialCount();
    // Unlike OpenNetwork, which hangs up and dials again, ConnectGprs leaves an existing
    // connection alone and reports success.
    EXPECT_EQ(ConnectGprs(L"GPRS"), 1);
    EXPECT_EQ(sim::DialCount(), dials) << "already connected";

    // Cleared first, so the error code read below must come from the call with the null name.
    SetLastError(0);
    EXPECT_EQ(ConnectGprs(nullptr), 0);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(NetControl, DialUpCredentialsNeverReachTheTrace) {
    FastClock fast;
    sim::SetModulePower(L"GPR1:", true);
    // The user name and password are unusual enough that a match in the trace could not come from
    // other text.
    sim::SetDialEntry({L"GPRS", L"*99#", L"courier-7", L"s3cret-pw"});
    oslayer::debug::ClearTrace();
    EXPECT_EQ(ConnectGprs(L"GPRS"), 1);
    // Hanging up before the checks brings its trace lines under them too.
    DisConnectGprs(L"GPRS");
    // Proves that the call was traced at all; on an empty trace the two checks below would pass
    // without meaning anything.
    EXPECT_TRUE(TraceHas(L"ConnectGprs  \r\n"));
    EXPECT_FALSE(TraceHas(L"s3cret-pw"));
    EXPECT_FALSE(TraceHas(L"courier-7"));
}

TEST(NetControl, DisConnectGprsReturnsWhenTheConnectionIsGone) {
    FastClock fast;
    sim::SetModulePower(L"GPR1:", true);
    ASSERT_EQ(ConnectGprs(L"GPRS"), 1);
    // The connection stays listed for 3 s after the hang-up, so an early return would show in the
    // time measured below.
    sim::SetHangUpLinger(3000);
    const uint64_t start = oslayer::clock::NowMs();
    DisConnectGprs(L"GPRS");
    EXPECT_GE(oslayer::clock::NowMs() - start, 3000u);
    EXPECT_EQ(GetGprsStatus(L"GPRS"), 0);
    // These two calls have no result to compare; the test asks that they return.
    DisConnectGprs(L"GPRS");  // nothing to hang up
    DisConnectGprs(nullptr);
}

TEST(NetControl, DisConnectGprsGivesUpOnAConnectionThatNeverGoes) {
    FastClock fast;
    sim::SetModulePower(L"GPR1:", true);
    ASSERT_EQ(ConnectGprs(L"GPRS"), 1);
    sim::SetHangUpLinger(INFINITE);
    oslayer::debug::ClearTrace();
    const uint64_t start = oslayer::clock::NowMs();
    DisConnectGprs(L"GPRS");
    const uint64_t waited = oslayer::clock::NowMs() - start;
    // These are milliseconds of the scaled clock. The lower bound shows a real wait before giving
    // up, the upper one that the wait ends at all.
    EXPECT_GE(waited, 10000u);
    EXPECT_LT(waited, 60000u);
    EXPECT_TRUE(TraceHas(L"DisConnectGprs: gave up"));
}
