// Device settings and identity: the level tables, the keyboard's status
// numbers, battery, device id, platform type and the input methods.
#include <gtest/gtest.h>

#include <string>

#include "ZRDevice.h"
#include "oslayer/devices.h"
#include "oslayer/devicesim.h"
#include "oslayer/kernel.h"
#include "oslayer/registry.h"
#include "oslayer/user.h"

namespace {

namespace sim = oslayer::devicesim;

// A missing key, a missing value and a value of another type all give false; out counts only when
// the result is true.
bool ReadDword(const wchar_t* key, const wchar_t* value, DWORD& out) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    DWORD type = 0, size = sizeof out;
    bool ok = RegQueryValueEx(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok && type == REG_DWORD;
}

// Opens the key without creating it, so the check can't bring about what it looks for.
bool KeyExists(const wchar_t* key) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override { sim::Boot(); }
};

struct LevelCase {
    int level;
    DWORD volume;
    DWORD brightness;
};

// The brightness isn't evenly spaced: it goes up by two to 7 and then jumps to 10. Each volume
// repeats one hex digit, so both 16-bit halves, the left and right channels of a wave volume, are
// equal.
const LevelCase kLevels[] = {
    {1, 0x00000000u, 1}, {2, 0x44444444u, 3}, {3, 0x99999999u, 5}, {4, 0xCCCCCCCCu, 7}, {5, 0xFFFFFFFFu, 10},
};

TEST_F(Settings, LevelsSetVolumeAndBacklightByTheTable) {
    for (const LevelCase& c : kLevels) {
        EXPECT_EQ(SetSystemVolume(c.level), 1) << c.level;
        DWORD stored = 0;
        ASSERT_TRUE(ReadDword(L"ControlPanel\\Volume", L"Volume", stored)) << c.level;
        EXPECT_EQ(stored, c.volume) << c.level;
        EXPECT_EQ(sim::WaveVolume(), c.volume) << c.level;
        // The level has to arrive in three places: the registry, the wave volume and the volume
        // last applied. A change to only one of them fails here.
        EXPECT_EQ(sim::AppliedVolume(), c.volume) << c.level;

        EXPECT_EQ(SetSystemBacklight(c.level), 1) << c.level;
        ASSERT_TRUE(ReadDword(L"ControlPanel\\Backlight", L"Brightness", stored)) << c.level;
        EXPECT_EQ(stored, c.brightness) << c.level;
        EXPECT_EQ(sim::Brightness(), c.brightness) << c.level;
    }
}

TEST_F(Settings, LevelsOutsideOneToFiveChangeNothing) {
    // Level 2 differs from both ends of the table, so a call that quietly turned 0 into 1 or 6
    // into 5 would change the values checked below.
    ASSERT_EQ(SetSystemVolume(2), 1);
    ASSERT_EQ(SetSystemBacklight(2), 1);
    for (int level : {0, 6, -1, 100}) {
        EXPECT_EQ(SetSystemVolume(level), 0) << level;
        EXPECT_EQ(SetSystemBacklight(level), 0) << level;
    }
    DWORD stored = 0;
    ASSERT_TRUE(ReadDword(L"ControlPanel\\Volume", L"Volume", stored));
    EXPECT_EQ(stored, 0x44444444u);
    EXPECT_EQ(sim::WaveVolume(), 0x44444444u);
    ASSERT_TRUE(ReadDword(L"ControlPanel\\Backlight", L"Brightness", stored));
    EXPECT_EQ(stored, 3u);
    EXPECT_EQ(sim::Brightness(), 3u);
}

TEST_F(Settings, BacklightNeverMakesItsKeyAndIgnoresTheDriversAnswer) {
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, L"ControlPanel\\Backlight"), ERROR_SUCCESS);
    EXPECT_EQ(SetSystemBacklight(4), 1);
    // The level reaches the driver even though there is no key to store it in, and the call
    // doesn't create one. Volume behaves differently and makes its key.
    EXPECT_FALSE(KeyExists(L"ControlPanel\\Backlight"));
    EXPECT_EQ(sim::Brightness(), 7u);
    sim::SetDriverState(L"BKL1:", sim::DriverState::Absent);
    EXPECT_EQ(SetSystemBacklight(5), 1);
    // The brightness is still that of level 4, not the 10 of level 5, although the call reported
    // success.
    EXPECT_EQ(sim::Brightness(), 7u);
}

