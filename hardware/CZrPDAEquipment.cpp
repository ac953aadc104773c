/*
 * Reads the terminal's identity and keyboard mode through ZRDevice, and posts mode changes to the
 * window in CHardware::m_hPostWnd.
 */
#include "CZrPDAEquipment.h"

#include "CHardware.h"
#include "DeviceExports.h"
#include "ZrMessageDef.h"

namespace ex = hardware::exports;
using hardware::Call;

CZrPDAEquipment::CZrPDAEquipment() {}
CZrPDAEquipment::~CZrPDAEquipment() {}
CZrPDAEquipment& CZrPDAEquipment::operator=(const CZrPDAEquipment&) { return *this; }

void CZrPDAEquipment::GetDeviceID(wchar_t* out) { Call(ex::GetDeviceID, out); }
void CZrPDAEquipment::GetDeviceType(wchar_t* out) { Call(ex::GetDeviceType, out); }
int CZrPDAEquipment::GetCapVKey(int& key) { return Call(ex::GetCapVKey, &key); }
int CZrPDAEquipment::GetCapStatus() { return Call(ex::GetCapStatus); }
int CZrPDAEquipment::SetCapStatus(int status) { return Call(ex::SetCapStatus, status); }

// Does the lookup itself instead of using Call: the export returns nothing, so only the separate
// checks can tell -2, -1 and 1 apart.
int CZrPDAEquipment::GetSimIMSI(wchar_t* out) {
    hardware::LibraryHold hold(ex::GetSimIMSI.library);
    if (!hold.Loaded()) return -2;
    auto fn = hold.Find(ex::GetSimIMSI);
    if (!fn) return -1;
    fn(out);
    return 1;
}

int CZrPDAEquipment::isCapVKey(int key) {
    int reported = 0;
    // The key is compared only after a result of exactly 1, so the initial 0 cannot match key 0
    // when the read fails.
    return GetCapVKey(reported) == 1 && reported == key ? 1 : 0;
}

int CZrPDAEquipment::ShowCapStatus(int status) {
    PostMessage(CHardware::m_hPostWnd, WM_STATUS_NOTIFY, STATUS_CAPS, status);
    return 1;
}
