// Power status and power notifications: the battery and AC line the tests
// set, and a notice in every registered queue at each change.
#include <cstring>
#include <mutex>

#include "devices/sim.h"
#include "kernel/handle_table.h"
#include "oslayer/devices.h"
#include "oslayer/kernel.h"

namespace oslayer::devices {
namespace {

// Keeps one simulated power supply and reports it both on request and through message queues. A
// setter changes the state under the mutex, then Broadcast collects the live registrations and one
// notice under the same mutex and writes to the queues after releasing it. The handle table keeps
// a registration alive while the supply holds only a weak reference, so removing the handle lets
// the destructor close the write end of the queue.
class Registration : public KernelObject {
public:
    explicit Registration(HANDLE writer, DWORD flags) : writer_(writer), flags_(flags) {}
    ~Registration() override { CloseMsgQueue(writer_); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    const char* Kind() const override { return "PowerNotification"; }
    HANDLE Writer() const { return writer_; }
    DWORD Flags() const { return flags_; }

private:
    HANDLE writer_;
    DWORD flags_;
};

struct PowerSupply {
    std::mutex mutex;
    BYTE acLine = AC_LINE_OFFLINE;
    BYTE percent = 80;
    // When set, this replaces the flag that is otherwise derived from percentage and AC line.
    std::optional<BYTE> flag;
    std::vector<std::weak_ptr<Registration>> registrations;
};

PowerSupply& P() {
    static auto* power = new PowerSupply;
    return *power;
}

// The caller must hold the mutex. Without an override, 80 percent gives HIGH, 33 gives LOW and 9
// gives CRITICAL; on AC power, anything below 100 also gets the CHARGING bit.
BYTE FlagLocked(const PowerSupply& p) {
    if (p.flag) return *p.flag;
    // This test must precede the thresholds, since the unknown marker is 255 and would pass as
    // HIGH.
    if (p.percent == BATTERY_PERCENTAGE_UNKNOWN) return BATTERY_FLAG_UNKNOWN;
    BYTE flag = p.percent >= 34 ? BATTERY_FLAG_HIGH : p.percent >= 10 ? BATTERY_FLAG_LOW : BATTERY_FLAG_CRITICAL;
    if (p.acLine == AC_LINE_ONLINE && p.percent < 100) flag |= BATTERY_FLAG_CHARGING;
    return flag;
}

// The caller must hold the mutex, so that line status, flag and percentage come from the same
// moment.
std::vector<BYTE> NoticeLocked(const PowerSupply& p) {
    std::vector<BYTE> bytes(POWER_INFO_NOTICE_SIZE, 0);
    POWER_BROADCAST header{};
    header.Message = PBT_POWERINFOCHANGE;
    // Length covers only the power info that follows, not the header.
    header.Length = sizeof(POWER_BROADCAST_POWER_INFO);
    // The copy stops where the payload begins; the power info is then written at that same offset.
    memcpy(bytes.data(), &header, offsetof(POWER_BROADCAST, SystemPowerState));
    POWER_BROADCAST_POWER_INFO info{};
    info.dwNumLevels = 5;
    info.dwBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    info.dwBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    info.dwBackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    info.dwBackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    info.bACLineStatus = p.acLine;
    info.bBatteryFlag = FlagLocked(p);
    info.bBatteryLifePercent = p.percent;
    info.bBackupBatteryFlag = BATTERY_FLAG_HIGH;
    info.bBackupBatteryLifePercent = 100;
    memcpy(bytes.data() + offsetof(POWER_BROADCAST, SystemPowerState), &info, sizeof info);
    return bytes;
}

// Registrations that did not ask for this kind of change are skipped. The zero timeout means a
// full queue loses the notice and does not stall the sender.
void Send(const std::shared_ptr<Registration>& r, std::vector<BYTE> notice) {
    if (r->Flags() & PBT_POWERINFOCHANGE)
        WriteMsgQueue(r->Writer(), notice.data(), static_cast<DWORD>(notice.size()), 0, 0);
}

void Broadcast() {
    // Declared outside the locked scope, so if these turn out to be the last references, the
    // destructors close their queues after the mutex is free.
    std::vector<std::shared_ptr<Registration>> targets;
    std::vector<BYTE> notice;
    {
        PowerSupply& p = P();
        std::lock_guard<std::mutex> lock(p.mutex);
        // Stopped registrations are swept out here, at the next change, not when they are stopped.
        std::erase_if(p.registrations, [](const std::weak_ptr<Registration>& r) { return r.expired(); });
        for (auto& weak : p.registrations)
            if (auto r = weak.lock()) targets.push_back(r);
        notice = NoticeLocked(p);
    }
    for (auto& r : targets) Send(r, notice);
}

// Serves both status structures, which share these field names. It takes the mutex itself, so
// callers must not hold it.
template <class Status>
void FillStatus(Status& s) {
    PowerSupply& p = P();
    std::lock_guard<std::mutex> lock(p.mutex);
    s.ACLineStatus = p.acLine;
    s.BatteryFlag = FlagLocked(p);
    s.BatteryLifePercent = p.percent;
    s.BatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFlag = BATTERY_FLAG_HIGH;
    s.BackupBatteryLifePercent = 100;
    s.BackupBatteryLifeTime = BATTERY_LIFE_UNKNOWN;
    s.BackupBatteryFullLifeTime = BATTERY_LIFE_UNKNOWN;
}

}  // namespace
}  // namespace oslayer::devices

using namespace oslayer::devices;

HANDLE RequestPowerNotifications(HANDLE msgQueue, DWORD flags) {
    if (!ServiceReady(L"POWER", ERROR_SERVICE_NOT_ACTIVE)) return nullptr;
    // The final FALSE asks for the write end; the caller keeps reading from its own handle.
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, 0, POWER_INFO_NOTICE_SIZE, FALSE};
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), msgQueue, &options);
    if (!writer) return nullptr;
    auto registration = std::make_shared<Registration>(writer, flags);
    std::vector<BYTE> notice;
    {
        PowerSupply& p = P();
        std::lock_guard<std::mutex> lock(p.mutex);
        // Joining the list and taking the first notice under one lock leaves no gap: a later
        // change finds this registration in Broadcast.
        p.registrations.push_back(registration);
        notice = NoticeLocked(p);
    }
    Send(registration, notice);  // the current state at once
    return oslayer::kernel::Insert(registration);
}

