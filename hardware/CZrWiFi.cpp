/*
 * Forwards to CZrNetControl, so results and fallbacks are the same as there; the signal strength,
 * for example, is -90 when the device library is missing.
 */
#include "CZrWiFi.h"

#include "CZrNetControl.h"

CZrWiFi::CZrWiFi() {}
CZrWiFi::~CZrWiFi() {}
CZrWiFi& CZrWiFi::operator=(const CZrWiFi&) { return *this; }

int CZrWiFi::ZrGetWlanPowerStatus() { return CZrNetControl::GetWlanPowerStatus(); }
int CZrWiFi::ZrEnableWlan() { return CZrNetControl::EnableWlan(); }
int CZrWiFi::ZrDisableWlan() { return CZrNetControl::DisableWlan(); }
int CZrWiFi::ZrConnectWlan() { return CZrNetControl::ConnectWlan(); }
int CZrWiFi::ZrGetWlanSignalStrength() { return CZrNetControl::GetWlanSignalStrength(); }
int CZrWiFi::ZrCheckNetworkStat() { return CZrNetControl::CheckNetworkStat(); }
