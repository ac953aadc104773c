// The contactless electronic-cash payment (command-line type 10) and the
// mobile phone's card record.
#pragma once

#include <windows.h>

DWORD WINAPI EcQuickPayThreadProc(LPVOID param);
int EcQuickPay();
int ReadMobileCard();