BOOL StopPowerNotifications(HANDLE notifications) {
    // Removing the handle drops the table's reference. A broadcast already under way may hold the
    // registration a little longer, and the queue closes when it lets go.
    if (!oslayer::kernel::LookupAs<Registration>(notifications) || !oslayer::kernel::Remove(notifications)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetSystemPowerStatusEx(PSYSTEM_POWER_STATUS_EX status, BOOL update) {
    (void)update;
    if (!ServiceReady(L"POWER", ERROR_SERVICE_NOT_ACTIVE)) return FALSE;
    if (!status) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *status = SYSTEM_POWER_STATUS_EX{};
    FillStatus(*status);
    return TRUE;
}

DWORD GetSystemPowerStatusEx2(PSYSTEM_POWER_STATUS_EX2 status, DWORD length, BOOL update) {
    (void)update;
    if (!ServiceReady(L"POWER", ERROR_SERVICE_NOT_ACTIVE)) return 0;
    if (!status || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    SYSTEM_POWER_STATUS_EX2 s{};
    FillStatus(s);
    // The voltage rises with the charge: 80 percent gives 3600 + 480 = 4080.
    s.BatteryVoltage = 3600 + s.BatteryLifePercent * 6u;
    s.BatteryTemperature = 250;
    s.BatteryChemistry = 0x04;  // lithium-ion
    // A shorter, older structure gets just its leading bytes, and the return value tells how many
    // were written.
    DWORD copied = length < sizeof s ? length : static_cast<DWORD>(sizeof s);
    memcpy(status, &s, copied);
    return copied;
}

namespace oslayer::devicesim {

void SetBatteryPercent(BYTE percent) {
    Boot();
    {
        PowerSupply& p = P();
        std::lock_guard<std::mutex> lock(p.mutex);
        // 100 is still a percentage; from 101 upwards the value becomes unknown.
        p.percent = percent > 100 ? BATTERY_PERCENTAGE_UNKNOWN : percent;
    }
    // Called after the inner scope because Broadcast locks the same mutex. Setting an unchanged
    // value sends a notice as well.
    Broadcast();
}

void SetAcLine(BYTE status) {
    Boot();
    {
        PowerSupply& p = P();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.acLine = status;
    }
    Broadcast();
}

void SetBatteryFlag(std::optional<BYTE> flag) {
    Boot();
    {
        PowerSupply& p = P();
        std::lock_guard<std::mutex> lock(p.mutex);
        p.flag = flag;
    }
    Broadcast();
}

// One lock covers all three values, so they belong together.
PowerState Power() {
    PowerSupply& p = P();
    std::lock_guard<std::mutex> lock(p.mutex);
    return PowerState{p.acLine, FlagLocked(p), p.percent};
}

}  // namespace oslayer::devicesim
