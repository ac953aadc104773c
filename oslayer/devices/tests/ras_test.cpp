// RAS dial-up as the device library uses it: a dial whose progress reaches
// a window, connections listed by entry name, hang-ups that linger.
#include <cstring>
#include <utility>
#include <vector>

#include "devices/tests/device_test_util.h"
#include "oslayer/message.h"

using namespace devtest;
using oslayer::clock::Advance;
using oslayer::clock::NowMs;

namespace {

using Event = std::pair<WPARAM, LPARAM>;

// The class is registered through a local static, so several tests can call this although a second
// registration of the same name would fail. The default window procedure is enough, since the
// tests take the dial events from the message queue themselves.
HWND MakeWindow() {
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = L"RasDialTestWnd";
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowEx(0, L"RasDialTestWnd", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
}

RASDIALPARAMS Params(const wchar_t* entry = L"GPRS") {
    RASDIALPARAMS p{};
    p.dwSize = sizeof p;
    wcscpy(p.szEntryName, entry);
    return p;
}

// Blocks until a dial event arrives and throws away other messages on the way. The pair holds the
// connection state and the error code. If GetMessage ends or fails, the state is all ones, which
// equals no event a test expects.
Event NextEvent(HWND window) {
    MSG msg;
    while (GetMessage(&msg, window, 0, 0) > 0)
        if (msg.message == WM_RASDIALEVENT) return {msg.wParam, msg.lParam};
    return {~WPARAM{0}, 0};
}

bool EventWaiting(HWND window) {
    MSG msg;
    // Looks without waiting or removing, so a test can assert that nothing has come yet and still
    // read the event later with NextEvent.
    return PeekMessage(&msg, window, WM_RASDIALEVENT, WM_RASDIALEVENT, PM_NOREMOVE) != FALSE;
}

RASCONNSTATUS Status(HRASCONN c, DWORD* result) {
    RASCONNSTATUS s{};
    s.dwSize = sizeof s;
    *result = RasGetConnectStatus(c, &s);
    return s;
}

// Dials without a notifier and with no delay, so the connection is up on return. The outcome set
// here stays in force for later dials.
HRASCONN ConnectNow() {
    sim::SetDialOutcome(0, 0);
    RASDIALPARAMS p = Params();
    HRASCONN c = nullptr;
    EXPECT_EQ(RasDial(nullptr, nullptr, &p, 0, nullptr, &c), 0u);
    return c;
}

}  // namespace

TEST(DeviceRas, ADialReportsToItsWindowAndConnectsAfterTheDelay) {
    ManualClock manual;
    sim::SetModulePower(L"GPR1:", true);
    HWND window = MakeWindow();
    RASDIALPARAMS p = Params();
    HRASCONN c = nullptr;
    // With a window as notifier the call returns at once, and progress arrives as messages while
    // the test moves the clock.
    ASSERT_EQ(RasDial(nullptr, nullptr, &p, RASDIAL_NOTIFIER_HWND, window, &c), 0u);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(NextEvent(window), Event(RASCS_OpenPort, 0));
    DWORD result = 0;
    // The state is already one step past the event just read: the port is open and the device is
    // connecting.
    EXPECT_EQ(Status(c, &result).rasconnstate, RASCS_ConnectDevice);
    EXPECT_TRUE(sim::ActiveDialUps().empty());

    // The default dial takes 3000 ms, so nothing may be posted at 2999 and the connected event
    // must come with the next millisecond.
    Advance(2999);
    EXPECT_FALSE(EventWaiting(window));
    Advance(1);
    EXPECT_EQ(NextEvent(window), Event(RASCS_Connected, 0));
    EXPECT_EQ(Status(c, &result).rasconnstate, RASCS_Connected);
    EXPECT_EQ(sim::ActiveDialUps(), std::vector<std::wstring>{L"GPRS"});

    RASCONN list[16] = {};
    // Only the first element needs its size, which tells the call the layout; cb gives the bytes
    // of the whole array.
    list[0].dwSize = sizeof(RASCONN);
    DWORD cb = sizeof list, count = 0;
    ASSERT_EQ(RasEnumConnections(list, &cb, &count), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0].hrasconn, c);
    EXPECT_STREQ(list[0].szEntryName, L"GPRS");
    DestroyWindow(window);
}

