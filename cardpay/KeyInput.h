// Keys as the terminal's firmware offers them: the key ring the dialog's hot
// keys fill, timed waits, and the entry routines on top.
#pragma once

#include <windows.h>

#include <cstdint>

class CCardPayDlg;

#define KEY_ENTER 13
#define KEY_CANCEL 27
#define KEY_BACKSPACE 28
#define KEY_ALPHA 234
#define KEY_UP 5
#define KEY_DOWN 6
#define KEY_CLEAR 8
#define KEY_NONE 255

// The worker's view of the ring: the dialog whose ring it reads.
class KeyInput {
public:
    virtual ~KeyInput();
    CCardPayDlg* dialog = nullptr;
};
extern KeyInput glKeyInput;

// One row of the hot-key table.
struct PosHotKey {
    int id;
    UINT vk;
    int code;  // -1: no key code
};
extern const PosHotKey kPosHotKeys[20];
// Key code of a hot-key id; -1 for ids that give none.
int HotKeyCode(int id);

BOOL RegisterPosHotKeys(HWND hwnd);
void UnregisterPosHotKeys(HWND hwnd);
void SetKeyRingOwner(CCardPayDlg* dialog);

int KbHit();
int GetKey();
void KbFlush();
int WaitKeyOrTimeout(int seconds);
int WaitKeyOrCancel(int seconds);
int GetInputString(char* buffer, int mode, int minLength, int maxLength, int timeoutSeconds, int line);
int GetDigits(char* buffer, int minLength, int maxLength, int mode, int timeoutSeconds);
int GetDigitsKeepFont(char* buffer, int minLength, int maxLength, int mode, int timeoutSeconds);
void RegisterPinEntry();
int PinEntryCallback(int minLength, int maxLength, unsigned char* out, int timeoutSeconds);

char NextLetter(char c);
// The amount text of entered digits ("12345" -> "123.45"); returns its length.
int FormatAmountText(char* out, const char* digits, int count);

// Sleeps on the worker, ending early (WorkerStop) when the dialog stops it.
void WorkerSleep(DWORD milliseconds);