TEST_F(Settings, VolumeMakesItsKeyWhenMissing) {
    ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, L"ControlPanel\\Volume"), ERROR_SUCCESS);
    EXPECT_EQ(SetSystemVolume(5), 1);
    DWORD stored = 0;
    ASSERT_TRUE(ReadDword(L"ControlPanel\\Volume", L"Volume", stored));
    EXPECT_EQ(stored, 0xFFFFFFFFu);
    EXPECT_EQ(sim::AppliedVolume(), 0xFFFFFFFFu);
}

// Status 1 is mode 2 (Caps Lock on), 2 is mode 1, 3 is mode 0.
struct CapCase {
    int mode;
    int status;
};
// The status is 3 minus the mode. 0 is left free for a keyboard driver that doesn't answer.
const CapCase kCaps[] = {{0, 3}, {1, 2}, {2, 1}};

TEST_F(Settings, CapsStatusMapsTheKeyboardModes) {
    for (const CapCase& c : kCaps) {
        sim::SetKeyboardMode(c.mode);
        EXPECT_EQ(GetCapStatus(), c.status) << "mode " << c.mode;
    }
    sim::SetDriverState(L"KEYBD", sim::DriverState::Failing);
    EXPECT_EQ(GetCapStatus(), 0);
}

// The low bit of GetKeyState is the toggle state; whether the key is held down is in the high bit
// and doesn't matter here.
bool CapsLockOn() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

TEST_F(Settings, SetCapStatusHandsTheModeToTheDriverAndKeepsCapsLockInStep) {
    sim::SetKeyboardMode(0);
    ASSERT_FALSE(CapsLockOn());
    // The order covers Caps Lock going on from mode 0, off into both other modes, and staying off
    // between modes 1 and 0. A toggle sent at the wrong step would leave it reversed from there
    // on.
    const CapCase steps[] = {{2, 1}, {1, 2}, {0, 3}, {2, 1}, {0, 3}};
    for (const CapCase& c : steps) {
        EXPECT_EQ(SetCapStatus(c.status), 1) << c.status;
        EXPECT_EQ(sim::KeyboardMode(), c.mode) << c.status;
        EXPECT_EQ(GetCapStatus(), c.status) << c.status;
        EXPECT_EQ(CapsLockOn(), c.mode == 2) << c.status;
    }
}

