// The settings menus of command-line types 5 (general) and 2 (advanced) and
// their screens; every change goes to the configuration file at once.
#pragma once

void GeneralMenu();
void AdvancedMenu();
void PrintMenu();
void SettingsQueryMenu();
void KeyMenu();

void MerchantInfoScreen();
void CommSettingsScreen();
void HostAddressScreen();
void PrintDetailSwitch();
void BatchNoScreen();
void TraceNoScreen();
void ResendScreen();
void MaxTransScreen();
void CopiesAndTimeoutScreen();
void OfflineCountScreen();

// The dotted address of four three-digit groups typed into the mask at
// (x, 8 * line): 0 with `out` (16 bytes) filled, -1 when cancelled.
int EnterIpAddress(int x, int line, char* out);
// Drops up to two leading zeros of each group ("010" -> "10", "000" -> "0").
void NormalizeIp(char* out, const char* text);
