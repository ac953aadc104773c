// The tip sounds, the caps-status notice, and calls that reach the real
// device library with their arguments and results unchanged.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include <windows.h>

#include "CHardware.h"
#include "CZrNetControl.h"
#include "CZrPDAEquipment.h"
#include "CZrScanTipsWav.h"
#include "CZrScanner.h"
#include "CZrScreen.h"
#include "HardwareTestSupport.h"
#include "ZrMessageDef.h"

namespace {

namespace sim = oslayer::devicesim;

TEST(TipSounds, EachTipIsAWaveOfHardwarePlayedAsynchronously) {
    HMODULE hardware = GetModuleHandle(L"Hardware");
    ASSERT_NE(hardware, nullptr);
    for (unsigned id = 103; id <= 107; ++id) {
        SCOPED_TRACE(id);
        HRSRC resource = FindResource(hardware, MAKEINTRESOURCE(id), RT_WAVE);
        ASSERT_NE(resource, nullptr);
        const char* bytes = static_cast<const char*>(LockResource(LoadResource(hardware, resource)));
        ASSERT_GT(SizeofResource(hardware, resource), 44u);
        EXPECT_EQ(std::memcmp(bytes, "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(bytes + 8, "WAVE", 4), 0);

        sim::ClearRecordedSounds();
        CZrScanTipsWav::PlayWav(id);
        auto sounds = sim::RecordedSounds();
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].resourceId, id);
        EXPECT_EQ(sounds[0].module, L"\\ZRPda\\Hardware.dll");
        EXPECT_EQ(sounds[0].flags, SND_RESOURCE | SND_ASYNC);
        EXPECT_FALSE(sounds[0].stop);
    }
}

TEST(CapsStatus, TheNoticeGoesToThePostingWindow) {
    HWND frame = CreateWindowEx(0, L"STATIC", L"frame", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    CHardware::InitHwnd(frame);
    EXPECT_EQ(CZrPDAEquipment::ShowCapStatus(2), 1);
    MSG msg{};
    // The null window filter also takes messages that belong to no window, so msg.hwnd afterwards
    // tells where the notice was sent.
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_STATUS_NOTIFY, WM_STATUS_NOTIFY, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, frame);
    EXPECT_EQ(msg.wParam, STATUS_CAPS);
    EXPECT_EQ(msg.lParam, 2);
    DestroyWindow(frame);

    // Before Business sets the window the notice lands in the caller's queue.
    CHardware::InitHwnd(nullptr);
    // Posting to a null window puts the message in the calling thread's own queue, which is why
    // hwnd comes back null.
    EXPECT_EQ(CZrPDAEquipment::ShowCapStatus(3), 1);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_STATUS_NOTIFY, WM_STATUS_NOTIFY, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.lParam, 3);
}

TEST(CapsStatus, OnlyTheModeKeyIsTheCapsKey) {
    if (!hwtest::RealDeviceBuilt()) GTEST_SKIP() << "ZRDevice.dll not built";
    int key = 0;
    EXPECT_EQ(CZrPDAEquipment::GetCapVKey(key), 1);
    EXPECT_EQ(key, 234);
    EXPECT_EQ(CZrPDAEquipment::isCapVKey(234), 1);
    // 0x87 is 135, the key the real library reports for the scanner, so a different device key is
    // not taken for caps.
    EXPECT_EQ(CZrPDAEquipment::isCapVKey(0x87), 0);
}

TEST(CapsStatus, WithoutTheDeviceLibraryNoKeyIsTheCapsKey) {
    hwtest::HideImageDevice();
    EXPECT_EQ(CZrPDAEquipment::isCapVKey(234), 0);
    // Key 0 is tried as well, because a caps key left at 0 for want of the library would otherwise
    // match it.
    EXPECT_EQ(CZrPDAEquipment::isCapVKey(0), 0);
}

TEST(RealDevice, ResultsAndOutputsPassThrough) {
    if (!hwtest::RealDeviceBuilt()) GTEST_SKIP() << "ZRDevice.dll not built";
    unsigned long scanKey = 0;
    EXPECT_EQ(CZrScanner::GetScannerVKey(&scanKey), 1);
    EXPECT_EQ(scanKey, 0x87u);
    EXPECT_EQ(CZrNetControl::GetAvailableNetworkType(), 3);
    // The device library's own failure is not the wrapper's fallback.
    sim::SetDriverState(L"HSC1:", sim::DriverState::Absent);
    EXPECT_EQ(CZrNetControl::GetWlanPowerStatus(), -1);
    EXPECT_TRUE(std::wstring(hwtest::TerminalPathOf(CHardware::GetDllHinstance())) == L"\\ZRPda\\ZRDevice.dll");
}

TEST(ScreenLock, ATimeTheDeviceCannotTakeNeverReachesIt) {
    hwtest::PlaceFakeDevice();
    // Empties the record, so that an empty text after the two refused calls proves that neither
    // reached the library.
    hwtest::FakeReset();
    // 2147483648 does not fit the device's int parameter and would typically arrive as a negative
    // time, as UINT_MAX would as -1. The wrapper answers 0 instead.
    EXPECT_EQ(CZrScreen::StartScreenLock(static_cast<unsigned>(INT_MAX) + 1u), 0);
    EXPECT_EQ(CZrScreen::StartScreenLock(UINT_MAX), 0);
    EXPECT_EQ(hwtest::FakeLastCall(), L"");
    EXPECT_EQ(CZrScreen::StartScreenLock(static_cast<unsigned>(INT_MAX)), 7);
    EXPECT_EQ(hwtest::FakeLastCall(), L"StartScreenLock(2147483647)");
}

}  // namespace
