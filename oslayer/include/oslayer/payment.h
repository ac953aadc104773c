// The payment terminal's maker libraries, as the card-payment program calls
// them: TermBase (working-folder files, count-down timers, beep, delay, device
// clock, PIN-entry callback), Device (keyboard mode, device id) and the parts
// of CardReaders the shell needs. Plain functions returning int, as the
// maker's libraries do.
#pragma once

#include <cstdint>
#include <string>

#include "oslayer/types.h"

// ---- TermBase -------------------------------------------------------------------------------

// Error codes of the file calls (what the file-error screen shows).
#define TB_ERR_EXISTS (-8001)
#define TB_ERR_NOFILE (-8002)
#define TB_ERR_NOSPACE (-8003)
#define TB_ERR_TOOMANY (-8004)
#define TB_ERR_HANDLE (-8005)
#define TB_ERR_MODE (-8006)
#define TB_ERR_NOFS (-8007)
#define TB_ERR_NOTOPEN (-8008)
#define TB_ERR_BEFORE (-8010)
#define TB_ERR_BEYOND (-8011)
#define TB_ERR_ACCESS (-8012)

// Opens the working folder (a terminal path such as ".\ResidentFlash\PXAppFile\"),
// creating it; every file name below is relative to it.
int App_Init(HWND owner, const char* folder);
// Mode 1: existing file, read and write; 2: create; 3: write, creating a
// missing file and keeping existing content. A handle (0 or more) or an
// error code. Writes land in the file whole at File_Close, through a
// temporary file renamed over it, so a stopped run never leaves a torn record.
int File_Open(const char* name, int mode);
// Origin 1 start, 2 end, 0 current position.
int File_Seek(int handle, long offset, int origin);
int File_Read(int handle, void* buffer, int count);
int File_Write(int handle, const void* buffer, int count);
int File_Close(int handle);
int File_Exist(const char* name);
int File_Remove(const char* name);
// Reads one parameter of the environment file "EnvFile" of the working folder
// (lines "name=value", ANSI code page). 0 and the value (at most 255 bytes,
// terminated; `value` holds 256) when found, else nonzero. The lengths are
// the caller's to check.
int File_GetEnv(const char* name, char* value, int minLength, int maxLength);
// Local date and time as BCD YY MM DD hh mm ss; a year byte above 0x80 is 19YY.
int GetTime(unsigned char* bcd6);
int SetTime(const unsigned char* bcd6);
// Count-down timers on the virtual clock: a tick is 10 ms.
int Set_Timer(int timer, unsigned short ticks);
unsigned short Check_Timer(int timer);
int Beep();
int DelayMs(unsigned int milliseconds);

// The PIN pad's display routine: collects the PIN digits (no terminator).
typedef int (*PinEntryCallbackFn)(int minLength, int maxLength, unsigned char* out, int timeoutSeconds);
struct PciCallbackTable {
    PinEntryCallbackFn pinEntry;
};
int Pci_SetCallBack(const PciCallbackTable* table);

// ---- Device ---------------------------------------------------------------------------------

// The terminal's identity text; 0 on success. `bytes` is the buffer size.
int GetDeviceID(wchar_t* buffer, int bytes);
int GetKeyboardMode();
int SetKeyboardMode(int mode);

// ---- CardReaders (the shell's share) -------------------------------------------------------------

int Prn_Close();
int Icc_Init();
int Picc_Init();

namespace oslayer::payment {
// Beeps since the process started (or the last reset).
int BeepCount();
void ResetBeepCount();
// The routine registered with Pci_SetCallBack (null when none).
PinEntryCallbackFn PinEntryCallback();
// Host path of the working folder given to App_Init (empty before).
std::string WorkingFolder();
// Times the receipt printer was closed.
int PrinterCloseCount();
}  // namespace oslayer::payment
