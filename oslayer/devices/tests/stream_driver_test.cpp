// Stream drivers as the device library uses them: opened by name, driven by
// control codes, absent or failing on demand, found by device searches.
#include <sys/stat.h>

#include <cstring>
#include <set>

#include "devices/tests/device_test_util.h"

using namespace devtest;
using sim::DriverState;

namespace {

// The power test runs one body over this list, so each entry must accept both module power control
// codes.
const wchar_t* const kModules[] = {L"GPR1:", L"HSC1:", L"BCP1:", L"GPS1:", L"SCA1:"};

}  // namespace

// Takes each module through the same cycle: off, on through one handle, off through a second
// handle, then two malformed requests. It needs every module to start with its power off.
TEST(DeviceStreamDrivers, ModulePowerFollowsControlCodes) {
    for (const wchar_t* name : kModules) {
        SCOPED_TRACE(testing::Message() << "driver " << std::string(name, name + wcslen(name)));
        Handle driver(OpenDriver(name));
        // A failed ASSERT ends the whole test, not just this pass, so later names stay unchecked;
        // the trace names the driver that stopped it.
        ASSERT_TRUE(driver.valid());
        EXPECT_EQ(GetPower(driver), 0);  // everything is off at boot
        ASSERT_TRUE(SetPower(driver, 1));
        EXPECT_EQ(GetPower(driver), 1);
        // Asks the simulator directly, so a driver that merely echoed the last value back to its
        // callers would not pass.
        EXPECT_TRUE(sim::ModulePower(name));
        // The state belongs to the driver, not to the handle.
        Handle again(OpenDriver(name));
        EXPECT_EQ(GetPower(again), 1);
        ASSERT_TRUE(SetPower(again, 0));
        EXPECT_EQ(GetPower(driver), 0);
        // The size is right and only the value is wrong: power takes 0 or 1, and 2 must be
        // refused.
        DWORD bogus = 2, returned = 0;
        EXPECT_FALSE(DeviceIoControl(driver, IOCTL_MODULE_SET_POWER, &bogus, sizeof bogus, nullptr, 0, &returned, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
        // Offers just 2 of the 4 bytes in small, so the query must fail rather than return part of
        // a value.
        DWORD small = 0;
        EXPECT_FALSE(DeviceIoControl(driver, IOCTL_MODULE_GET_POWER, nullptr, 0, &small, 2, &returned, nullptr));
    }
}

// Takes each name through absent, failing and present, then makes it absent again under an open
// handle. The error differs by stage: file not found at open, general failure from a failing
// driver, and device gone on a handle that was opened in time.
TEST(DeviceStreamDrivers, AbsentDriversDoNotOpenAndFailingOnesFailEveryControlCall) {
    const wchar_t* const names[] = {L"GPR1:", L"HSC1:", L"BCP1:", L"GPS1:", L"SCA1:", L"BKL1:", L"UIO1:", L"SMFLASH"};
    for (const wchar_t* name : names) {
        SCOPED_TRACE(testing::Message() << "driver " << std::string(name, name + wcslen(name)));
        sim::SetDriverState(name, DriverState::Absent);
        HANDLE h = OpenDriver(name);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE);
        // Read straight after the open, before another call can replace the last error.
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);

        // A failing driver still opens; the fault shows only once a control code is sent.
        sim::SetDriverState(name, DriverState::Failing);
        Handle failing(OpenDriver(name));
        ASSERT_TRUE(failing.valid());
        // The 32 bytes of out leave ample room, so a short buffer cannot be the cause of the
        // failures below. The power code goes to all eight names, including those outside
        // kModules, and each must give the same general failure.
        DWORD out[8] = {}, one = 1, returned = 0;
        EXPECT_FALSE(DeviceIoControl(failing, IOCTL_MODULE_SET_POWER, &one, sizeof one, out, sizeof out, &returned, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_GEN_FAILURE);
        // A failed request must leave no trace: the power stays off although 1 was sent.
        EXPECT_FALSE(sim::ModulePower(name));

        // A driver that goes away while open fails its handle's calls.
        sim::SetDriverState(name, DriverState::Present);
        // The handle must be opened while the driver is present; in the absent state there would
        // be no handle to test.
        Handle open(OpenDriver(name));
        sim::SetDriverState(name, DriverState::Absent);
        EXPECT_FALSE(DeviceIoControl(open, IOCTL_MODULE_GET_POWER, nullptr, 0, out, sizeof out, &returned, nullptr));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_DEV_NOT_EXIST);
        // Leaves the driver present before the pass ends, so that nothing run afterwards inherits
        // an absent one.
        sim::SetDriverState(name, DriverState::Present);
    }
}

