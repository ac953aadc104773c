// The scanner engine: barcodes from "SCA1:" through the reader thread, the
// trigger through the hidden window's hot key, and their hand-over to
// GetBarcode. The test thread owns the engine's window and pumps it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ZRDevice.h"
#include "oslayer/clock.h"
#include "oslayer/debug.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/registry.h"
#include "oslayer/resource.h"
#include "oslayer/user.h"

namespace {

namespace sim = oslayer::devicesim;

// Handles every message waiting for the test thread and returns as soon as the queue is empty. The
// engine's window belongs to this thread, so a trigger press or release has no effect on the
// engine until a test calls this.
void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// Gives the reader thread time to take what the driver queued (the decode
// of a real scanner ends before the trigger comes up).
void LetReaderRun() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

// The '#' fill tells an untouched buffer from an empty barcode: a result of L"" means GetBarcode
// wrote the terminator itself.
std::wstring Take(int* result = nullptr) {
    wchar_t out[128];
    std::fill(std::begin(out), std::end(out), L'#');
    int r = GetBarcode(out);
    if (result) *result = r;
    return out;
}

// Restores the normal scale in its destructor, so a test that leaves early through an ASSERT can't
// pass a changed clock on to the next one. Tests measure with the same clock, so their bounds are
// in its milliseconds, not in real ones.
struct ScaledClock {
    explicit ScaledClock(double scale) { oslayer::clock::SetScale(scale); }
    ~ScaledClock() { oslayer::clock::SetScale(1.0); }
};

class Scanner : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Boot();
        // Cleared after Boot, so the tests that read the trace see only lines from their own
        // calls.
        oslayer::debug::ClearTrace();
    }
    // Runs after a failed ASSERT too, so no reader thread or window outlives its test. A second
    // stop, or one without a start, is allowed.
    void TearDown() override { StopEngine(); }
};

TEST_F(Scanner, AScanGivesItsBarcodeOnce) {
    ASSERT_EQ(StartEngine(), 1);
    ASSERT_TRUE(sim::Scan(L"SF1234567890"));
    // The wait comes before Pump so that the reader thread holds the barcode before the window
    // handles any trigger message. A release handled first would count as one without a decode.
    LetReaderRun();
    Pump();
    int result = 0;
    EXPECT_EQ(Take(&result), L"SF1234567890");
    EXPECT_EQ(result, 1);

    // Taken: the event stays set, so the next call answers at once with nothing.
    ScaledClock fast(0.01);
    uint64_t start = oslayer::clock::NowMs();
    EXPECT_EQ(Take(&result), L"");
    EXPECT_EQ(result, 0);
    // The bound lies below the three seconds after which GetBarcode gives up, so a call that
    // waited out its time would fail here.
    EXPECT_LT(oslayer::clock::NowMs() - start, 2000u);
}

// The press and the barcode race: the barcode may reach the engine before
// or after the window sees the press; the release must keep it either way.
TEST_F(Scanner, ABarcodeSurvivesTheTriggerWhicheverArrivesFirst) {
    ASSERT_EQ(StartEngine(), 1);
    for (int round = 0; round < 10; ++round) {
        // Each round has its own text, B0 to B9, so a barcode left over from an earlier round
        // can't pass for the new one. In even rounds the press stays queued until the Pump after
        // the release, so the window sees it when the barcode is already there.
        std::wstring code = L"B" + std::to_wstring(round);
        sim::TriggerPress();
        if (round % 2) Pump();  // press seen before the barcode
        ASSERT_TRUE(sim::ScannerDecode(code));
        LetReaderRun();
        sim::TriggerRelease();
        Pump();
        int result = 0;
        EXPECT_EQ(Take(&result), code) << "round " << round;
        EXPECT_EQ(result, 1);
    }
}

TEST_F(Scanner, ABarcodeNobodyTookIsDroppedByTheNextPress) {
    ASSERT_EQ(StartEngine(), 1);
    ASSERT_TRUE(sim::Scan(L"OLD"));
    LetReaderRun();
    Pump();
    // Nothing is decoded between this press and its release, so any text returned below could only
    // be the old barcode.
    sim::TriggerPress();
    Pump();
    sim::TriggerRelease();
    Pump();
    int result = 1;
    EXPECT_EQ(Take(&result), L"");
    EXPECT_EQ(result, 0);
}

