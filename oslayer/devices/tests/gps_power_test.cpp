// The GPS intermediate driver, power status and power notifications.
#include <cstring>
#include <fstream>

#include "devices/tests/device_test_util.h"

using namespace devtest;
using oslayer::clock::Advance;

namespace {

// The result code and the position come back separately because a call can succeed and still carry
// nothing: the tests then look at dwValidFields, which starts at zero. Version and size must be
// filled in before the call.
GPS_POSITION Position(HANDLE gps, DWORD maximumAge, DWORD* result) {
    GPS_POSITION p{};
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = sizeof p;
    *result = GPSGetPosition(gps, &p, maximumAge, 0);
    return p;
}

// A power notice as Hardware reads it: up to 44 bytes, AC line and
// battery flag at their byte offsets.
struct Notice {
    // Stays false when no message came, in which case the other fields are still zero and mean
    // nothing.
    bool read = false;
    DWORD bytes = 0;
    DWORD message = 0;
    BYTE acLine = 0;
    BYTE flag = 0;
    BYTE percent = 0;
};

Notice ReadNotice(HANDLE queue) {
    BYTE buffer[44] = {};
    DWORD read = 0, flags = 0;
    Notice n;
    // The wait is at most 10 ms, so an empty queue gives an unread Notice instead of blocking the
    // test.
    if (!ReadMsgQueue(queue, buffer, sizeof buffer, &read, 10, &flags)) return n;
    n.read = true;
    n.bytes = read;
    auto* header = reinterpret_cast<POWER_BROADCAST*>(buffer);
    // SystemPowerState is the variable tail of POWER_BROADCAST, and for a power-info message the
    // battery structure starts there, so the second cast begins at that member and not at the
    // start of the buffer.
    auto* info = reinterpret_cast<POWER_BROADCAST_POWER_INFO*>(header->SystemPowerState);
    n.message = header->Message;
    n.acLine = info->bACLineStatus;
    n.flag = info->bBatteryFlag;
    n.percent = info->bBatteryLifePercent;
    return n;
}

HANDLE PowerQueue() {
    // The positional values ask for at most 16 messages of up to 80 bytes each, and TRUE opens the
    // read end. The 80 bytes leave room above the 44 that ReadNotice accepts.
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, 16, 80, TRUE};
    return CreateMsgQueue(nullptr, &options);
}

}  // namespace

TEST(DeviceGps, TheDriverGivesAFreshFixWhileTheModuleIsOn) {
    ManualClock manual;
    Handle event(CreateEvent(nullptr, FALSE, FALSE, nullptr));
    Handle gps(GPSOpenDevice(event, nullptr, nullptr, 0));
    ASSERT_TRUE(gps.valid());
    sim::SetGpsDriverFix(22.543096, 114.057865);
    // The zero time-out means the event must already be set when SetGpsDriverFix returns. The
    // event is auto-reset, so this wait also clears it.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "a new fix sets the caller's event";

    DWORD result = 1;
    GPS_POSITION p = Position(gps, 900000, &result);
    EXPECT_EQ(result, (DWORD)ERROR_SUCCESS);
    // A module that is off shows in the empty field mask, not in the return code, so callers have
    // to check both.
    EXPECT_EQ(p.dwValidFields, 0u) << "GPS1: is off";

    sim::SetModulePower(L"GPS1:", true);
    // No new fix is set here: the one given while the module was off becomes visible once it has
    // power.
    p = Position(gps, 900000, &result);
    EXPECT_EQ(p.dwValidFields & (GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE), GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE);
    EXPECT_DOUBLE_EQ(p.dblLatitude, 22.543096);
    EXPECT_DOUBLE_EQ(p.dblLongitude, 114.057865);
    EXPECT_EQ(p.FixQuality, GPS_FIX_QUALITY_GPS);

    // One millisecond beyond the 900000 limit is enough to empty the mask.
    Advance(900001);
    p = Position(gps, 900000, &result);
    EXPECT_EQ(p.dwValidFields, 0u) << "older than the maximum age";

    // A size that fits no known structure is refused before a position is given, in contrast to a
    // stale fix, which is no error.
    p.dwSize = 100;
    EXPECT_EQ(GPSGetPosition(gps, &p, 900000, 0), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GPSCloseDevice(gps.h), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(GPSCloseDevice(gps.h), (DWORD)ERROR_INVALID_HANDLE);
    // The handle was closed by hand above, so the wrapper must let go of it.
    gps.h = INVALID_HANDLE_VALUE;

    sim::SetDriverState(L"GPSID", sim::DriverState::Absent);
    // A failed open gives null here, not INVALID_HANDLE_VALUE.
    EXPECT_EQ(GPSOpenDevice(nullptr, nullptr, nullptr, 0), nullptr);
}

TEST(DeviceGps, AFeedCanComeFromAFile) {
    ManualClock manual;
    std::string path = oslayer::files::HostPath(L"\\track.nmea");
    const std::string rmc = "$GPRMC,092750.000,A,5321.6802,N,00630.3372,W,0.02,31.66,280511,,,A*43\r\n";
    std::ofstream(path) << rmc;
    EXPECT_FALSE(sim::GpsFeedFile(path + ".missing", CBR_9600));
    ASSERT_TRUE(sim::GpsFeedFile(path, CBR_9600));
    sim::SetModulePower(L"GPS1:", true);
    // An interval of MAXDWORD with zero totals makes a read return at once with whatever has
    // arrived, so only the clock decides how much the test sees.
    Handle h(OpenPort(L"COM7:", CBR_9600, COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0}));
    Advance(100);
    // At 10 bits a byte, 9600 baud carries 960 bytes a second, so 96 in 100 ms. The sentence is 71
    // bytes long, so the expected text is one whole copy and the first 25 bytes of the next.
    EXPECT_EQ(Read(h, 200), (rmc + rmc).substr(0, 96)) << "9600 baud for 100 ms, the file again and again";
}

