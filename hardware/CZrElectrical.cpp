/*
 * Keeps one message queue registered for power notifications and turns a waiting notice into a
 * mains or battery answer. SetPowerMsgQueue has to run first; until then GetPowerPersent gives -1.
 * The notice supplies the line state, while the percentage comes from ZRDevice. One mutex covers
 * both handles, and the functions ending in Locked expect it to be held.
 */
#include "CZrElectrical.h"

#include <cstddef>
#include <mutex>

#include "DeviceExports.h"

namespace ex = hardware::exports;

HANDLE CZrElectrical::m_hReadMsgQ = nullptr;
HANDLE CZrElectrical::hNotifications = nullptr;

CZrElectrical::CZrElectrical() {}
CZrElectrical::~CZrElectrical() {}
CZrElectrical& CZrElectrical::operator=(const CZrElectrical&) { return *this; }

namespace {

constexpr DWORD kQueueMessages = 16;
constexpr DWORD kQueueMessageBytes = 80;
constexpr DWORD kReadTimeoutMs = 10;
constexpr BYTE kFlagUnreadable = 255;

std::mutex& QueueLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

int ReadNoticeLocked(unsigned short* percent) {
    if (!CZrElectrical::m_hReadMsgQ) return -1;
    // Room for the largest message the queue takes, so that none can stick
    // at its head for want of a bigger buffer.
    alignas(POWER_BROADCAST) BYTE buffer[kQueueMessageBytes] = {};
    DWORD bytes = 0;
    DWORD flags = 0;
    if (!ReadMsgQueue(CZrElectrical::m_hReadMsgQ, buffer, sizeof buffer, &bytes, kReadTimeoutMs, &flags)) return -1;
    const auto* notice = reinterpret_cast<const POWER_BROADCAST*>(buffer);
    // The queue is registered for all kinds of notice, so others turn up here too; they are
    // consumed and answered with -1.
    if (bytes < POWER_INFO_NOTICE_SIZE || !(notice->Message & PBT_POWERINFOCHANGE)) return -1;
    const auto* info = reinterpret_cast<const POWER_BROADCAST_POWER_INFO*>(buffer + offsetof(POWER_BROADCAST, SystemPowerState));
    if (info->bBatteryFlag == 0 || info->bBatteryFlag == kFlagUnreadable) return -1;

    // Without a percentage from the device library the notice is no answer.
    unsigned short read = 0;
    // Starting at -1 makes a missing library or export count as unreadable; the row's own fallback
    // of 0 would pass for an answer.
    int status = -1;
    {
        hardware::LibraryHold hold(ex::GetPowerleavings.library);
        if (auto fn = hold.Find(ex::GetPowerleavings)) status = fn(&read);
    }
    if (status < 0) return -1;
    if (percent) *percent = read;
    return info->bACLineStatus == AC_LINE_ONLINE ? 1 : 0;
}

void CloseLocked() {
    // Notifications stop before the queue they are written to is closed. Both handles end up null,
    // so a second close does nothing.
    if (CZrElectrical::hNotifications) StopPowerNotifications(CZrElectrical::hNotifications);
    if (CZrElectrical::m_hReadMsgQ) CloseMsgQueue(CZrElectrical::m_hReadMsgQ);
    CZrElectrical::hNotifications = nullptr;
    CZrElectrical::m_hReadMsgQ = nullptr;
}

}  // namespace

// The class keeps ownership of the returned handle: the next call here or to ClosePowerMsgQueue
// closes it. Null means that the queue could not be created.
HANDLE CZrElectrical::SetPowerMsgQueue() {
    std::lock_guard<std::mutex> lock(QueueLock());
    // A second queue would leave the first registered and open for good.
    CloseLocked();
    MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), 0, kQueueMessages, kQueueMessageBytes, TRUE};
    m_hReadMsgQ = CreateMsgQueue(nullptr, &options);
    if (m_hReadMsgQ) hNotifications = RequestPowerNotifications(m_hReadMsgQ, POWER_NOTIFY_ALL);
    unsigned short discarded = 0;
    // Takes one notice that may already be waiting, for up to 10 ms, and ignores the result.
    ReadNoticeLocked(&discarded);
    return m_hReadMsgQ;
}

int CZrElectrical::GetPowerPersent(unsigned short* percent) {
    std::lock_guard<std::mutex> lock(QueueLock());
    return ReadNoticeLocked(percent);
}

void CZrElectrical::ClosePowerMsgQueue() {
    std::lock_guard<std::mutex> lock(QueueLock());
    CloseLocked();
}
