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
// The magnetic-stripe reader: a swipe waits until read (Mcr_Check 0).
int Mcr_Open();
int Mcr_Reset();
int Mcr_Check();
// Bits 0x01, 0x02, 0x04 for the tracks read; each buffer gets its text.
int Mcr_Read(char* track1, char* track2, char* track3);
int Mcr_Close();
int Icc_Init();
int Picc_Init();

// ---- SecureModule (the PIN pad's secure chip) ---------------------------------------------------

// Master keys by index; working keys in slots decrypted under a master key.
// Key material stays inside the module (a key file of mode 0600 in the
// device root); 0 means success.
#define SM_ERR_NO_MASTER_KEY 26
int Kavro_WriteMKey(int index, int length, const unsigned char* key);
// Encrypts under the master key (single or triple DES by its length).
int Kavro_ZMKeyDes(int index, int length, const unsigned char* in, unsigned char* out, int mode);
int Kavro_PciWriteMacKey(int slot, int length, const unsigned char* encrypted, int masterIndex);
int Kavro_PciWritePinKey(int slot, int length, const unsigned char* encrypted, int masterIndex);
int Kavro_PciWriteDesKey(int slot, int length, const unsigned char* encrypted, int masterIndex);
// Encryption of one 8-byte block under the key in the slot.
int Kavro_PciGetMac(int slot, int length, const unsigned char* in, unsigned char* out, int mode);
int Kavro_PciDes(int slot, int length, const unsigned char* in, unsigned char* out, int mode);
// The PIN block (ISO 9564 format 0 over the PAN block text) encrypted under
// the PIN key; an empty `digits` gives -7016 (no PIN).
int Kavro_PciGetPin(int slot, const char* panBlock, const char* digits, unsigned char* out, int mode);

namespace oslayer::payment {
// DES (FIPS 46-3) on one block; encrypt 1 or 0 (decrypt).
void DesKeySchedule(const uint8_t key[8], int encrypt, uint64_t schedule[16]);
void DesWithSchedule(const uint8_t in[8], uint8_t out[8], const uint64_t schedule[16]);
void DesBlock(const uint8_t in[8], uint8_t out[8], const uint8_t key[8], int encrypt);
// Two-key triple DES (EDE) on one block.
void TripleDesBlock(const uint8_t in[8], uint8_t out[8], const uint8_t key[16], int encrypt);
// The next `calls` secure-module operations fail with `code` (test hook).
void FailSecureModule(int calls, int code = -1);
// Forgets every key of the secure module (a module that lost its keys).
void ClearSecureModule();
// A card swiped through the reader; the next Mcr_Read takes it.
void SwipeCard(const std::string& track2, const std::string& track3 = "");
// A card fixture file: lines "track2=..." and "track3=..." (host path).
bool SwipeCardFile(const std::string& hostPath);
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