TEST(DeviceRas, AFailedDialGivesItsCodeAndThenDisconnected) {
    ManualClock manual;
    sim::SetModulePower(L"GPR1:", true);
    sim::SetDialOutcome(ERROR_NO_ANSWER, 5000);
    HWND window = MakeWindow();
    RASDIALPARAMS p = Params();
    HRASCONN c = nullptr;
    ASSERT_EQ(RasDial(nullptr, nullptr, &p, RASDIAL_NOTIFIER_HWND, window, &c), 0u);
    EXPECT_EQ(NextEvent(window).first, (WPARAM)RASCS_OpenPort);
    Advance(5000);
    // A failure posts two events with the same code: first the step that failed, then the
    // disconnected state. A listener that stops at the first leaves the second in its queue.
    EXPECT_EQ(NextEvent(window), Event(RASCS_ConnectDevice, ERROR_NO_ANSWER));
    EXPECT_EQ(NextEvent(window), Event(RASCS_Disconnected, ERROR_NO_ANSWER));
    DWORD result = 0;
    RASCONNSTATUS s = Status(c, &result);
    // The handle of a failed dial stays valid and keeps its error until it is hung up, which is
    // why the hang-up below still succeeds.
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(s.rasconnstate, RASCS_Disconnected);
    EXPECT_EQ(s.dwError, (DWORD)ERROR_NO_ANSWER);
    EXPECT_TRUE(sim::ActiveDialUps().empty());
    EXPECT_EQ(RasHangUp(c), 0u);
    DestroyWindow(window);
}

