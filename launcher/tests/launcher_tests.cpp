// The launcher's start sequence: the update-due test, the hand-over to the
// updater, the single copy, the platform registration and a failed frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "CIniWR.h"
#include "LauncherStart.h"
#include "oslayer/dialog.h"
#include "testsupport/device_root.h"

namespace {

SYSTEMTIME At(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms = 0) {
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

struct DueCase {
    const wchar_t* activeTime;
    bool due;
};

TEST(LauncherUpdateDue, ComparesToTheSecondAndTreatsBrokenTimesAsDue) {
    // With 700 ms in now, the rows on the same second and one second ahead show that fractions of
    // a second play no part.
    const SYSTEMTIME now = At(2024, 6, 15, 10, 30, 45, 700);
    const DueCase cases[] = {
        {L"", false},                         // nothing downloaded
        {L"2024-06-15 10:30:45", true},       // the same second
        {L"2024-06-15 10:30:46", false},      // one second ahead
        {L"2024-06-15 10:30:44", true},
        {L"2024-6-15 9:05:00", true},         // short pieces
        {L"2025-01-01 00:00:00", false},
        {L"2024-06-15 10:31:00xyz", false},   // trailing text does no harm
        {L"garbage", true},                   // not a time: due, so it cannot block forever
        {L"2024-00-12 12:12:12", true},       // month 0
        {L"2024-06-15", true},                // no time part
    };
    // The broken rows fail at different points in ParseActiveTime: "garbage" has no '-',
    // "2024-06-15" has no blank after the day, and month 0 passes the splitting but not the range
    // test. IsUpdateDue turns each of these into true.
    for (const DueCase& c : cases) {
        EXPECT_EQ(launcher::IsUpdateDue(c.activeTime, now), c.due) << testing::PrintToString(std::wstring(c.activeTime));
    }
    SYSTEMTIME parsed{};
    ASSERT_TRUE(launcher::ParseActiveTime(L"2012-12-12 12:12:12", parsed));
    EXPECT_EQ(parsed.wYear, 2012);
    EXPECT_EQ(parsed.wMonth, 12);
    EXPECT_EQ(parsed.wSecond, 12);
}

class LauncherTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(testsupport::HostFile(L"\\ZRPda"));
        // A stand-in updater that only leaves a mark, so no real update runs.
        std::string fake = testsupport::HostFile(L"\\ZRPda\\Updater.exe");
        testsupport::WriteHostFile(fake, "#!/bin/sh\ntouch \"$TERMINAL_ROOT/updater-started\"\n");
        chmod(fake.c_str(), 0755);
    }
    void WriteSoftInfo(const wchar_t* activeTime, int state) {
        CIniWR ini;
        ini.WritePrivateProfileString(L"SOFT_INFO", L"ActiveTime", activeTime, L"\\ZRPda\\McConfig.ini");
        ini.WritePrivateProfileInt(L"SOFT_INFO", L"UpdateState", state, L"\\ZRPda\\McConfig.ini");
    }
    // CreateProcess can return before the script has run, so the mark is looked for up to 200
    // times with a 10 ms sleep between.
    bool UpdaterStarted() {
        std::string mark = testsupport::DeviceRoot() + "/updater-started";
        for (int i = 0; i < 200; ++i) {
            if (std::filesystem::exists(mark)) return true;
            Sleep(10);
        }
        return false;
    }
};

// The first three settings each break one condition: the time is ahead, the state is not 1, the
// time is empty. The fourth meets them all. The check for no mark has to stand before it, because
// the fourth launch leaves the mark.
TEST_F(LauncherTest, HandsOverToTheUpdaterOnlyWhenStateOneIsDue) {
    WriteSoftInfo(L"2099-01-01 00:00:00", 1);
    EXPECT_FALSE(launcher::LaunchUpdaterIfDue());
    WriteSoftInfo(L"2001-01-01 00:00:00", 0);
    EXPECT_FALSE(launcher::LaunchUpdaterIfDue());
    WriteSoftInfo(L"", 1);
    EXPECT_FALSE(launcher::LaunchUpdaterIfDue());
    EXPECT_FALSE(std::filesystem::exists(testsupport::DeviceRoot() + "/updater-started"));
    WriteSoftInfo(L"2001-01-01 00:00:00", 1);
    EXPECT_TRUE(launcher::LaunchUpdaterIfDue());
    EXPECT_TRUE(UpdaterStarted());
}