// Writes one registry value before Boot, checks that Boot fills in the others around it, and then
// checks which later calls write to the registry and which do not.
TEST(DeviceStreamDrivers, BootProvisionsTheTerminalsKeysWithoutOverwriting) {
    // A value the terminal already has survives the boot.
    HKEY pda = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"PDA", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &pda, nullptr), ERROR_SUCCESS);
    // Must be written before Boot. The value 5 is distinct from the 1 that SetModemModel stores
    // later, so the two writes can be told apart.
    DWORD model = 5;
    RegSetValueEx(pda, L"3GModule", 0, REG_DWORD, reinterpret_cast<BYTE*>(&model), sizeof model);
    RegCloseKey(pda);

    sim::Boot();
    // Starts at a value that none of the checks expects, so a read that left it untouched would
    // show.
    DWORD value = 99;
    EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, L"PDA", L"3GModule", value));
    EXPECT_EQ(value, 5u);
    // The PDA key already existed, yet this value was added to it: Boot decides value by value,
    // not key by key.
    EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, L"PDA", L"NetworkTypes", value));
    EXPECT_EQ(value, 3u);
    for (const wchar_t* module : {L"GSM", L"WLAN", L"BT", L"GPS", L"SCANNER"}) {
        // From the second module on, value already holds 0, so the result of ReadDword is what
        // proves that each entry exists.
        EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, L"ModuleMgr\\CurState", module, value));
        EXPECT_EQ(value, 0u);
    }
    // Only the presence of the brightness is checked, not its number.
    EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, L"ControlPanel\\Backlight", L"Brightness", value));

    // Deleted after boot, the key stays deleted: the drivers still work.
    ASSERT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, L"ModuleMgr"), ERROR_SUCCESS);
    Handle gsm(OpenDriver(L"GPR1:"));
    EXPECT_TRUE(SetPower(gsm, 1));
    HKEY k = nullptr;
    // Switching the modem on must not have brought the deleted key back.
    EXPECT_NE(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"ModuleMgr\\CurState", 0, KEY_READ, &k), ERROR_SUCCESS);

    // The setters write through at once, with no further Boot, and unlike Boot they replace what
    // is there: 5 becomes 1.
    sim::SetModemModel(1);
    EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, L"PDA", L"3GModule", value));
    EXPECT_EQ(value, 1u);
    sim::SetAvailableNetworkTypes(2);
    EXPECT_TRUE(ReadDword(HKEY_LOCAL_MACHINE, L"PDA", L"NetworkTypes", value));
    EXPECT_EQ(value, 2u);
}