TEST(DeviceRas, ADialWithoutNotifierReturnsWhenItEnds) {
    ScaledClock fast(0.01);
    RASDIALPARAMS p = Params();
    HRASCONN c = nullptr;
    EXPECT_EQ(RasDial(nullptr, nullptr, &p, 0, nullptr, &c), (DWORD)ERROR_PORT_NOT_AVAILABLE) << "GSM is off";
    // A failed dial can leave a handle behind, so it is hung up before the next attempt.
    RasHangUp(c);

    sim::SetModulePower(L"GPR1:", true);
    uint64_t start = NowMs();
    c = nullptr;
    EXPECT_EQ(RasDial(nullptr, nullptr, &p, 0, nullptr, &c), 0u);
    // Without a notifier the call blocks for the whole default delay, measured on the scaled
    // clock.
    EXPECT_GE(NowMs() - start, 3000u);
    // The dial refused because the module was off is counted as well.
    EXPECT_EQ(sim::DialCount(), 2);

    // One connection per entry; unknown entries and wrong sizes are refused.
    HRASCONN second = nullptr;
    // The first connection is still up, and it blocks its entry.
    EXPECT_EQ(RasDial(nullptr, nullptr, &p, 0, nullptr, &second), (DWORD)ERROR_PORT_ALREADY_OPEN);
    RASDIALPARAMS unknown = Params(L"CMNET");
    EXPECT_EQ(RasDial(nullptr, nullptr, &unknown, 0, nullptr, &second), (DWORD)ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    p.dwSize = 12;
    EXPECT_EQ(RasDial(nullptr, nullptr, &p, 0, nullptr, &second), (DWORD)ERROR_INVALID_SIZE);

    sim::SetDriverState(L"RAS", sim::DriverState::Absent);
    // The right size is restored so that the error below can only come from the missing service.
    p.dwSize = sizeof p;
    EXPECT_EQ(RasDial(nullptr, nullptr, &p, 0, nullptr, &second), (DWORD)ERROR_SERVICE_NOT_ACTIVE);
}

TEST(DeviceRas, AHungUpConnectionLingersBeforeItsHandleGoes) {
    ManualClock manual;
    sim::SetModulePower(L"GPR1:", true);
    struct Row {
        DWORD linger;
        DWORD advance;
        bool gone;
    };
    // With a linger of 300 the handle is still known after 299 ms and gone at 300. Zero removes it
    // without any time passing, and INFINITE keeps it however far the clock moves.
    for (Row row : {Row{300, 299, false}, Row{300, 300, true}, Row{0, 0, true}, Row{INFINITE, 100000000, false}}) {
        SCOPED_TRACE(row.linger);
        sim::SetHangUpLinger(row.linger);
        HRASCONN c = ConnectNow();
        ASSERT_EQ(RasHangUp(c), 0u);
        EXPECT_TRUE(sim::ActiveDialUps().empty()) << "a hung-up connection is not listed";
        Advance(row.advance);
        DWORD result = 0;
        // The listing drops the connection at once, but the status call goes on answering with a
        // disconnected state until the linger is over. Code that waits for a hang-up has to poll
        // this call until the handle is invalid.
        RASCONNSTATUS s = Status(c, &result);
        if (row.gone) {
            EXPECT_EQ(result, (DWORD)ERROR_INVALID_HANDLE);
        } else {
            EXPECT_EQ(result, 0u);
            EXPECT_EQ(s.rasconnstate, RASCS_Disconnected);
        }
        // Lingering or not, the entry can be dialled again.
        HRASCONN next = ConnectNow();
        // The new dial must not reuse the old handle value, or a caller still polling the old one
        // would see the new connection.
        EXPECT_NE(next, c);
        RasHangUp(next);
    }
}

TEST(DeviceRas, TheModemLosingPowerDropsTheConnection) {
    ManualClock manual;
    sim::SetModulePower(L"GPR1:", true);
    HWND window = MakeWindow();
    sim::SetDialOutcome(0, 10);
    RASDIALPARAMS p = Params();
    HRASCONN c = nullptr;
    ASSERT_EQ(RasDial(nullptr, nullptr, &p, RASDIAL_NOTIFIER_HWND, window, &c), 0u);
    // Takes the open-port event out of the queue so that the next one read is the connected event.
    NextEvent(window);
    Advance(10);
    ASSERT_EQ(NextEvent(window).first, (WPARAM)RASCS_Connected);
    Handle gsm(OpenDriver(L"GPR1:"));
    ASSERT_TRUE(SetPower(gsm, 0));
    EXPECT_EQ(NextEvent(window), Event(RASCS_Disconnected, ERROR_NO_CARRIER));
    EXPECT_TRUE(sim::ActiveDialUps().empty());
    DWORD result = 0;
    Status(c, &result);
    // Unlike a dial that failed, a dropped connection loses its handle without a hang-up.
    EXPECT_EQ(result, (DWORD)ERROR_INVALID_HANDLE);

    // The modem needs its power back before it can be dialled again; the second drop then goes by
    // entry name with the power left on.
    SetPower(gsm, 1);
    HRASCONN again = ConnectNow();
    sim::DropDialUp(L"GPRS");
    Status(again, &result);
    EXPECT_EQ(result, (DWORD)ERROR_INVALID_HANDLE);
    DestroyWindow(window);
}

TEST(DeviceRas, ThePhoneBookSuppliesEntriesAndCredentials) {
    sim::SetDialEntry({L"CMNET", L"*99***1#", L"user", L"secret"});
    DWORD cb = 0, count = 0;
    // The call without a buffer reports the space needed: two entries, the one just added and
    // GPRS, which is there from the start.
    EXPECT_EQ(RasEnumEntries(nullptr, nullptr, nullptr, &cb, &count), (DWORD)ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(cb, 2 * sizeof(RASENTRYNAME));
    std::vector<RASENTRYNAME> names(2);
    names[0].dwSize = sizeof(RASENTRYNAME);
    ASSERT_EQ(RasEnumEntries(nullptr, nullptr, names.data(), &cb, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(names[0].szEntryName, L"CMNET");
    EXPECT_STREQ(names[1].szEntryName, L"GPRS");

    RASDIALPARAMS p = Params(L"CMNET");
    BOOL stored = FALSE;
    ASSERT_EQ(RasGetEntryDialParams(nullptr, &p, &stored), 0u);
    EXPECT_STREQ(p.szPhoneNumber, L"*99***1#");
    EXPECT_STREQ(p.szUserName, L"user");
    EXPECT_STREQ(p.szPassword, L"secret");
    // This flag tells whether credentials are stored with the entry. GPRS below has a number but
    // none, so it comes back false.
    EXPECT_TRUE(stored);
    RASDIALPARAMS gprs = Params();
    ASSERT_EQ(RasGetEntryDialParams(nullptr, &gprs, &stored), 0u);
    EXPECT_STREQ(gprs.szPhoneNumber, L"*99#");
    EXPECT_FALSE(stored);
    sim::RemoveDialEntry(L"CMNET");
    EXPECT_EQ(RasGetEntryDialParams(nullptr, &p, &stored), (DWORD)ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
}
