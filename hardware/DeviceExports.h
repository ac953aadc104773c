// The exports Hardware binds by name, each with its true type and the
// wrapper's fallback, in the order of the wrapper table. ZRDevice's types are
// declared here and never taken from its code: binding by name is the point.
#pragma once

#include <windows.h>

#include "DeviceBinding.h"

namespace hardware::exports {

// First field of each row. LibraryHold::Find compares it with the library it holds and gives null
// when they differ.
constexpr BoundLibrary kDevice = BoundLibrary::Device;
constexpr BoundLibrary kCore = BoundLibrary::Core;

// ---- ZRDevice: Bluetooth --------------------------------------------------------
inline constexpr Export<int()> BthPowerOn{kDevice, "BthPowerOn", 0};
inline constexpr Export<int()> BthPowerOff{kDevice, "BthPowerOff", 0};
// The last field is what Call returns when the library or the export is missing.
inline constexpr Export<int()> GetBthCom{kDevice, "GetBthCom", -1};
// When Call falls back to -1 the list is left unwritten.
inline constexpr Export<int(wchar_t*)> BTSearch{kDevice, "BTSearch", -1};
// The fallback must not be 0, which means paired; -1 reads as an error and stays apart from -2,
// radio off.
inline constexpr Export<int(const wchar_t*, const wchar_t*)> BTConnect{kDevice, "BTConnect", -1};
inline constexpr Export<int()> BTDisconnect{kDevice, "BTDisconnect", -1};

// ---- ZRDevice: settings, input methods, battery ------------------------------------
inline constexpr Export<int(int)> InputMethods{kDevice, "InputMethods", 0};
inline constexpr Export<int(int)> SwitchInputMethods{kDevice, "SwitchInputMethods", 0};
inline constexpr Export<int()> HideInputMethods{kDevice, "HideInputMethods", 0};
// ReadNoticeLocked in CZrElectrical.cpp looks this row up itself, because the fallback 0 equals
// the answer for battery power.
inline constexpr Export<int(unsigned short*)> GetPowerleavings{kDevice, "GetPowerleavings", 0};
inline constexpr Export<int(int)> SetSystemVolume{kDevice, "SetSystemVolume", 0};
inline constexpr Export<int(int)> SetSystemBacklight{kDevice, "SetSystemBacklight", 0};

// ---- ZRDevice: GPS ------------------------------------------------------------------
inline constexpr Export<int(wchar_t*)> OpenGPS{kDevice, "OpenGPS", 0};
inline constexpr Export<int()> CloseGPS{kDevice, "CloseGPS", 0};
// All three buffers are outputs and stay unwritten on the fallback, so the coordinates count only
// with a result of 1.
inline constexpr Export<int(wchar_t*, wchar_t*, wchar_t*)> GetGpsCoord{kDevice, "GetGpsCoord", 0};
inline constexpr Export<int()> IsGpsAlive{kDevice, "IsGpsAlive", 0};

// ---- ZRDevice: network ----------------------------------------------------------------
inline constexpr Export<int()> GetWlanPowerStatus{kDevice, "GetWlanPowerStatus", 0};
inline constexpr Export<int()> EnableWlan{kDevice, "EnableWlan", 0};
inline constexpr Export<int()> DisableWlan{kDevice, "DisableWlan", 0};
inline constexpr Export<int()> ConnectWlan{kDevice, "ConnectWlan", 0};
// The fallback is a reading in dBm that stands for no signal, so callers can treat it like any
// other level.
inline constexpr Export<int()> GetWlanSignalStrength{kDevice, "GetWlanSignalStrength", -90};
inline constexpr Export<int()> CheckNetworkStat{kDevice, "CheckNetworkStat", 0};
inline constexpr Export<int()> GetGsmPowerStatus{kDevice, "GetGsmPowerStatus", 0};
inline constexpr Export<int()> EnableGsmModule{kDevice, "EnableGsmModule", 0};
inline constexpr Export<int()> DisableGsmModule{kDevice, "DisableGsmModule", 0};
inline constexpr Export<int(const wchar_t*)> ConnectGprs{kDevice, "ConnectGprs", 0};
inline constexpr Export<int(const wchar_t*)> GetGprsStatus{kDevice, "GetGprsStatus", 0};
// A void row has no fallback field, hence only two values.
inline constexpr Export<void(const wchar_t*)> DisConnectGprs{kDevice, "DisConnectGprs"};
inline constexpr Export<int()> GetGsmSignalStrength{kDevice, "GetGsmSignalStrength", -1};
// The valid answers are 1 to 3, so -1 cannot be mistaken for a network type.
inline constexpr Export<int()> GetAvailableNetworkType{kDevice, "GetAvailableNetworkType", -1};
inline constexpr Export<int(int)> SetNetworkType{kDevice, "SetNetworkType", 0};
inline constexpr Export<int()> OpenNetwork{kDevice, "OpenNetwork", 0};
inline constexpr Export<int()> CloseNetwork{kDevice, "CloseNetwork", 0};
inline constexpr Export<int()> IsNetworkAlive{kDevice, "IsNetworkAlive", 0};
// The fallback lies outside the bars 0 to 5 and the value 99, so a missing library differs from
// zero bars.
inline constexpr Export<int()> GetSignStrength{kDevice, "GetSignStrength", -1};
inline constexpr Export<int(const wchar_t*)> SetTargetIP{kDevice, "SetTargetIP", 0};

// ---- ZRDevice: identity and keyboard ------------------------------------------------------
inline constexpr Export<int(wchar_t*)> GetDeviceID{kDevice, "GetDeviceID", 0};
inline constexpr Export<int(wchar_t*)> GetDeviceType{kDevice, "GetDeviceType", 0};
// The fallback 0 makes isCapVKey answer 0 for every key, as it asks for a result of 1.
inline constexpr Export<int(int*)> GetCapVKey{kDevice, "GetCapVKey", 0};
// Here 0 already means an unreadable status, so -1 is left to mark the missing library.
inline constexpr Export<int()> GetCapStatus{kDevice, "GetCapStatus", -1};
inline constexpr Export<int(int)> SetCapStatus{kDevice, "SetCapStatus", 0};
// Not in the ZRDevice that ships; other device libraries may have it.
inline constexpr Export<void(wchar_t*)> GetSimIMSI{kDevice, "GetSimIMSI"};

// ---- ZRDevice: scanner ------------------------------------------------------------------------
inline constexpr Export<int()> StartEngine{kDevice, "StartEngine", 0};
inline constexpr Export<int()> StartScan{kDevice, "StartScan", 0};
inline constexpr Export<int(wchar_t*)> GetBarcode{kDevice, "GetBarcode", 0};
inline constexpr Export<int()> StopScan{kDevice, "StopScan", 0};
inline constexpr Export<void()> StopEngine{kDevice, "StopEngine"};
// The parameter must stay unsigned long to match the wrapper's pointer, which Call passes on
// without conversion.
inline constexpr Export<int(unsigned long*)> GetScannerVKey{kDevice, "GetScannerVKey", -1};

// ---- ZRDevice: screen lock -----------------------------------------------------------------------
inline constexpr Export<int(int)> StartScreenLock{kDevice, "StartScreenLock", 0};
inline constexpr Export<int()> StopScreenLock{kDevice, "StopScreenLock", 0};

// ---- ZRDevice: optional start and end of other device libraries ----------------------------------
inline constexpr Export<void()> InitZRDevice{kDevice, "InitZRDevice"};
// Has to run before FreeLibrary, while the library's code is still mapped.
inline constexpr Export<void()> EndZRDevice{kDevice, "EndZRDevice"};

// ---- Core library: power status and the input panel -----------------------------------------------
inline constexpr Export<decltype(::GetSystemPowerStatusEx)> GetSystemPowerStatusEx{kCore, "GetSystemPowerStatusEx", FALSE};
// The callback's result steers the enumeration; KeepMatchingClsid returns 1 to be given the next
// input method.
inline constexpr Export<decltype(::SipEnumIM)> SipEnumIM{kCore, "SipEnumIM", 0};
inline constexpr Export<decltype(::SipShowIM)> SipShowIM{kCore, "SipShowIM", FALSE};
// ToggleLocked needs this export together with SipEnumIM and SipShowIM; if one is missing it
// returns 0 before touching the panel or the flags.
inline constexpr Export<decltype(::SipSetCurrentIM)> SipSetCurrentIM{kCore, "SipSetCurrentIM", FALSE};
// The caller sets cbSize in SIPINFO before the call, as the platform requires.
inline constexpr Export<decltype(::SipGetInfo)> SipGetInfo{kCore, "SipGetInfo", FALSE};
inline constexpr Export<decltype(::SipSetDefaultRect)> SipSetDefaultRect{kCore, "SipSetDefaultRect", FALSE};

}  // namespace hardware::exports
