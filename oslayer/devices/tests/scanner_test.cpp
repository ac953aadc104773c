// The scanner driver "SCA1:" as the scanner engine uses it: a registered
// message queue gets one data message per good read; the trigger is a
// hardware key handed to the window system.
#include <cstring>
#include <mutex>
#include <vector>

#include "devices/tests/device_test_util.h"
#include "oslayer/message.h"
#include "oslayer/text.h"
#include "oslayer/user.h"

using namespace devtest;

namespace {

// Stands for the reading side of the scanner engine. The driver and the queue are both open after
// construction, but reads arrive only after Register and once the driver has power.
struct Engine {
    Handle driver{OpenDriver(L"SCA1:")};
    Handle queue;
    DWORD registration = 0;

    Engine() {
        // The queue holds at most eight messages, each as large as the biggest scanner message,
        // and TRUE opens its read end. MSGQUEUE_ALLOW_BROKEN lets it exist while no writer is
        // attached.
        MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, 8, SCANNER_MESSAGE_SIZE, TRUE};
        queue.h = CreateMsgQueue(nullptr, &options);
    }
    bool Register() {
        // The driver takes the queue handle as a 32-bit value, so the handle must fit in a DWORD.
        // What comes back is a separate registration number, needed later to unregister.
        DWORD handle = static_cast<DWORD>(reinterpret_cast<uintptr_t>(queue.h)), returned = 0;
        return DeviceIoControl(driver, IOCTL_SCANNER_REGISTER_QUEUE, &handle, sizeof handle, &registration,
                               sizeof registration, &returned, nullptr) &&
               returned == sizeof registration;
    }
    // Returns the message cut to its real length, or an empty vector when none came in time. With
    // the default of 0 it only polls.
    std::vector<BYTE> Next(DWORD timeout = 0) {
        std::vector<BYTE> message(SCANNER_MESSAGE_SIZE);
        DWORD read = 0, flags = 0;
        if (!ReadMsgQueue(queue, message.data(), SCANNER_MESSAGE_SIZE, &read, timeout, &flags)) return {};
        message.resize(read);
        return message;
    }
};

}  // namespace

TEST(DeviceScanner, GoodReadsArriveAsLengthPrefixedAnsiMessages) {
    Engine engine;
    ASSERT_TRUE(engine.Register());
    EXPECT_NE(engine.registration, 0u);
    // Being registered is not enough: without power the read is refused and nothing is queued.
    EXPECT_FALSE(sim::ScannerDecode(L"123")) << "the scanner is off";
    ASSERT_TRUE(SetPower(engine.driver, 1));

    ASSERT_TRUE(sim::ScannerDecode(L"1234567890"));
    std::vector<BYTE> message = engine.Next();
    // Two bytes of prefix and ten characters make 12. The first byte is the length, and the text
    // starts at index 2.
    ASSERT_EQ(message.size(), 12u);
    EXPECT_EQ(message[0], 10);
    EXPECT_EQ(std::string(message.begin() + 2, message.end()), "1234567890");

    // Chinese text travels in the ANSI code page.
    ASSERT_TRUE(sim::ScannerDecode(L"运单A1"));
    message = engine.Next();
    std::string gbk = oslayer::text::FromWide(L"运单A1", CP_ACP);
    // The length counts bytes after conversion, not characters. The expected text comes from the
    // same code page conversion, so the check does not spell out the bytes.
    ASSERT_EQ(message[0], gbk.size());
    EXPECT_EQ(std::string(message.begin() + 2, message.end()), gbk);

    // A long barcode is cut to what one message holds.
    ASSERT_TRUE(sim::ScannerDecode(std::wstring(300, L'9')));
    // Of the 300 characters 126 are kept, and the prefix gives the kept length, not the original
    // one.
    message = engine.Next();
    EXPECT_EQ(message.size(), SCANNER_MESSAGE_SIZE);
    EXPECT_EQ(message[0], 126);

    // A malformed message is delivered as it is.
    std::vector<BYTE> raw(SCANNER_MESSAGE_SIZE, '5');
    // The prefix claims 200 bytes, more than the 126 a real read can carry. The driver passes it
    // on unchanged, so a reader has to check the length itself.
    raw[0] = 200;
    ASSERT_TRUE(sim::ScannerMessage(raw));
    EXPECT_EQ(engine.Next(), raw);
}

