// The power-notification queue and the battery reading behind it, and the
// core library's power status call that CZrSIP resolves.
#include <gtest/gtest.h>

#include <optional>

#include <windows.h>

#include "CHardware.h"
#include "CZrElectrical.h"
#include "CZrSIP.h"
#include "HardwareTestSupport.h"

namespace {

namespace sim = oslayer::devicesim;
// Follows a battery reading from the simulated power state through a notice in the message queue
// to GetPowerPersent, which takes one notice off and turns it into a result and a percentage. The
// result is 1 on mains, 0 on battery or with the line unknown, and -1 when there is no answer; the
// output then keeps its old value, which kUnset, beyond any percentage, makes visible. The queue
// and notification handles are static members, so the fixture closes them after each test. The
// last test covers the power status function that CZrSIP resolves from the core library.
constexpr unsigned short kUnset = 999;

class PowerQueue : public ::testing::Test {
protected:
    void SetUp() override { oslayer::clock::SetScale(0.01); }
    void TearDown() override { CZrElectrical::ClosePowerMsgQueue(); }

    // A fresh queue (its first notice drained) and then exactly one notice
    // carrying the state as it stands.
    HANDLE QueueWithOneNotice() {
        // In a loop over cases the queue of the round before is still open and may hold notices of
        // the changes made since. Closing it throws them away.
        CZrElectrical::ClosePowerMsgQueue();
        HANDLE queue = CZrElectrical::SetPowerMsgQueue();
        EXPECT_NE(queue, nullptr);
        EXPECT_EQ(WaitForSingleObject(queue, 0), WAIT_TIMEOUT);
        // Setting the line to the value it already has changes no state but still sends a notice,
        // which carries the battery values set earlier.
        sim::SetAcLine(sim::Power().acLine);
        EXPECT_EQ(WaitForSingleObject(queue, 0), WAIT_OBJECT_0);
        return queue;
    }
};

struct NoticeCase {
    const char* name;
    BYTE acLine;
    BYTE percent;
    // nullopt where the case forces no flag of its own.
    std::optional<BYTE> flag;
    int result;
    unsigned short percentAfter;
};

TEST_F(PowerQueue, ANoticeGivesTheLineAndThePercentage) {
    if (!hwtest::RealDeviceBuilt()) GTEST_SKIP() << "ZRDevice.dll not built";
    const NoticeCase cases[] = {
        {"on mains", AC_LINE_ONLINE, 60, std::nullopt, 1, 60},
        {"on battery", AC_LINE_OFFLINE, 25, std::nullopt, 0, 25},
        {"line unknown", AC_LINE_UNKNOWN, 50, std::nullopt, 0, 50},
        {"battery flag unreadable", AC_LINE_ONLINE, 60, BATTERY_FLAG_UNKNOWN, -1, kUnset},
        {"battery flag zero", AC_LINE_OFFLINE, 60, BYTE{0}, -1, kUnset},
    };
    for (const NoticeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole state is set before the queue is opened, so that the single notice carries all
        // of it.
        sim::SetAcLine(c.acLine);
        sim::SetBatteryPercent(c.percent);
        sim::SetBatteryFlag(c.flag);
        HANDLE queue = QueueWithOneNotice();
        unsigned short percent = kUnset;
        // "on battery" gives 0 and 25. With an unreadable flag the result is -1 and percent stays
        // 999, although the line is online and the charge is 60.
        EXPECT_EQ(CZrElectrical::GetPowerPersent(&percent), c.result);
        EXPECT_EQ(percent, c.percentAfter);
        // Whatever it made of the notice, it is gone.
        EXPECT_EQ(WaitForSingleObject(queue, 0), WAIT_TIMEOUT);
    }
}

// Only a power-information notice carries the battery bytes; any other
// notice (a transition, a resume) is read and gives no answer.
TEST_F(PowerQueue, ANoticeOfAnotherKindIsNoAnswer) {
    if (!hwtest::RealDeviceBuilt()) GTEST_SKIP() << "ZRDevice.dll not built";
    sim::SetAcLine(AC_LINE_ONLINE);
    sim::SetBatteryPercent(60);
    HANDLE queue = CZrElectrical::SetPowerMsgQueue();
    ASSERT_NE(queue, nullptr);
    // The final FALSE asks for the writing end; the handle passed to OpenMsgQueue is the reading
    // end of the same queue.
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 0, 0, FALSE};
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), queue, &options);
    ASSERT_NE(writer, nullptr);
    for (DWORD kind : {DWORD(PBT_TRANSITION), DWORD(PBT_RESUME)}) {
        SCOPED_TRACE(kind);
        // Laid out like a power-information notice whose battery bytes say "mains, 60 %".
        alignas(POWER_BROADCAST) BYTE notice[POWER_INFO_NOTICE_SIZE] = {};
        auto* header = reinterpret_cast<POWER_BROADCAST*>(notice);
        header->Message = kind;
        // Length counts only the bytes from SystemPowerState on, not the fixed fields before it.
        header->Length = POWER_INFO_NOTICE_SIZE - offsetof(POWER_BROADCAST, SystemPowerState);
        auto* info = reinterpret_cast<POWER_BROADCAST_POWER_INFO*>(notice + offsetof(POWER_BROADCAST, SystemPowerState));
        info->bACLineStatus = AC_LINE_ONLINE;
        info->bBatteryFlag = BATTERY_FLAG_HIGH;
        info->bBatteryLifePercent = 60;
        ASSERT_TRUE(WriteMsgQueue(writer, notice, sizeof notice, 0, 0));
        unsigned short percent = kUnset;
        // Judged by the battery bytes alone this would be 1 and 60, so -1 shows that the message
        // kind decides.
        EXPECT_EQ(CZrElectrical::GetPowerPersent(&percent), -1);
        EXPECT_EQ(percent, kUnset);
        EXPECT_EQ(WaitForSingleObject(queue, 0), WAIT_TIMEOUT);
    }
    CloseMsgQueue(writer);
}