TEST_F(Scanner, AReleaseWithoutDecodeEndsAWaitingGetBarcodeAtOnce) {
    ASSERT_EQ(StartEngine(), 1);
    sim::TriggerPress();
    sim::TriggerRelease();
    // Both messages are handled before GetBarcode is called, so it is the state left by the
    // release that lets the call return at once.
    Pump();
    ScaledClock fast(0.01);
    uint64_t start = oslayer::clock::NowMs();
    int result = 1;
    EXPECT_EQ(Take(&result), L"");
    EXPECT_EQ(result, 0);
    EXPECT_LT(oslayer::clock::NowMs() - start, 2000u);
}

TEST_F(Scanner, GetBarcodeGivesUpAfterThreeSeconds) {
    ASSERT_EQ(StartEngine(), 1);
    // No release follows, so only the time-out can end the call. Just the lower bound is checked,
    // because a busy machine can make the wait longer but not shorter.
    sim::TriggerPress();
    Pump();
    ScaledClock fast(0.01);
    uint64_t start = oslayer::clock::NowMs();
    int result = 1;
    EXPECT_EQ(Take(&result), L"");
    EXPECT_EQ(result, 0);
    EXPECT_GE(oslayer::clock::NowMs() - start, 3000u);
}

struct MessageCase {
    const char* name;
    std::vector<BYTE> message;
    std::wstring expected;
};

// Builds a raw driver message: the length byte, a zero byte, then the text. The length is given
// apart from the text so that the two can disagree: Message(3, "ABCDEF") is 3, 0 and six letters.
std::vector<BYTE> Message(BYTE length, const std::string& bytes) {
    std::vector<BYTE> m{length, 0};
    m.insert(m.end(), bytes.begin(), bytes.end());
    return m;
}

TEST_F(Scanner, MessageLengthsAreBounded) {
    // The smaller of the stated length and the bytes present decides: 200 with five bytes gives
    // five characters, 3 with six bytes gives three. The length counts bytes, so the six GBK bytes
    // become four characters. That literal is split because "12" would otherwise be read as part
    // of the hex escape.
    const MessageCase cases[] = {
        {"length 200 in a full message", Message(200, std::string(126, 'A')), std::wstring(126, L'A')},
        {"length beyond the bytes sent", Message(200, "SHORT"), L"SHORT"},
        {"length below the bytes sent", Message(3, "ABCDEF"), L"ABC"},
        {"GBK text", Message(6, "\xcc\xf5\xc2\xeb" "12"), L"条码12"},
        {"empty", Message(0, ""), L""},
    };
    ASSERT_EQ(StartEngine(), 1);
    for (const MessageCase& c : cases) {
        sim::TriggerPress();
        Pump();
        ASSERT_TRUE(sim::ScannerMessage(c.message)) << c.name;
        LetReaderRun();
        int result = 0;
        EXPECT_EQ(Take(&result), c.expected) << c.name;
        // The empty message returns 1 as well: a decode without text is still a barcode, unlike
        // the 0 of a wait that ended with none.
        EXPECT_EQ(result, 1) << c.name;
        sim::TriggerRelease();
        Pump();
    }
}

LRESULT KeyRecorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Filled by KeyRecorder while Pump dispatches, in the order of arrival, and cleared just before
// the trigger so that earlier keys don't count.
std::vector<std::pair<UINT, WPARAM>> g_keys;

LRESULT KeyRecorder(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_KEYDOWN || msg == WM_KEYUP) g_keys.emplace_back(msg, wParam);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(Scanner, TheTriggerReachesTheViewsAsTheScannerKey) {
    WNDCLASS wc{};
    wc.lpfnWndProc = KeyRecorder;
    wc.lpszClassName = L"ScannerKeyView";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND view = CreateWindowEx(0, L"ScannerKeyView", L"view", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                               nullptr, nullptr);
    ASSERT_TRUE(view);
    // The view must hold the focus before the trigger, since key events go to the focused window.
    SetForegroundWindow(view);
    SetFocus(view);
    Pump();
    ASSERT_EQ(StartEngine(), 1);
    g_keys.clear();
    sim::TriggerPress();
    sim::TriggerRelease();
    Pump();
    // The second Pump takes keys that arrive after the first one found the queue empty.
    Pump();
    ASSERT_EQ(g_keys.size(), 2u);
    EXPECT_EQ(g_keys[0], std::make_pair(UINT(WM_KEYDOWN), WPARAM(0x87)));
    EXPECT_EQ(g_keys[1], std::make_pair(UINT(WM_KEYUP), WPARAM(0x87)));
    unsigned long key = 0;
    EXPECT_EQ(GetScannerVKey(&key), 1);
    EXPECT_EQ(key, 0x87ul);
    DestroyWindow(view);
}