TEST_F(LauncherTest, BringsTheRunningCopyToTheFront) {
    HANDLE held = CreateMutex(nullptr, FALSE, launcher::kFrameClass);
    ASSERT_NE(held, nullptr);
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = launcher::kFrameClass;
    RegisterClass(&wc);
    HWND other = CreateWindowEx(0, launcher::kFrameClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                nullptr, nullptr, nullptr);
    HWND decoy = CreateWindowEx(0, launcher::kFrameClass, L"", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    // The decoy takes the foreground away from other, so the later check cannot pass merely
    // because other was in front from its creation. It must be destroyed before the call, as it
    // has the same class and FindWindow could return it instead.
    SetForegroundWindow(decoy);
    DestroyWindow(decoy);
    HANDLE mine = nullptr;
    EXPECT_EQ(launcher::ActivatePreviousInstance(&mine), S_FALSE);
    EXPECT_EQ(mine, nullptr);
    EXPECT_EQ(GetForegroundWindow(), other);
    DestroyWindow(other);

    // A copy without a window yet: after its tries the start goes on.
    oslayer::clock::SetScale(0.001);
    // held keeps the name taken and no window is left, so all 25 tries are used up. mine stays
    // null, which is why nothing is closed for this call.
    EXPECT_EQ(launcher::ActivatePreviousInstance(&mine), S_OK);
    CloseHandle(held);
    // With no other copy the mutex is made and kept.
    EXPECT_EQ(launcher::ActivatePreviousInstance(&mine), S_OK);
    EXPECT_NE(mine, nullptr);
    CloseHandle(mine);
}

std::wstring RegisteredServer() {
    HKEY key = nullptr;
    wchar_t guid[40];
    StringFromGUID2(CLSID_Platform, guid, 40);
    std::wstring path = std::wstring(L"CLSID\\") + guid + L"\\InprocServer32";
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return L"<none>";
    wchar_t value[MAX_PATH] = {};
    DWORD bytes = sizeof(value) - sizeof(wchar_t), type = 0;
    RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(value), &bytes);
    RegCloseKey(key);
    return value;
}

void SetRegisteredServer(const std::wstring& value) {
    wchar_t guid[40];
    StringFromGUID2(CLSID_Platform, guid, 40);
    std::wstring path = std::wstring(L"CLSID\\") + guid + L"\\InprocServer32";
    HKEY key = nullptr;
    DWORD disp = 0;
    // ASSERT_EQ returns from this helper only, so a failure here is recorded but the calling test
    // runs on.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, 0, nullptr, &key, &disp), ERROR_SUCCESS);
    RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  (DWORD)((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// The first round takes the registry as it is. The others write a wrong path first, one that
// differs in case and one in another folder, because the round before left the right path there
// and no registration would be needed.
TEST_F(LauncherTest, RegistersThePlatformBesideItUnlessTheRegistryNamesItExactly) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const std::wstring expected = launcher::LauncherFolder() + L"\\Platform.dll";
    for (const wchar_t* before : {L"<none>", L"\\zrpda\\platform.dll", L"\\Elsewhere\\Platform.dll"}) {
        SCOPED_TRACE(std::string(before, before + wcslen(before)));
        if (std::wstring(before) != L"<none>") SetRegisteredServer(before);
        IZrPlatformFrame* platform = launcher::EnsurePlatformRegistered();
        ASSERT_NE(platform, nullptr);
        EXPECT_EQ(RegisteredServer(), expected);
        launcher::ReleasePlatform(platform);
        EXPECT_EQ(platform, nullptr);
    }
    CoUninitialize();
}

// As the path matches, no registration is tried; CoCreateInstance then fails on the text file,
// OnCreate shows its box and posts WM_CLOSE, and the loop ends with code 0.
TEST_F(LauncherTest, AFrameThatCannotBeMadeIsToldAndTheProgramEnds) {
    // The registry names the file beside the launcher, but it is no platform.
    testsupport::WriteHostFile(testsupport::HostFile(L"\\ZRPda\\Platform.dll"), "not a library");
    SetRegisteredServer(launcher::LauncherFolder() + L"\\Platform.dll");
    oslayer::dialog::SetAutoAnswer({IDOK});
    EXPECT_EQ(launcher::LauncherMain(SW_SHOW), 0);
    // LauncherMain also returns 0 when it stops early, so the box is what proves that the frame
    // was tried and failed.
    auto boxes = oslayer::dialog::BoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, launcher::kCreateFailedText);
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, (UINT)MB_ICONINFORMATION);
}

}  // namespace
