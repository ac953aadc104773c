// The touch thread's power and signal monitor.
#include <atomic>

#include "BizLog.h"
#include "CThreadTouch.h"
#include "CZrCommon.h"
#include "CZrElectrical.h"
#include "CZrMcConfig.h"
#include "CZrNetControl.h"
#include "NetCheckAddress.h"
#include "PowerTables.h"
#include "ZrMessageDef.h"
#include "oslayer/com.h"

unsigned short CThreadTouch::m_LastPowerIndex = CThreadTouch::kNoBandYet;
unsigned short CThreadTouch::m_LastPowerPersent = 100;
CZrDateTime* CThreadTouch::m_LastTime = nullptr;

namespace {

constexpr int kNetTypeRow = 17;  // DEVICE_NETTYPE
constexpr int kWlan = 1;
constexpr int kGprs = 2;

// The fields are plain statics written by the touch thread, while GetPowerIndex may be called from
// another one; the atomic reference keeps such a read free of a data race.
unsigned short Load(unsigned short& value) { return std::atomic_ref<unsigned short>(value).load(); }
void Store(unsigned short& value, unsigned short v) { std::atomic_ref<unsigned short>(value).store(v); }

// Null when the reading has no band.
const BatteryBandRow* BandOf(bool mains, unsigned percent) {
    // The first matching row wins. On mains the percentage is ignored and the first mains row is
    // taken; on battery only the other rows count, with both ends of their range included.
    for (const BatteryBandRow& row : kBatteryBands) {
        if (row.mains) {
            if (mains) return &row;
            continue;
        }
        if (!mains && percent >= row.low && percent <= row.high) return &row;
    }
    return nullptr;
}

}  // namespace

unsigned short CThreadTouch::GetPowerIndex() { return Load(m_LastPowerIndex); }

void CThreadTouch::ThreadCheckPower(HWND frame) {
    unsigned short percent = 0;
    int mains = CZrElectrical::GetPowerPersent(&percent);
    // A negative result means no reading: the last percentage and band stay as they were and
    // nothing is posted.
    if (mains < 0) return;
    ApplyPowerReading(frame, mains, percent);
}

void CThreadTouch::CheckPowerAtStart(HWND frame) {
    // The queue's first notice is drained when the queue is made, so the
    // band at start comes from the device library's own reading.
    unsigned short percent = 0;
    int mains = CZrCommon::GetPowerleavings(&percent);
    if (mains < 0) return;
    ApplyPowerReading(frame, mains, percent);
}

void CThreadTouch::ApplyPowerReading(HWND frame, int mains, unsigned short percent) {
    // Stored even when the band is unchanged or missing, because PostPowerWarnings works from the
    // percentage and not from the band.
    Store(m_LastPowerPersent, percent);
    const BatteryBandRow* row = BandOf(mains == 1, percent);
    // Only a change of band is posted, so a percentage that moves within its band does not reach
    // the frame.
    if (!row || row->band == Load(m_LastPowerIndex)) return;
    // Band and percentage share one number: band 2 at 45 percent is sent as 2045. Dividing by 1000
    // gives the band and the remainder the percentage, which must stay below 1000.
    PostMessage(frame, WM_STATUS_NOTIFY, STATUS_BATTERY, static_cast<LPARAM>(row->band) * 1000 + percent);
    Store(m_LastPowerIndex, row->band);
}

int CThreadTouch::ThreadCheckNetStatus(HWND frame) {
    // Posted on each call, without comparing it to the last strength.
    PostMessage(frame, WM_STATUS_NOTIFY, STATUS_SIGNAL, CZrNetControl::GetSignStrength());
    return 1;
}

void CThreadTouch::PostPowerWarnings(HWND frame, unsigned count) {
    unsigned percent = Load(m_LastPowerPersent);
    for (const PowerWarningRow& row : kPowerWarnings) {
        // A row with an interval of 60 is due at counts 60, 120 and so on up to 6000, and only
        // while the percentage lies in its range, ends included. An interval must not be 0, as it
        // is a divisor.
        if (count % row.every != 0 || percent < row.low || percent > row.high) continue;
        PostMessage(frame, WM_MODULE_NOTIFY, FRAME_LOW_BATTERY, 0);
        PostTip(frame, row.text);
    }
}

void CThreadTouch::PostTip(HWND frame, const wchar_t* text) {
    // PostMessage returns before the text is read, so the tip needs a heap copy that outlives this
    // call.
    BSTR tip = SysAllocString(text);
    if (!tip) return;
    // The receiver frees the text; one that never reaches it is freed here.
    if (!PostMessage(frame, WM_MODULE_NOTIFY, MAKEWPARAM(kTipSound, TIP_TAG), reinterpret_cast<LPARAM>(tip)))
        SysFreeString(tip);
}

void CThreadTouch::InitNetConfig(HWND frame) {
    std::wstring probe = NetCheckAddress();
    int result = CZrNetControl::SetTargetIP(probe.c_str());
    biz::LogDebug(L"CThreadTouch", L"SetTargetIP(%s) %d!", probe.c_str(), result);
    int configured = CZrMcConfig::GetIntValue(kNetTypeRow);
    // Any setting other than 1 or 2 falls back to GPRS: a stored 0 selects type 2, and the failure
    // tip below then names GPRS as well.
    int type = configured == kWlan || configured == kGprs ? configured : kGprs;
    int opened = CZrNetControl::SetNetworkType(type);
    biz::LogDebug(L"CZrNetControl", L"SetNetworkType(%d) %d!", type, opened);
    // With the network already alive, the result of SetNetworkType decides about the tip;
    // otherwise that of OpenNetwork replaces it.
    if (!CZrNetControl::IsNetworkAlive()) {
        opened = CZrNetControl::OpenNetwork();
        biz::LogDebug(L"CZrNetControl", L"OpenNetwork %d!", opened);
    }
    // OpenNetwork fails with negative codes, SetNetworkType with 0.
    if (opened != 1)
        PostTip(frame, configured == kWlan ? L"打开WIFI失败！尝试手动设置！" : L"打开GPRS失败！尝试手动设置！");
}