TEST(DeviceScanner, RegistrationsEndAndFullQueuesDropReads) {
    Engine engine;
    ASSERT_TRUE(engine.Register());
    SetPower(engine.driver, 1);
    EXPECT_EQ(sim::ScannerQueueCount(), 1);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(sim::ScannerDecode(L"A" + std::to_wstring(i)));
    // The ninth read is dropped and reported as false; the eight already queued stay as they are.
    EXPECT_FALSE(sim::ScannerDecode(L"lost")) << "a queue of eight is full";
    EXPECT_EQ(engine.Next()[2], 'A');

    DWORD returned = 0;
    // Unregistering takes the number that Register returned, not the queue handle. Once used it is
    // no longer known, so the second call with it fails.
    ASSERT_TRUE(DeviceIoControl(engine.driver, IOCTL_SCANNER_UNREGISTER_QUEUE, &engine.registration,
                                sizeof engine.registration, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(sim::ScannerQueueCount(), 0);
    EXPECT_FALSE(DeviceIoControl(engine.driver, IOCTL_SCANNER_UNREGISTER_QUEUE, &engine.registration,
                                 sizeof engine.registration, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);

    // A number that is no queue handle must not produce a registration.
    DWORD notAQueue = 0x1234;
    DWORD registration = 0;
    EXPECT_FALSE(DeviceIoControl(engine.driver, IOCTL_SCANNER_REGISTER_QUEUE, &notAQueue, sizeof notAQueue,
                                 &registration, sizeof registration, &returned, nullptr));
}

TEST(DeviceScanner, AReaderBlockedOnTheQueueWakesForTheRead) {
    Engine engine;
    ASSERT_TRUE(engine.Register());
    SetPower(engine.driver, 1);
    std::vector<BYTE> got;
    // The thread writes got without a lock, so the test may read it only after the join.
    std::thread reader([&] { got = engine.Next(INFINITE); });
    // The simulation's own timeline thread is one blocked wait already.
    ASSERT_TRUE(Eventually([] { return oslayer::kernel::BlockedWaits() >= 2; }));
    ASSERT_TRUE(sim::ScannerDecode(L"42"));
    reader.join();
    // Two prefix bytes and two digits.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[2], '4');
}

TEST(DeviceScanner, TheTriggerIsAHardwareKeyAndAScanIsPressDecodeRelease) {
    Engine engine;
    ASSERT_TRUE(engine.Register());
    SetPower(engine.driver, 1);
    std::mutex lock;
    std::vector<std::string> events;
    sim::SetKeySink([&](BYTE key, bool up) {
        // The sink may be called from another thread, so the list is guarded here and in the final
        // check.
        std::lock_guard<std::mutex> guard(lock);
        // What the queue holds when the key arrives shows the order.
        DWORD waiting = WaitForSingleObject(engine.queue, 0) == WAIT_OBJECT_0;
        events.push_back(std::to_string(key) + (up ? " up" : " down") + (waiting ? " with data" : ""));
    });
    sim::TriggerPress();
    sim::TriggerRelease();
    EXPECT_TRUE(sim::Scan(L"9"));
    std::lock_guard<std::mutex> guard(lock);
    // The first pair comes from the bare press and release, so the queue stays empty. In the full
    // scan the data is there only at the release, which places the decode between the two key
    // events.
    EXPECT_EQ(events, (std::vector<std::string>{"134 down", "134 up", "134 down", "134 up with data"}));
    // The sink refers to locals of this test, so it has to be removed before they go away.
    sim::SetKeySink(nullptr);
}

TEST(DeviceScanner, TriggerIsUserActivity) {
    sim::GoIdle();
    EXPECT_TRUE(sim::UserIdle());
    sim::TriggerPress();
    EXPECT_FALSE(sim::UserIdle());
    // Released again so that the key is not left down for a later test.
    sim::TriggerRelease();
}

TEST(DeviceScanner, WithoutASinkTheTriggerReachesItsHotKey) {
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = L"ScanWindow";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND window = CreateWindowEx(0, L"ScanWindow", L"ScanWindow", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // With MOD_KEYUP the window hears of the release as well as the press; the loop below counts
    // on getting both.
    ASSERT_TRUE(RegisterHotKey(window, 0xC003, MOD_KEYUP, sim::kTriggerKey));
    sim::TriggerPress();
    sim::TriggerRelease();
    std::vector<std::pair<WPARAM, bool>> hotKeys;
    MSG msg;
    while (hotKeys.size() < 2 && GetMessage(&msg, window, 0, 0) > 0)
        if (msg.message == WM_HOTKEY) hotKeys.emplace_back(msg.wParam, (LOWORD(msg.lParam) & MOD_KEYUP) != 0);
    EXPECT_EQ(hotKeys, (std::vector<std::pair<WPARAM, bool>>{{0xC003, false}, {0xC003, true}}));
    UnregisterHotKey(window, 0xC003);
    DestroyWindow(window);
}
