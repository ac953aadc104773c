// CUIHardware over the simulated terminal: the real device library of the
// build's image (or none at all), the scan thread of Business and the
// recorded tip sounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "CThreadScanTask.h"
#include "CUIHardware.h"
#include "GlobalBiz.h"
#include "WorkerSignals.h"
#include "ZrMessageDef.h"
#include "oslayer/clock.h"
#include "oslayer/devicesim.h"
#include "oswm_helpers.h"
#include "test_window.h"
#include "testsupport/device_root.h"

namespace {

namespace sim = oslayer::devicesim;

bool RealDeviceBuilt() { return std::filesystem::exists(testsupport::ImageProgramDir() + "/ZRDevice.dll"); }

// No device library anywhere; before the first device call.
void HideImageDevice() {
    std::string empty = testsupport::DeviceRoot() + "/no-image/ZRPda";
    std::filesystem::create_directories(empty);
    setenv("TERMINAL_IMAGE", empty.c_str(), 1);
}

using oswmtest::Pump;

class UIHardwareDevice : public ::testing::Test {
protected:
    void SetUp() override {
        if (!RealDeviceBuilt()) GTEST_SKIP() << "ZRDevice.dll not built";
        sim::Boot();
    }
};

TEST_F(UIHardwareDevice, OnlyTheDeviceScannerKeyIsAScannerKey) {
    EXPECT_EQ(CUIHardware::isScannerVKey(0x87), 1);
    // Unused entries of the key array are zero and never match.
    EXPECT_EQ(CUIHardware::isScannerVKey(0), 0);
    EXPECT_EQ(CUIHardware::isScannerVKey(0x86), 0);
    EXPECT_EQ(CUIHardware::isScannerVKey(0x10087), 0);
}

TEST_F(UIHardwareDevice, ATriggerReleasedWithoutADecodeGivesNoBarcode) {
    oslayer::clock::SetScale(0.01);
    ASSERT_EQ(CUIHardware::StartEngine(), 1);
    sim::TriggerPress();
    Pump();
    sim::TriggerRelease();
    Pump();
    CString text(L"left over");
    EXPECT_EQ(CUIHardware::GetBarCode(text), 0);
    EXPECT_TRUE(text.IsEmpty());
    CUIHardware::StopEngine();
}

TEST_F(UIHardwareDevice, ADecodedBarcodeComesBackOnce) {
    // The wait for the reader thread never times out on a held clock.
    testwin::ManualClock clock;
    ASSERT_EQ(CUIHardware::StartEngine(), 1);
    ASSERT_TRUE(sim::ScannerDecode(L"SF1234567890"));
    CString text;
    EXPECT_EQ(CUIHardware::GetBarCode(text), 1);
    EXPECT_EQ(text.str(), L"SF1234567890");
    CUIHardware::StopEngine();

    // A stopped engine has nothing to give, and says so at once.
    text = L"x";
    EXPECT_EQ(CUIHardware::GetBarCode(text), 0);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(UIHardwareDevice, IdentityComesFromTheDevice) {
    sim::SetDeviceId("ZR20140301");
    sim::SetPlatformType(L"X5");
    EXPECT_EQ(CUIHardware::GetDeviceID().str(), L"ZR20140301");
    EXPECT_EQ(CUIHardware::GetDeviceType().str(), L"X5");
}

TEST(UIHardwareNoDevice, EveryCallFallsBackQuietly) {
    HideImageDevice();
    EXPECT_EQ(CUIHardware::isScannerVKey(0x87), 0);
    EXPECT_EQ(CUIHardware::GetDeviceID().str(), L"");
    EXPECT_EQ(CUIHardware::GetDeviceType().str(), L"");
    CString text(L"x");
    EXPECT_EQ(CUIHardware::GetBarCode(text), 0);
    EXPECT_TRUE(text.IsEmpty());
}

TEST(UIHardwareSound, EachTipIsTheHardwareWavePlayedAsynchronously) {
    for (unsigned id : {104u, 105u, 106u}) {
        SCOPED_TRACE(id);
        sim::ClearRecordedSounds();
        CUIHardware::PlaySoundUI(id);
        auto sounds = sim::RecordedSounds();
        ASSERT_EQ(sounds.size(), 1u);
        EXPECT_EQ(sounds[0].resourceId, id);
        EXPECT_EQ(sounds[0].module, L"\\ZRPda\\Hardware.dll");
        EXPECT_EQ(sounds[0].flags, static_cast<DWORD>(SND_RESOURCE | SND_ASYNC));
        EXPECT_FALSE(sounds[0].stop);
    }
}

// Scan wakes Business's scan thread, whose scanner task sends what it read
// (nothing, with no engine running) to the frame.
TEST(UIHardwareScan, ScanReachesTheFrameThroughTheScanThread) {
    EXPECT_EQ(CUIHardware::Scan(), 0);  // no scan thread yet

    std::vector<std::wstring> scanned;
    testwin::Handler frameProc = [&](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_MODULE_NOTIFY && wParam == SCAN_RESULT) {
            scanned.emplace_back(reinterpret_cast<const wchar_t*>(lParam));
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    HWND frame = testwin::Make(&frameProc);
    ASSERT_NE(frame, nullptr);
    biz::StoreThread(theBiz.pThreadScanTask, new CThreadScanTask(frame));

    EXPECT_EQ(CUIHardware::Scan(), 1);
    // Bounded in real time only against a hang; the send ends the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (scanned.empty() && std::chrono::steady_clock::now() < deadline) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        Pump();
    }
    ASSERT_EQ(scanned.size(), 1u);
    EXPECT_EQ(scanned[0], L"");

    delete biz::TakeThread(theBiz.pThreadScanTask);
    EXPECT_EQ(CUIHardware::Scan(), 0);
    DestroyWindow(frame);
}

}  // namespace
