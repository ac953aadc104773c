// Where the device library comes from, its optional start and end, the
// guarded first load and the release of both libraries.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <windows.h>

#include "CHardware.h"
#include "CZrScanner.h"
#include "HardwareTestSupport.h"

namespace {

// Checks which copy of the device library is bound, how often it is loaded and when it is let go.
// The binding is shared by the whole process: the first call that needs the library loads it, and
// EndHardware drops it so that the next call searches again. Tests therefore place or hide the
// files before that first call. Here the copy in \ZRPda is found while the program folder has
// none; after the release, a copy placed in \Apps\Courier wins.
TEST(Binding, LoadsFromTheProgramFolderFirstThenFromHardwaresOwn) {
    hwtest::HideImageDevice();
    oslayer::files::SetModulePath(L"\\Apps\\Courier\\Courier.exe");
    hwtest::PlaceFakeDevice(L"\\ZRPda\\ZRDevice.dll");  // beside Hardware.dll
    HINSTANCE own = CHardware::GetDllHinstance();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(hwtest::TerminalPathOf(own), L"\\ZRPda\\ZRDevice.dll");
    CHardware::EndHardware();

    hwtest::PlaceFakeDevice(L"\\Apps\\Courier\\ZRDevice.dll");
    HINSTANCE program = CHardware::GetDllHinstance();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(hwtest::TerminalPathOf(program), L"\\Apps\\Courier\\ZRDevice.dll");
}

TEST(Binding, ThreadsThatMakeTheFirstCallTogetherLoadOnce) {
    hwtest::PlaceFakeDevice();
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    std::atomic<int> answers{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            ++ready;
            while (ready < kThreads) std::this_thread::yield();
            answers += CZrScanner::StartScan();
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(answers, 7 * kThreads);
    // One start, and one reference: a single EndHardware lets it go.
    EXPECT_EQ(hwtest::FakeCount("FakeStarts"), 1);
    std::wstring path = hwtest::TerminalPathOf(CHardware::GetDllHinstance());
    // This second reference also keeps the code behind the ends pointer mapped; without it the
    // call after EndHardware would jump into an unloaded library.
    HMODULE watcher = LoadLibrary(path.c_str());  // keeps the counters readable
    ASSERT_NE(watcher, nullptr);
    auto ends = reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(watcher, "FakeEnds")));
    ASSERT_NE(ends, nullptr);
    CHardware::EndHardware();
    EXPECT_EQ(ends(), 1);
    EXPECT_TRUE(FreeLibrary(watcher));
    // The watcher held the last reference, so a module still found here would mean that the racing
    // threads had taken more than one.
    EXPECT_EQ(GetModuleHandle(L"ZRDevice.dll"), nullptr);
}

TEST(Binding, EndHardwareReleasesBothAndTheNextCallBindsAgain) {
    hwtest::PlaceFakeDevice();
    ASSERT_NE(CHardware::GetDllHinstance(), nullptr);
    ASSERT_NE(CHardware::GetCoreDllHinstance(), nullptr);
    CHardware::EndHardware();
    // Ending twice is harmless.
    CHardware::EndHardware();
    EXPECT_EQ(CZrScanner::StartEngine(), 7);
    // The count is 1 and not 2 because the release really unloaded the first copy, and its counter
    // went with it.
    EXPECT_EQ(hwtest::FakeCount("FakeStarts"), 1);
    EXPECT_NE(CHardware::GetCoreDllHinstance(), nullptr);
}

TEST(Binding, OptionalStartAndEndAreCalledOnlyWhenLoaded) {
    hwtest::HideImageDevice();
    // Neither loads anything.
    CHardware::InitZRDevice();
    CHardware::EndZRDevice();
    hwtest::PlaceFakeDevice();
    // The file is there now, but nothing has loaded it, and asking for the end must not do so.
    CHardware::EndZRDevice();
    ASSERT_NE(CHardware::GetDllHinstance(), nullptr);
    EXPECT_EQ(hwtest::FakeCount("FakeStarts"), 1);
    EXPECT_EQ(hwtest::FakeCount("FakeEnds"), 0);
    // Binding has already called the start once, so this explicit call makes two.
    CHardware::InitZRDevice();
    CHardware::EndZRDevice();
    EXPECT_EQ(hwtest::FakeCount("FakeStarts"), 2);
    EXPECT_EQ(hwtest::FakeCount("FakeEnds"), 1);
}

TEST(Binding, TheCoreLibraryIsTheLayer) {
    hwtest::HideImageDevice();
    HINSTANCE core = CHardware::GetCoreDllHinstance();
    ASSERT_NE(core, nullptr);
    EXPECT_NE(GetProcAddress(core, "SipShowIM"), nullptr);
    // The device library is still missing and still looked for.
    EXPECT_EQ(CHardware::GetDllHinstance(), nullptr);
}

TEST(Binding, InitHwndOnlyStoresTheWindow) {
    // Not a real window; the value will do because it is only stored and compared.
    HWND frame = reinterpret_cast<HWND>(0x1234);
    CHardware::InitHwnd(frame);
    EXPECT_EQ(CHardware::m_hPostWnd, frame);
    CHardware::InitHwnd(nullptr);
    EXPECT_EQ(CHardware::m_hPostWnd, nullptr);
}

}  // namespace
