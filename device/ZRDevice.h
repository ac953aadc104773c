// ZRDevice: the terminal's device library. A flat C interface; Hardware
// binds every export by name at run time, so each name here is an interface.
// Only functions marked ZRDEVICE_API are visible outside the library.
#pragma once

#include "oslayer/types.h"

#define ZRDEVICE_API extern "C" __attribute__((visibility("default")))

// ---- Scanner engine ---------------------------------------------------------
ZRDEVICE_API int StartEngine();
ZRDEVICE_API void StopEngine();
ZRDEVICE_API int StartScan();
ZRDEVICE_API int StopScan();
// `out` must hold 128 wide characters.
ZRDEVICE_API int GetBarcode(wchar_t* out);
ZRDEVICE_API int GetScannerVKey(unsigned long* key);

// ---- GSM and WLAN module power ------------------------------------------------
ZRDEVICE_API int EnableGsmModule();
ZRDEVICE_API int DisableGsmModule();
ZRDEVICE_API int GetGsmPowerStatus();
ZRDEVICE_API int EnableWlan();
ZRDEVICE_API int DisableWlan();
ZRDEVICE_API int GetWlanPowerStatus();

// ---- Network control ------------------------------------------------------------
ZRDEVICE_API int ConnectWlan();
ZRDEVICE_API int GetWlanSignalStrength();
ZRDEVICE_API int GetGsmSignalStrength();
ZRDEVICE_API int CheckNetworkStat();
ZRDEVICE_API int GetGprsStatus(const wchar_t* entry);
ZRDEVICE_API int ConnectGprs(const wchar_t* entry);
ZRDEVICE_API void DisConnectGprs(const wchar_t* entry);
ZRDEVICE_API int GetAvailableNetworkType();
ZRDEVICE_API int SetNetworkType(int type);
ZRDEVICE_API int OpenNetwork();
ZRDEVICE_API int CloseNetwork();
ZRDEVICE_API int SetTargetIP(const wchar_t* address);
ZRDEVICE_API int IsNetworkAlive();
ZRDEVICE_API int GetSignStrength();

// ---- Bluetooth ---------------------------------------------------------------------
ZRDEVICE_API int BthPowerOn();
ZRDEVICE_API int BthPowerOff();
ZRDEVICE_API int GetBthCom();
// Returns `out` holding the port name, or null when `room` is below 6.
ZRDEVICE_API wchar_t* GetBthComName(wchar_t* out, unsigned room);
// `out` holds 1024 wide characters.
ZRDEVICE_API int BTSearch(wchar_t* out);
ZRDEVICE_API int BTConnect(const wchar_t* address, const wchar_t* pin);
ZRDEVICE_API int BTDisconnect();

// ---- GPS ------------------------------------------------------------------------------
ZRDEVICE_API int OpenGPS(wchar_t* error);
ZRDEVICE_API int CloseGPS();
ZRDEVICE_API int GetGpsCoord(wchar_t* longitude, wchar_t* latitude, wchar_t* error);
ZRDEVICE_API int IsGpsAlive();

// ---- Screen lock ------------------------------------------------------------------------
ZRDEVICE_API int StartScreenLock(int seconds);
ZRDEVICE_API int StopScreenLock();
ZRDEVICE_API void ScreenLockTimerReset();
ZRDEVICE_API int IsScreenLocked();
ZRDEVICE_API int SetScreenLockEvent(HANDLE event);
ZRDEVICE_API int SetScreenLockHotkey(int virtualKey, const wchar_t* keyText);

// ---- Device settings and identity ------------------------------------------------------
ZRDEVICE_API int SetSystemVolume(int level);
ZRDEVICE_API int SetSystemBacklight(int level);
ZRDEVICE_API int GetCapVKey(int* key);
ZRDEVICE_API int GetCapStatus();
ZRDEVICE_API int SetCapStatus(int status);
ZRDEVICE_API int GetPowerleavings(unsigned short* percent);
// `out` holds 32 wide characters.
ZRDEVICE_API int GetDeviceID(wchar_t* out);
// `out` holds 8 wide characters.
ZRDEVICE_API int GetDeviceType(wchar_t* out);
ZRDEVICE_API int InputMethods(int which);
ZRDEVICE_API int SwitchInputMethods(int which);
ZRDEVICE_API int HideInputMethods();