TEST_F(Settings, SetCapStatusWithTheCurrentStatusDoesNothing) {
    sim::SetKeyboardMode(1);
    HANDLE event = OpenEvent(EVENT_ALL_ACCESS, FALSE, SET_KEYBOARD_MODE_EVENT);
    ASSERT_TRUE(event);
    // Reset first, because an earlier mode change may have left the event signalled. Only then
    // does the time-out below show that the call didn't set it.
    ResetEvent(event);
    bool caps = CapsLockOn();
    EXPECT_EQ(SetCapStatus(2), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_EQ(CapsLockOn(), caps);
    EXPECT_EQ(sim::KeyboardMode(), 1);
    CloseHandle(event);
    // Outside 1..3: nothing is asked of the driver.
    EXPECT_EQ(SetCapStatus(4), 0);
    EXPECT_EQ(sim::KeyboardMode(), 1);
    int key = 0;
    EXPECT_EQ(GetCapVKey(&key), 1);
    EXPECT_EQ(key, 234);
}

struct PowerCase {
    BYTE acLine;
    BYTE percent;
    int result;
};

TEST_F(Settings, PowerleavingsTellsMainsFromBatteryAndGivesThePercent) {
    // The result is 1 only for mains power that is certain; an unknown line counts as battery. The
    // percentage is given in every case.
    const PowerCase cases[] = {
        {AC_LINE_ONLINE, 100, 1}, {AC_LINE_OFFLINE, 42, 0}, {AC_LINE_OFFLINE, 3, 0}, {AC_LINE_UNKNOWN, 60, 0}};
    for (const PowerCase& c : cases) {
        sim::SetAcLine(c.acLine);
        sim::SetBatteryPercent(c.percent);
        unsigned short percent = 999;
        EXPECT_EQ(GetPowerleavings(&percent), c.result) << int(c.acLine);
        EXPECT_EQ(percent, c.percent) << int(c.acLine);
    }
    sim::SetDriverState(L"POWER", sim::DriverState::Failing);
    // 999 can't be a real percentage, so finding it unchanged shows that a failed call writes
    // nothing.
    unsigned short percent = 999;
    EXPECT_EQ(GetPowerleavings(&percent), -1);
    EXPECT_EQ(percent, 999);
}

TEST_F(Settings, DeviceIdIsReadWhenItFitsThirtyTwoCharacters) {
    struct Case {
        std::string id;
        int result;
        std::wstring text;
    };
    // The text needs room for its end: 31 characters and the terminator fill the 32, while 32
    // characters are refused and leave an empty text. An empty id is a success.
    const Case cases[] = {
        {"63101200000001", 1, L"63101200000001"},
        {std::string(31, '7'), 1, std::wstring(31, L'7')},
        {std::string(32, '8'), 0, L""},  // the driver fills all 32 bytes, no room for the end
        {"", 1, L""},
    };
    for (const Case& c : cases) {
        sim::SetDeviceId(c.id);
        wchar_t out[32];
        std::fill(std::begin(out), std::end(out), L'#');
        EXPECT_EQ(GetDeviceID(out), c.result) << c.id;
        // The bounded length keeps the check inside the buffer even if no terminator was written;
        // the '#' characters would then show in the result.
        EXPECT_EQ(std::wstring(out, wcsnlen(out, 32)), c.text) << c.id;
    }
    sim::SetDriverState(L"SMFLASH", sim::DriverState::Absent);
    // Filled beforehand so that the empty text afterwards must come from the call, which clears
    // the buffer even when the driver is absent.
    wchar_t out[32] = L"junk";
    EXPECT_EQ(GetDeviceID(out), 0);
    EXPECT_EQ(out[0], L'\0');
}

TEST_F(Settings, DeviceTypeIsThePlatformTypeOfAtMostSevenCharacters) {
    // Seven characters and the terminator fill the buffer exactly, so PDA7100 fits and the eight
    // characters of PDA71000 are refused.
    wchar_t out[8] = {};
    EXPECT_EQ(GetDeviceType(out), 1);
    EXPECT_EQ(std::wstring(out), L"X3");
    sim::SetPlatformType(L"PDA7100");
    EXPECT_EQ(GetDeviceType(out), 1);
    EXPECT_EQ(std::wstring(out), L"PDA7100");
    sim::SetPlatformType(L"PDA71000");
    EXPECT_EQ(GetDeviceType(out), 0);
}

// The names don't follow the numbers passed in: 0 selects kSecond and 1 selects kFirst.
const CLSID kFirst = {0xF50603D1, 0xCF2F, 0x41D8, {0xA7, 0x4B, 0x65, 0x12, 0x26, 0x63, 0x3F, 0xF0}};
const CLSID kSecond = {0xC762BD63, 0x52D5, 0x4768, {0xAD, 0x7A, 0x14, 0xDB, 0x04, 0xC9, 0x83, 0x08}};

TEST_F(Settings, InputMethodsChooseShowToggleAndHide) {
    EXPECT_EQ(InputMethods(0), 1);
    EXPECT_TRUE(sim::CurrentInputMethod() == kSecond);
    EXPECT_TRUE(sim::SipShown());

    // The current one toggles the panel.
    EXPECT_EQ(SwitchInputMethods(0), 1);
    EXPECT_FALSE(sim::SipShown());
    EXPECT_EQ(SwitchInputMethods(0), 1);
    EXPECT_TRUE(sim::SipShown());

    // Another one becomes current and shows, however the panel stood.
    EXPECT_EQ(SwitchInputMethods(1), 1);
    EXPECT_TRUE(sim::CurrentInputMethod() == kFirst);
    EXPECT_TRUE(sim::SipShown());

    EXPECT_EQ(HideInputMethods(), 1);
    EXPECT_FALSE(sim::SipShown());
    // Hiding a hidden panel succeeds and leaves it hidden; it isn't a toggle like
    // SwitchInputMethods.
    EXPECT_EQ(HideInputMethods(), 1);
    EXPECT_FALSE(sim::SipShown());

    // This method is already current, yet the hidden panel has to come back.
    EXPECT_EQ(InputMethods(1), 1);
    EXPECT_TRUE(sim::CurrentInputMethod() == kFirst);
    EXPECT_TRUE(sim::SipShown());
}

}  // namespace