// A missing key gives 99 and an unreadable value leaves the 7, so neither can be mistaken for the
// states 0 and 1.
DWORD ScannerState() {
    HKEY key = nullptr;
    DWORD value = 7, type = 0, size = sizeof value;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"ModuleMgr\\CurState", 0, KEY_READ, &key) != ERROR_SUCCESS) return 99;
    RegQueryValueEx(key, L"SCANNER", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return value;
}

TEST_F(Scanner, TheEngineStartsOnceAndPowersOnlyWhatItSwitchedOn) {
    EXPECT_EQ(StartEngine(), 1);
    // The second start reports success but opens no second queue, as the count of 1 shows.
    EXPECT_EQ(StartEngine(), 1);
    EXPECT_EQ(sim::ScannerQueueCount(), 1);
    EXPECT_TRUE(sim::ModulePower(L"SCA1:"));
    EXPECT_EQ(ScannerState(), 1u);
    StopEngine();
    EXPECT_EQ(sim::ScannerQueueCount(), 0);
    EXPECT_FALSE(sim::ModulePower(L"SCA1:"));
    EXPECT_EQ(ScannerState(), 0u);
    EXPECT_FALSE(sim::ScannerDecode(L"X"));

    // Already on: the engine leaves the power alone.
    sim::SetModulePower(L"SCA1:", true);
    // The engine found the power on, so its stop must leave it on; in the first half it had
    // switched the power on itself and took it back.
    EXPECT_EQ(StartEngine(), 1);
    StopEngine();
    EXPECT_TRUE(sim::ModulePower(L"SCA1:"));
}

TEST_F(Scanner, AFailedStartUndoesEverything) {
    sim::SetDriverState(L"SCA1:", sim::DriverState::Failing);
    EXPECT_EQ(StartEngine(), 0);
    std::vector<std::wstring> trace = oslayer::debug::Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back(), L"StartEngine-----------2\r\n");
    EXPECT_EQ(sim::ScannerQueueCount(), 0);
    EXPECT_FALSE(FindWindow(L"ScanWindow", nullptr));
    WNDCLASS wc{};
    // The window class is registered under the library's module, not the test's. Asking with the
    // wrong module would find nothing even if the class had been left behind.
    HINSTANCE library = oslayer::resource::ModuleOfAddress(reinterpret_cast<const void*>(&StartEngine));
    EXPECT_FALSE(GetClassInfo(library, L"ScanWindow", &wc));

    // Nothing left behind: the next start works.
    sim::SetDriverState(L"SCA1:", sim::DriverState::Present);
    EXPECT_EQ(StartEngine(), 1);
    EXPECT_EQ(sim::ScannerQueueCount(), 1);
}

TEST_F(Scanner, StopWithoutStartOnlyTraces) {
    StopEngine();
    std::vector<std::wstring> trace = oslayer::debug::Trace();
    std::vector<std::wstring> expected = {L"StopEngine+++++++++++\r\n", L"StopEngine----------\r\n"};
    EXPECT_EQ(trace, expected);
}

TEST_F(Scanner, StopEndsTheReaderWhileBarcodesKeepComing) {
    ASSERT_EQ(StartEngine(), 1);
    ScaledClock fast(0.01);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        while (!stop) sim::ScannerDecode(L"FLOOD");
    });
    std::atomic<int> waiting{-1};
    // The temporary buffer lives until the end of the full expression, so until GetBarcode has
    // returned. The result isn't checked, because a barcode may or may not reach the waiter before
    // the stop.
    std::thread waiter([&] { waiting = GetBarcode(std::vector<wchar_t>(128).data()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Called while the feeder still runs: the reader has to end although its queue may never be
    // empty.
    StopEngine();
    stop = true;
    feeder.join();
    waiter.join();
    EXPECT_EQ(sim::ScannerQueueCount(), 0);
    EXPECT_FALSE(FindWindow(L"ScanWindow", nullptr));
}

TEST_F(Scanner, StartScanAndStopScanDoNothing) {
    EXPECT_EQ(StartScan(), 1);
    EXPECT_EQ(StopScan(), 1);
    EXPECT_EQ(sim::ScannerQueueCount(), 0);
}

}  // namespace