TEST(DevicePower, TheStatusReportsTheBatteryAndTheLine) {
    sim::SetBatteryPercent(15);
    sim::SetAcLine(AC_LINE_OFFLINE);
    SYSTEM_POWER_STATUS_EX2 s{};
    // The return value is the number of bytes filled in, not a plain success flag; zero means
    // failure, as the end of this test shows.
    ASSERT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, TRUE), sizeof s);
    EXPECT_EQ(s.ACLineStatus, AC_LINE_OFFLINE);
    EXPECT_EQ(s.BatteryLifePercent, 15);
    EXPECT_EQ(s.BatteryFlag, BATTERY_FLAG_LOW);
    SYSTEM_POWER_STATUS_EX ex{};
    ASSERT_TRUE(GetSystemPowerStatusEx(&ex, TRUE));
    EXPECT_EQ(ex.BatteryLifePercent, 15);

    struct Row {
        BYTE percent;
        BYTE acLine;
        BYTE flag;
    };
    for (Row row : {Row{100, AC_LINE_ONLINE, BATTERY_FLAG_HIGH}, Row{90, AC_LINE_ONLINE, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING},
                    Row{34, AC_LINE_OFFLINE, BATTERY_FLAG_HIGH}, Row{9, AC_LINE_OFFLINE, BATTERY_FLAG_CRITICAL},
                    Row{BATTERY_PERCENTAGE_UNKNOWN, AC_LINE_OFFLINE, BATTERY_FLAG_UNKNOWN}}) {
        sim::SetBatteryPercent(row.percent);
        sim::SetAcLine(row.acLine);
        EXPECT_EQ(sim::Power().batteryFlag, row.flag) << int(row.percent);
    }
    // A flag set directly replaces the derived one: the percentage is still unknown from the last
    // row, yet the flag reads 0.
    sim::SetBatteryFlag(0);
    EXPECT_EQ(sim::Power().batteryFlag, 0);

    // A shorter buffer gets the part that fits.
    BYTE head[3] = {};
    EXPECT_EQ(GetSystemPowerStatusEx2(reinterpret_cast<PSYSTEM_POWER_STATUS_EX2>(head), sizeof head, TRUE), 3u);
    sim::SetDriverState(L"POWER", sim::DriverState::Failing);
    EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, TRUE), 0u);
    EXPECT_FALSE(GetSystemPowerStatusEx(&ex, TRUE));
}

TEST(DevicePower, NotificationsQueueTheStateAtOnceAndAtEachChange) {
    sim::SetBatteryPercent(70);
    Handle queue(PowerQueue());
    // Registering queues the present state by itself, which is why the first read below succeeds
    // without any change.
    Handle notifications(RequestPowerNotifications(queue, POWER_NOTIFY_ALL));
    ASSERT_TRUE(notifications.valid());
    Notice n = ReadNotice(queue);
    ASSERT_TRUE(n.read);
    EXPECT_EQ(n.bytes, POWER_INFO_NOTICE_SIZE);
    EXPECT_LE(n.bytes, 44u);
    EXPECT_EQ(n.message, PBT_POWERINFOCHANGE);
    EXPECT_EQ(n.acLine, AC_LINE_OFFLINE);
    EXPECT_EQ(n.percent, 70);
    EXPECT_EQ(n.flag, BATTERY_FLAG_HIGH);
    EXPECT_FALSE(ReadNotice(queue).read) << "nothing more until a change";

    sim::SetAcLine(AC_LINE_ONLINE);
    n = ReadNotice(queue);
    EXPECT_EQ(n.acLine, AC_LINE_ONLINE);
    // 70 percent is below full, so going on line adds the charging bit to the high flag.
    EXPECT_EQ(n.flag, BATTERY_FLAG_HIGH | BATTERY_FLAG_CHARGING);
    // Setting the flag directly counts as a change too and queues its own notice.
    sim::SetBatteryFlag(BATTERY_FLAG_UNKNOWN);
    EXPECT_EQ(ReadNotice(queue).flag, BATTERY_FLAG_UNKNOWN);

    EXPECT_TRUE(StopPowerNotifications(notifications.h));
    notifications.h = INVALID_HANDLE_VALUE;
    // A change after the stop must leave nothing in the queue, which itself is still open.
    sim::SetBatteryPercent(20);
    EXPECT_FALSE(ReadNotice(queue).read);

    // Only a message queue can be registered.
    EXPECT_EQ(RequestPowerNotifications(reinterpret_cast<HANDLE>(uintptr_t{0x1234}), POWER_NOTIFY_ALL), nullptr);
    sim::SetDriverState(L"POWER", sim::DriverState::Absent);
    EXPECT_EQ(RequestPowerNotifications(queue, POWER_NOTIFY_ALL), nullptr);
}
