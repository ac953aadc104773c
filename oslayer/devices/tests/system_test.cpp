// Sound, the input panel, the platform type, the keyboard mode and the
// power manager's user-activity events.
#include <cstring>
#include <vector>

#include "devices/tests/device_test_util.h"
#include "oslayer/process.h"
#include "oslayer/resource.h"

using namespace devtest;
using oslayer::clock::Advance;

namespace {

// Input methods are selected and compared by these identifiers; this one is expected to be current
// before anything is switched.
const CLSID kKeyboard = {0xF50603D1, 0xCF2F, 0x41D8, {0xA7, 0x4B, 0x65, 0x12, 0x26, 0x63, 0x3F, 0xF0}};
const CLSID kHandwriting = {0xC762BD63, 0x52D5, 0x4768, {0xAD, 0x7A, 0x14, 0xDB, 0x04, 0xC9, 0x83, 0x08}};

// The enumeration callbacks receive only the method's information and no caller pointer, so they
// collect into this global. Clear it before each enumeration, or names from the previous one
// remain.
std::vector<std::wstring> g_names;
// Returning nonzero asks for the next input method.
int CollectAll(IMENUMINFO* info) {
    g_names.push_back(info->szName);
    return 1;
}
// Returning 0 ends the enumeration, but the call itself still counts, so SipEnumIM reports 1.
int StopAfterFirst(IMENUMINFO* info) {
    g_names.push_back(info->szName);
    return 0;
}

}  // namespace

// Makes four calls, checks that they were recorded in order, then checks the cases that must fail.
TEST(DeviceSound, EverySoundIsRecordedNotPlayed) {
    // With the clock under manual control, time moves only through Advance, which is what allows
    // the exact 50 ms comparison below.
    ManualClock manual;
    ASSERT_TRUE(PlaySound(MAKEINTRESOURCE(104), nullptr, SND_RESOURCE | SND_ASYNC));
    Advance(50);
    ASSERT_TRUE(PlaySound(L"\\Windows\\Alarm1.wav", nullptr, SND_FILENAME | SND_ASYNC));
    // A null sound is a request to stop, and it takes its own place in the record as the third
    // entry.
    ASSERT_TRUE(PlaySound(nullptr, nullptr, 0));
    ASSERT_TRUE(sndPlaySound(L"SystemExclamation", SND_ASYNC));
    std::vector<sim::SoundRecord> played = sim::RecordedSounds();
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[0].resourceId, 104u);
    EXPECT_EQ(played[0].flags, SND_RESOURCE | SND_ASYNC);
    // The call passed a null module, yet the record must name one.
    EXPECT_FALSE(played[0].module.empty());
    EXPECT_EQ(played[1].sound, L"\\Windows\\Alarm1.wav");
    EXPECT_EQ(played[1].atMs - played[0].atMs, 50u);
    EXPECT_TRUE(played[2].stop);
    EXPECT_EQ(played[3].sound, L"SystemExclamation");
    sim::ClearRecordedSounds();
    EXPECT_TRUE(sim::RecordedSounds().empty());

    // The resource number worked above, so here only the made-up module handle can cause the
    // failure.
    EXPECT_FALSE(PlaySound(MAKEINTRESOURCE(104), reinterpret_cast<HMODULE>(uintptr_t{0x77770000}), SND_RESOURCE));
    // One failing driver must affect both routes: playing a sound and setting the volume.
    sim::SetDriverState(L"WAVE", sim::DriverState::Failing);
    EXPECT_FALSE(PlaySound(L"x.wav", nullptr, SND_FILENAME));
    EXPECT_EQ(waveOutSetVolume(nullptr, 0), MMSYSERR_ERROR);
}

// Two separate paths are covered: the wave output calls, read back through WaveVolume, and the
// registry value, read back through AppliedVolume.
TEST(DeviceSound, TheVolumeComesFromTheWaveOutputAndTheRegistry) {
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    EXPECT_EQ(waveOutSetVolume(nullptr, 0x44444444u), MMSYSERR_NOERROR);
    DWORD volume = 0;
    EXPECT_EQ(waveOutGetVolume(nullptr, &volume), MMSYSERR_NOERROR);
    EXPECT_EQ(volume, 0x44444444u);
    EXPECT_EQ(sim::WaveVolume(), 0x44444444u);
    // The null handle used above means the one output there is; handle 1 names nothing and is
    // refused.
    EXPECT_EQ(waveOutSetVolume(reinterpret_cast<HWAVEOUT>(uintptr_t{1}), 0), MMSYSERR_BADDEVICEID);

    HKEY key = nullptr;
    // The path ends in a backslash, and the value written here must still be found by the update
    // below.
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, L"ControlPanel\\Volume\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD loud = 0xFFFFFFFFu;
    RegSetValueEx(key, L"Volume", 0, REG_DWORD, reinterpret_cast<BYTE*>(&loud), sizeof loud);
    RegCloseKey(key);
    // The registry write comes first, because this call is what takes the stored value over.
    AudioUpdateFromRegistry();
    EXPECT_EQ(sim::AppliedVolume(), 0xFFFFFFFFu);
}