// Checks both sides of the name test in CreateFile: device names must be settled without touching
// the disk, and near misses must become ordinary files.
TEST(DeviceStreamDrivers, DeviceNamesNeverReachTheFileSystem) {
    EXPECT_EQ(OpenDriver(L"COM1:"), INVALID_HANDLE_VALUE);  // no such port on this terminal
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    // CREATE_ALWAYS would make a file if the name were taken for a path, so this is the strictest
    // way to ask.
    HANDLE created = CreateFile(L"XYZ9:", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(created, INVALID_HANDLE_VALUE);
    struct stat st;
    // Looks at the host path itself, because a file could have been left behind even though the
    // call reported failure.
    EXPECT_NE(stat(oslayer::files::HostPath(L"\\XYZ9:").c_str(), &st), 0);

    // Case does not matter in a device name, and the next open shows that a leading backslash is
    // accepted too.
    Handle lower(OpenDriver(L"sca1:"));
    EXPECT_TRUE(lower.valid());
    Handle flash(OpenDriver(L"\\SMFLASH"));
    EXPECT_TRUE(flash.valid());
    // Names that only look alike are files.
    Handle file(CreateFile(L"\\SCA12:", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    // Two digits before the colon instead of one are enough to make this a file name.
    EXPECT_TRUE(file.valid());

    Handle backlight(OpenDriver(L"BKL1:", GENERIC_WRITE));
    char buffer[4];
    // Starts at 7 so that the 0 expected below proves ReadFile cleared the count even though the
    // device refused the read.
    DWORD read = 7;
    EXPECT_FALSE(ReadFile(backlight, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_FUNCTION);
    EXPECT_EQ(read, 0u);
}

TEST(DeviceStreamDrivers, DeviceIdFillsAtMostTheCallersBuffer) {
    Handle flash(OpenDriver(L"SMFLASH"));
    char id[32] = {};
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(flash, IOCTL_SMFLASH_GET_DEVICEID, nullptr, 0, id, sizeof id, &returned, nullptr));
    // The driver writes 14 characters and no terminator; the string ends because id was zeroed
    // beforehand.
    EXPECT_STREQ(id, "63101200000001");
    EXPECT_EQ(returned, 14u);

    // Forty characters are more than the 32 bytes offered below, so the identifier has to be cut.
    sim::SetDeviceId(std::string(40, '7'));
    // One byte more than the driver is told about. The fill with 'x' turns that last byte into a
    // guard that shows any overrun.
    char bounded[33];
    memset(bounded, 'x', sizeof bounded);
    ASSERT_TRUE(DeviceIoControl(flash, IOCTL_SMFLASH_GET_DEVICEID, nullptr, 0, bounded, 32, &returned, nullptr));
    EXPECT_EQ(returned, 32u);
    EXPECT_EQ(bounded[31], '7');
    EXPECT_EQ(bounded[32], 'x');  // nothing past the 32 bytes, not even a terminator

    DWORD other = 0;
    EXPECT_FALSE(DeviceIoControl(flash, 0xFF22, nullptr, 0, &other, sizeof other, &returned, nullptr));
}

TEST(DeviceStreamDrivers, BacklightKeepsTheBrightnessItIsGiven) {
    Handle backlight(OpenDriver(L"BKL1:", GENERIC_WRITE));
    // The null output buffer and null returned count are deliberate: setting the brightness must
    // work without either.
    for (DWORD value : {1u, 3u, 5u, 7u, 10u}) {
        EXPECT_TRUE(DeviceIoControl(backlight, IOCTL_BACKLIGHT_SET_BRIGHTNESS, &value, sizeof value, nullptr, 0, nullptr, nullptr));
        EXPECT_EQ(sim::Brightness(), value);
    }
    DWORD tooBright = 11;
    EXPECT_FALSE(DeviceIoControl(backlight, IOCTL_BACKLIGHT_SET_BRIGHTNESS, &tooBright, sizeof tooBright, nullptr, 0, nullptr, nullptr));
    // A refused value must not stick: the brightness is still 10, the last one the loop set.
    EXPECT_EQ(sim::Brightness(), 10u);
}

// Covers a wildcard search, an exact name in another case, a name without a match and a structure
// of the wrong size.
TEST(DeviceStreamDrivers, DeviceSearchListsWhatIsThere) {
    // With COM1: added and COM3: absent, the pattern COM* must give COM1: and COM7:, the latter
    // being there without any setup in this test.
    sim::AddSerialPort(L"COM1:");
    sim::SetDriverState(L"COM3:", DriverState::Absent);
    DEVMGR_DEVICE_INFORMATION info{};
    info.dwSize = sizeof info;
    HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, L"COM*", &info);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // A set, so the check does not depend on the order in which the search returns the ports.
    std::set<std::wstring> found;
    // FindFirstDevice has already filled info with the first match, so the body must run before
    // the first FindNextDevice.
    do {
        found.insert(info.szLegacyName);
        EXPECT_NE(info.hDevice, nullptr);
    } while (FindNextDevice(search, &info));
    // Must be read before FindClose, which could change the last error.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(found, (std::set<std::wstring>{L"COM1:", L"COM7:"}));

    info.dwSize = sizeof info;
    search = FindFirstDevice(DeviceSearchByLegacyName, L"com1:", &info);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The device name has a prefix and drops the colon that the legacy name carries.
    EXPECT_STREQ(info.szDeviceName, L"$device\\COM1");
    EXPECT_TRUE(FindClose(search));

    EXPECT_EQ(FindFirstDevice(DeviceSearchByLegacyName, L"BSP8:", &info), INVALID_HANDLE_VALUE);
    // A search with no match fails with the same error that ends a finished one.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_ITEMS);
    // The pattern would match, so only the wrong size can make this call fail.
    info.dwSize = 12;
    EXPECT_EQ(FindFirstDevice(DeviceSearchByLegacyName, L"COM*", &info), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}