TEST_F(PowerQueue, AnEmptyQueueGivesFailureAfterTenMilliseconds) {
    // The queue starts empty because SetPowerMsgQueue has already drained its first notice.
    CZrElectrical::SetPowerMsgQueue();
    unsigned short percent = kUnset;
    uint64_t before = oslayer::clock::NowMs();
    EXPECT_EQ(CZrElectrical::GetPowerPersent(&percent), -1);
    EXPECT_GE(oslayer::clock::NowMs() - before, 10u);
    EXPECT_EQ(percent, kUnset);
}

TEST_F(PowerQueue, NoPercentageReadIsAFailureNotBatteryPower) {
    if (!hwtest::RealDeviceBuilt()) GTEST_SKIP() << "ZRDevice.dll not built";
    sim::SetAcLine(AC_LINE_OFFLINE);
    sim::SetBatteryPercent(40);
    // The notice is made while the driver still works, so only the later battery read can fail.
    // With a reading the result would be 0 and 40; -1 keeps "no reading" apart from "on battery".
    QueueWithOneNotice();
    // The notice came, but the device library cannot read the battery.
    sim::SetDriverState(L"POWER", sim::DriverState::Failing);
    unsigned short percent = kUnset;
    EXPECT_EQ(CZrElectrical::GetPowerPersent(&percent), -1);
    EXPECT_EQ(percent, kUnset);
}

TEST_F(PowerQueue, WithoutTheDeviceLibraryANoticeGivesFailure) {
    hwtest::HideImageDevice();
    sim::SetAcLine(AC_LINE_ONLINE);
    // Notices arrive without the device library too, as the checks inside this helper confirm; it
    // is the reading that needs it.
    QueueWithOneNotice();
    unsigned short percent = kUnset;
    EXPECT_EQ(CZrElectrical::GetPowerPersent(&percent), -1);
    EXPECT_EQ(percent, kUnset);
}

TEST_F(PowerQueue, CloseStopsTheNoticesAndForgetsBothHandles) {
    HANDLE queue = CZrElectrical::SetPowerMsgQueue();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(CZrElectrical::m_hReadMsgQ, queue);
    EXPECT_NE(CZrElectrical::hNotifications, nullptr);
    CZrElectrical::ClosePowerMsgQueue();
    EXPECT_EQ(CZrElectrical::m_hReadMsgQ, nullptr);
    EXPECT_EQ(CZrElectrical::hNotifications, nullptr);
    unsigned short percent = kUnset;
    // With no queue open, the call fails and leaves the output alone.
    EXPECT_EQ(CZrElectrical::GetPowerPersent(&percent), -1);
    CZrElectrical::ClosePowerMsgQueue();  // twice is harmless
}

TEST(CorePowerStatus, TheResolvedFunctionGoesWithTheCoreLibrary) {
    SYSTEM_POWER_STATUS_EX status{};
    // Before InitSip has looked the function up, the wrapper answers 0, the same value as a failed
    // call.
    EXPECT_EQ(CZrSIP::MyGetSystemPowerStatusEx(&status, TRUE), 0);  // not resolved yet

    sim::SetBatteryPercent(42);
    CZrSIP::InitSip();
    EXPECT_NE(CZrSIP::MyGetSystemPowerStatusEx(&status, TRUE), 0);
    EXPECT_EQ(status.BatteryLifePercent, 42);

    CZrSIP::UninitSip();
    EXPECT_EQ(CZrSIP::MyGetSystemPowerStatusEx(&status, TRUE), 0);
    // Loading the core library again does not bring back the old address.
    EXPECT_NE(CHardware::GetCoreDllHinstance(), nullptr);
    EXPECT_EQ(CZrSIP::MyGetSystemPowerStatusEx(&status, TRUE), 0);

    CZrSIP::InitSip();
    EXPECT_NE(CZrSIP::MyGetSystemPowerStatusEx(&status, TRUE), 0);
    // Releasing the core library must also drop the address resolved from it, or the next call
    // would go through a stale pointer. Here that happens without UninitSip.
    CHardware::EndHardware();
    EXPECT_EQ(CZrSIP::MyGetSystemPowerStatusEx(&status, TRUE), 0);
}

}  // namespace