// Follows one panel through showing, enumeration, switching and moving. The rectangle read while
// it is shown is used again for the moves near the end.
TEST(DeviceInputPanel, ShowsHidesAndSwitchesInputMethods) {
    EXPECT_FALSE(sim::SipShown());
    EXPECT_TRUE(SipShowIM(SIPF_ON));
    SIPINFO info{};
    // The size must be set before the call; a wrong one is refused, as the check with 12 shows
    // later.
    info.cbSize = sizeof info;
    ASSERT_TRUE(SipGetInfo(&info));
    EXPECT_TRUE(info.fdwFlags & SIPF_ON);
    // The visible desktop must end exactly where the panel begins, with no gap or overlap.
    EXPECT_EQ(info.rcVisibleDesktop.bottom, info.rcSipRect.top);
    EXPECT_TRUE(SipShowIM(SIPF_OFF));
    EXPECT_FALSE(sim::SipShown());

    g_names.clear();
    // The return value is the number of callbacks made: 3 when each asks for more, and 1 when the
    // first one stops.
    EXPECT_EQ(SipEnumIM(CollectAll), 3);
    EXPECT_EQ(g_names, (std::vector<std::wstring>{L"硬键盘", L"汉王栀子花输入法", L"拼音"}));
    g_names.clear();
    EXPECT_EQ(SipEnumIM(StopAfterFirst), 1);

    CLSID current{};
    ASSERT_TRUE(SipGetCurrentIM(&current));
    EXPECT_EQ(current, kKeyboard);
    CLSID handwriting = kHandwriting;
    EXPECT_TRUE(SipSetCurrentIM(&handwriting));
    EXPECT_EQ(sim::CurrentInputMethod(), kHandwriting);
    // An identifier that belongs to no input method is refused, and the handwriting method stays
    // current.
    CLSID unknown = GUID_NULL;
    EXPECT_FALSE(SipSetCurrentIM(&unknown));
    EXPECT_EQ(sim::CurrentInputMethod(), kHandwriting);

    // Moving the panel keeps its size; a rectangle off the screen is refused.
    LONG width = info.rcSipRect.right - info.rcSipRect.left, height = info.rcSipRect.bottom - info.rcSipRect.top;
    // The top is worked out from the bottom: for a height of 80 the rectangle runs from 220 to
    // 300.
    RECT moved{0, 300 - height, width, 300};
    EXPECT_TRUE(SipSetDefaultRect(&moved));
    EXPECT_EQ(sim::SipRect().bottom, 300);
    // Same size as the accepted rectangle but one height lower, so its position alone is the
    // reason for the refusal.
    RECT off{0, 300, width, 300 + height};
    EXPECT_FALSE(SipSetDefaultRect(&off));

    info.cbSize = 12;
    EXPECT_FALSE(SipGetInfo(&info));
    sim::SetDriverState(L"SIP", sim::DriverState::Absent);
    EXPECT_FALSE(SipShowIM(SIPF_ON));
}

// Callers may look these functions up at run time, so each must be found by its exact name, and
// one is called to prove that the pointer works.
TEST(DeviceInputPanel, CoredllGivesThePanelAndPowerFunctionsByName) {
    HMODULE core = LoadLibrary(L"Coredll.dll");
    ASSERT_NE(core, nullptr);
    for (const char* name : {"SipShowIM", "SipGetInfo", "SipEnumIM", "SipSetCurrentIM", "SipSetDefaultRect",
                             "GetSystemPowerStatusEx", "GetSystemPowerStatusEx2"})
        EXPECT_NE(GetProcAddress(core, name), nullptr) << name;
    // Going through void* avoids a compiler warning about casting between unlike function types.
    // The signature written here must match SipShowIM, since nothing checks it.
    auto show = reinterpret_cast<BOOL (*)(DWORD)>(reinterpret_cast<void*>(GetProcAddress(core, "SipShowIM")));
    EXPECT_TRUE(show(SIPF_ON));
    // The function found by name must act on the same panel state that the simulator reports.
    EXPECT_TRUE(sim::SipShown());
    // Comes after the last use of show, which points into the library.
    FreeLibrary(core);
}

