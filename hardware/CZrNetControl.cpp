/*
 * Passes each network request straight to the ZRDevice export of the same name. Call holds the
 * library loaded for the length of the call and supplies the fallback from DeviceExports.h when
 * the export cannot be reached. No state is kept here, so whatever one call sets up for a later
 * one lives in the device library.
 */
#include "CZrNetControl.h"

#include "DeviceExports.h"

namespace ex = hardware::exports;
using hardware::Call;

CZrNetControl::CZrNetControl() {}
CZrNetControl::~CZrNetControl() {}
CZrNetControl& CZrNetControl::operator=(const CZrNetControl&) { return *this; }

int CZrNetControl::GetWlanPowerStatus() { return Call(ex::GetWlanPowerStatus); }
int CZrNetControl::EnableWlan() { return Call(ex::EnableWlan); }
int CZrNetControl::DisableWlan() { return Call(ex::DisableWlan); }
int CZrNetControl::ConnectWlan() { return Call(ex::ConnectWlan); }
int CZrNetControl::GetWlanSignalStrength() { return Call(ex::GetWlanSignalStrength); }
int CZrNetControl::CheckNetworkStat() { return Call(ex::CheckNetworkStat); }
int CZrNetControl::GetGsmPowerStatus() { return Call(ex::GetGsmPowerStatus); }
int CZrNetControl::EnableGsmModule() { return Call(ex::EnableGsmModule); }
int CZrNetControl::DisableGsmModule() { return Call(ex::DisableGsmModule); }
int CZrNetControl::ConnectGprs(const wchar_t* entry) { return Call(ex::ConnectGprs, entry); }
int CZrNetControl::GetGprsStatus(const wchar_t* entry) { return Call(ex::GetGprsStatus, entry); }
// The row is void, so a caller cannot tell a missing library from a completed call.
void CZrNetControl::DisConnectGprs(const wchar_t* entry) { Call(ex::DisConnectGprs, entry); }
int CZrNetControl::GetGsmSignalStrength() { return Call(ex::GetGsmSignalStrength); }
int CZrNetControl::GetAvailableNetworkType() { return Call(ex::GetAvailableNetworkType); }
int CZrNetControl::SetNetworkType(int type) { return Call(ex::SetNetworkType, type); }
// A missing library gives 0 here, which is neither the success value 1 nor one of the codes -1 to
// -3.
int CZrNetControl::OpenNetwork() { return Call(ex::OpenNetwork); }
int CZrNetControl::CloseNetwork() { return Call(ex::CloseNetwork); }
int CZrNetControl::IsNetworkAlive() { return Call(ex::IsNetworkAlive); }
int CZrNetControl::GetSignStrength() { return Call(ex::GetSignStrength); }
int CZrNetControl::SetTargetIP(const wchar_t* address) { return Call(ex::SetTargetIP, address); }