// The size argument counts bytes and must cover the terminator as well.
TEST(DeviceSystem, ThePlatformTypeMustFitTheBufferInBytes) {
    wchar_t type[8] = {};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof type, type, 0));
    EXPECT_STREQ(type, L"X3");
    sim::SetPlatformType(L"ZR7100");
    // ZR7100 has six characters, so room for six leaves none for the terminator and the call
    // fails; room for seven succeeds.
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE, 6 * sizeof(wchar_t), type, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(SystemParametersInfo(SPI_GETPLATFORMTYPE, 7 * sizeof(wchar_t), type, 0));
    EXPECT_STREQ(type, L"ZR7100");
    sim::SetDriverState(L"PLATFORM", sim::DriverState::Failing);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETPLATFORMTYPE, sizeof type, type, 0));
}

// Changes the mode once through the named event and once through the simulator, and reads it back
// with the same kernel call each time.
TEST(DeviceSystem, TheKeyboardDriverTakesItsModeFromItsEvent) {
    // The query value travels in the input buffer and the mode comes back through out; the result
    // tells whether the call worked.
    auto mode = [](DWORD* out) {
        DWORD query = KBD_MODE_QUERY, returned = 0;
        return KernelIoControl(IOCTL_KBD_GET_MODE, &query, sizeof query, out, sizeof *out, &returned);
    };
    // Starts at 9 so that the expected 0 must have been written by the call.
    DWORD current = 9;
    ASSERT_TRUE(mode(&current));
    EXPECT_EQ(current, 0u);

    // What the device library does to change it.
    HANDLE event = OpenEvent(EVENT_ALL_ACCESS, FALSE, SET_KEYBOARD_MODE_EVENT);
    ASSERT_NE(event, nullptr);
    // The data goes onto the event before it is signalled, so that it is in place when the driver
    // looks. The mode read back is 2, so the added 0x10000 is not part of it.
    SetEventData(event, 2 + 0x10000);
    SetEvent(event);
    CloseHandle(event);
    ASSERT_TRUE(mode(&current));
    EXPECT_EQ(current, 2u);
    EXPECT_EQ(sim::KeyboardMode(), 2);
    sim::SetKeyboardMode(1);
    ASSERT_TRUE(mode(&current));
    EXPECT_EQ(current, 1u);

    // The code and sizes are right; only the query value differs, and that alone must make the
    // call fail.
    DWORD wrongQuery = 3, returned = 0;
    EXPECT_FALSE(KernelIoControl(IOCTL_KBD_GET_MODE, &wrongQuery, sizeof wrongQuery, &current, sizeof current, &returned));
    sim::SetDriverState(L"KEYBD", sim::DriverState::Failing);
    EXPECT_FALSE(mode(&current));
}

// Steps a manual clock up to and over the idle limit, and checks that the two events always swap:
// when one is signalled, the other is not.
TEST(DeviceSystem, TheUserGoesIdleAfterTheTimeOutAndBackOnInput) {
    ManualClock manual;
    // The screen lock's watcher may make the events before the terminal boots.
    HANDLE active = CreateEvent(nullptr, TRUE, FALSE, USER_ACTIVITY_ACTIVE_EVENT);
    HANDLE inactive = CreateEvent(nullptr, TRUE, FALSE, USER_ACTIVITY_INACTIVE_EVENT);
    sim::Boot();
    // Boot must use the events that already exist under these names and signal the active one.
    EXPECT_EQ(WaitForSingleObject(active, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(inactive, 0), (DWORD)WAIT_TIMEOUT);

    sim::SetUserIdleTimeout(5000);
    // One millisecond short of the 5000 limit; the next step of 1 reaches it exactly.
    Advance(4999);
    EXPECT_EQ(WaitForSingleObject(inactive, 0), (DWORD)WAIT_TIMEOUT);
    Advance(1);
    // Waits without a limit, so the signal need not be up when Advance returns. By then the active
    // event must already be reset.
    EXPECT_EQ(WaitForSingleObject(inactive, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(active, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(sim::UserIdle());

    sim::ReportUserActivity();
    EXPECT_EQ(WaitForSingleObject(active, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(inactive, 0), (DWORD)WAIT_TIMEOUT);
    // Input restarts the count.
    Advance(3000);
    sim::ReportUserActivity();
    // Six seconds have passed since the first input but only three since the second, which is
    // under the limit of five.
    Advance(3000);
    EXPECT_FALSE(sim::UserIdle());
    // Goes idle at once, without the remaining two seconds.
    sim::GoIdle();
    EXPECT_EQ(WaitForSingleObject(inactive, 0), WAIT_OBJECT_0);
    CloseHandle(active);
    CloseHandle(inactive);
}
