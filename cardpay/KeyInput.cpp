/*
 * Reads the payment keypad through system hot keys and builds blocking input on it: single keys,
 * amounts, text, digit strings and a PIN. Keys are taken from the dialog held in glKeyInput, which
 * SetKeyRingOwner must set first; without it GetKey returns KEY_CANCEL at once. Waiting loops
 * sleep through WorkerSleep, where the dialog's stop check can throw, so a stop leaves any of them
 * by exception. A Waiting object counts the waiting thread on the dialog and takes it off again on
 * each way out, that one included.
 */
#include "KeyInput.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "CardPayDlg.h"
#include "LcdScreen.h"
#include "PayScreens.h"
#include "oslayer/payment.h"

KeyInput glKeyInput;
KeyInput::~KeyInput() = default;

// The four arrows give only two codes: left counts as up and right as down. The two entries with
// -1 are registered too, but HotKeyCode answers for them as for an unknown id.
const PosHotKey kPosHotKeys[20] = {
    {1018, 0xEA, -1},         {1019, VK_SPACE, -1},     {1017, VK_UP, KEY_UP},
    {1016, VK_LEFT, KEY_UP},  {1015, VK_DOWN, KEY_DOWN}, {1014, VK_RIGHT, KEY_DOWN},
    {1013, VK_DECIMAL, KEY_ALPHA}, {1012, VK_BACK, KEY_BACKSPACE}, {1010, VK_RETURN, KEY_ENTER},
    {1011, VK_ESCAPE, KEY_CANCEL}, {1001, VK_NUMPAD1, '1'}, {1002, VK_NUMPAD2, '2'},
    {1003, VK_NUMPAD3, '3'},  {1004, VK_NUMPAD4, '4'},  {1005, VK_NUMPAD5, '5'},
    {1006, VK_NUMPAD6, '6'},  {1007, VK_NUMPAD7, '7'},  {1008, VK_NUMPAD8, '8'},
    {1009, VK_NUMPAD9, '9'},  {1000, VK_NUMPAD0, '0'},
};

int HotKeyCode(int id) {
    for (const auto& k : kPosHotKeys)
        if (k.id == id) return k.code;
    return -1;
}

BOOL RegisterPosHotKeys(HWND hwnd) {
    // Stops at the first key that cannot be registered and leaves the earlier ones in place, so
    // UnregisterPosHotKeys is needed after FALSE too.
    for (const auto& k : kPosHotKeys)
        if (!RegisterHotKey(hwnd, k.id, 0, k.vk)) return FALSE;
    return TRUE;
}

void UnregisterPosHotKeys(HWND hwnd) {
    // Relies on the ids running from 1000 to 1019 without a gap; a key added outside that range
    // must be released here as well.
    for (int id = 1000; id <= 1018; ++id) UnregisterHotKey(hwnd, id);
    UnregisterHotKey(hwnd, 1019);
}

void SetKeyRingOwner(CCardPayDlg* dialog) { glKeyInput.dialog = dialog; }

// Checks for a stop on both sides of the sleep, so a stop made during it takes effect before the
// caller does anything more.
void WorkerSleep(DWORD milliseconds) {
    CCardPayDlg* d = glKeyInput.dialog;
    if (d) d->ThrowIfStopped();
    Sleep(milliseconds);
    if (d) d->ThrowIfStopped();
}

namespace {
struct Waiting {
    CCardPayDlg* d;
    explicit Waiting(CCardPayDlg* dialog) : d(dialog) {
        if (d) ++d->m_keyWaiters;
    }
    ~Waiting() {
        if (d) --d->m_keyWaiters;
    }
};

bool Waits() { return glKeyInput.dialog && glKeyInput.dialog->KeyWaiting(); }
}  // namespace

// Returns 0 when a key waits and -1000 when none does. The sleep of 20 ms in each call keeps a
// polling loop from using up the processor.
int KbHit() {
    WorkerSleep(20);
    return Waits() ? 0 : -1000;
}

int GetKey() {
    CCardPayDlg* d = glKeyInput.dialog;
    if (!d) return KEY_CANCEL;
    Waiting w(d);
    for (;;) {
        uint32_t key = d->TakeKey();
        // The empty mark is compared with the full value first; only then is the key cut to its
        // low byte.
        if (key != KEY_NONE) return static_cast<int>(key & 0xFF);
        WorkerSleep(100);
    }
}

void KbFlush() {
    if (glKeyInput.dialog) glKeyInput.dialog->FlushKeys();
}

namespace {
int TimedWait(int seconds, int expired) {
    // Drops keys pressed before the prompt, so that an old press cannot answer it.
    KbFlush();
    if (seconds != 0) {
        Waiting w(glKeyInput.dialog);
        // The timer runs in hundredths of a second and takes 16 bits, so up to 655 seconds fit.
        // Zero seconds skips the timer and waits without limit.
        Set_Timer(5, static_cast<unsigned short>(seconds * 100));
        WorkerSleep(50);
        while (!Waits()) {
            if (Check_Timer(5) == 0) return expired;
            WorkerSleep(50);
        }
    }
    return GetKey();
}

bool IsDigit(int key) { return key >= '0' && key <= '9'; }

// Draws `text` in font 16 so that it ends at the end of logical row `row`.
void ShowRightAligned(const std::string& text, int row) {
    int length = static_cast<int>(text.size());
    int rows = length <= 16 ? 1 : (length + 15) / 16;
    // A line holds 16 characters of 8 pixels. Twenty characters need 2 rows and start at 12, so x
    // is 96 and the text begins 16 pixels above `row`.
    int start = 16 * rows - length;
    LcdPrintAt(start * 8, row - (rows - 1) * 16, 1, "%s", text.c_str());
}
}  // namespace

int WaitKeyOrTimeout(int seconds) { return TimedWait(seconds, KEY_NONE); }
int WaitKeyOrCancel(int seconds) { return TimedWait(seconds, KEY_CANCEL); }

// Steps through the group of one key and wraps at its end: '2' gives 'A', 'C' gives 'a' and 'c'
// gives '2' again. A character in no group comes back unchanged.
char NextLetter(char c) {
    static const char* const groups[] = {"1'",        "2ABCabc",  "3DEFdef", "4GHIghi", "5JKLjkl", "6MNOmno",
                                         "7PQRSpqrs", "8TUVtuv",  "9WXYZwxyz", "0*",
                                         "#.,!\"$&'()+-/:;<=>?@[\\]^_`{|}~"};
    for (const char* g : groups) {
        const char* p = strchr(g, c);
        // strchr also finds the terminator, so a zero character must be ruled out before the match
        // counts.
        if (c && p) return p[1] ? p[1] : g[0];
    }
    return c;
}

// Takes digits in the smallest unit, with an optional leading 'C' or 'D', of which 'D' prints a
// minus: "5" gives "0.05" and "D12345" gives "-123.45". With at most 36 digits used, `out` needs
// up to 39 bytes.
int FormatAmountText(char* out, const char* digits, int count) {
    const char* sign = "";
    int from = 0;
    if (count > 0 && (digits[0] == 'C' || digits[0] == 'D')) {
        if (digits[0] == 'D') sign = "-";
        from = 1;
    }
    while (from < count && digits[from] == '0') ++from;
    // At least three digits: "0.0d" for one, "0.dd" for two.
    char padded[40] = "000";
    int n = count - from;
    if (n > 36) n = 36;
    if (n >= 3) {
        memcpy(padded, digits + from, static_cast<size_t>(n));
        padded[n] = '\0';
    } else {
        memcpy(padded + 3 - n, digits + from, static_cast<size_t>(n));
        padded[3] = '\0';
        n = 3;
    }
    return sprintf(out, "%s%.*s.%s", sign, n - 2, padded, padded + n - 2);
}

// Kind 2 is an amount, 0x10 allows letters through KEY_ALPHA, and 0x20 takes digits only; bit 0x01
// shows the buffer as a default. Returns 0, 2 after cancel or timeout with the buffer emptied, or
// 255 for another kind. The timeout starts anew with each key. The buffer needs maxLength + 1
// bytes.
int GetInputString(char* buffer, int mode, int minLength, int maxLength, int timeoutSeconds, int line) {
    int kind = mode & ~0x05;
    if (kind != 0x20 && kind != 0x10 && kind != 2) return 255;
    bool amount = kind == 2;
    if (maxLength < 0) maxLength = 0;
    if (amount && maxLength >= 28) maxLength = 28;
    if (maxLength > 255) maxLength = 255;
    if (minLength > maxLength) minLength = maxLength;
    int row = line >= 1 && line <= 7 ? (line - 1) * 8 : 48;

    std::string entry;
    std::string shown;  // what the entry line shows now (kinds 0x10, 0x20)
    bool defaultShown = false;
    auto display = [&](const std::string& digits) {
        if (amount) {
            char text[64];
            FormatAmountText(text, digits.c_str(), static_cast<int>(digits.size()));
            LcdClearRows(row, row + 15);
            ShowRightAligned(std::string("   ") + text, row);
        } else {
            // The text is right-aligned, so a shorter one would leave the first characters of the
            // old standing; blanks of the old length remove them.
            if (!shown.empty()) ShowRightAligned(std::string(shown.size(), ' '), row);
            ShowRightAligned(digits, row);
            shown = digits;
        }
    };
    if (mode & 0x01) {
        std::string def(buffer, strnlen(buffer, static_cast<size_t>(maxLength)));
        // The default is only displayed and `entry` stays empty, so the first digit typed replaces
        // it and does not extend it.
        defaultShown = true;
        display(def);
    } else if (amount) {
        display("");
    }
    for (;;) {
        WorkerSleep(50);
        int key = timeoutSeconds ? WaitKeyOrCancel(timeoutSeconds) : GetKey();
        bool changed = false;
        if (key == KEY_CANCEL) {
            buffer[0] = '\0';
            return 2;
        } else if (key == KEY_CLEAR) {
            entry.clear();
            changed = true;
        } else if (key == KEY_ENTER) {
            // Enter on an untouched default succeeds with the buffer as it is, without a check
            // against minLength.
            if (defaultShown && entry.empty()) return 0;
            if (static_cast<int>(entry.size()) >= minLength) {
                memcpy(buffer, entry.c_str(), entry.size() + 1);
                return 0;
            }
            Beep();
        } else if (key == KEY_BACKSPACE) {
            if (!entry.empty()) entry.pop_back();
            changed = true;
        } else if (key == KEY_ALPHA) {
            if (kind == 0x10 && !entry.empty()) {
                entry.back() = NextLetter(entry.back());
                changed = true;
            } else {
                Beep();
            }
        } else if (amount && key == '0' && entry.empty()) {
            Beep();
        } else if (IsDigit(key) && static_cast<int>(entry.size()) < maxLength) {
            entry += static_cast<char>(key);
            changed = true;
        } else {
            ErrorBeep();
        }
        if (changed) {
            // Any edit gives up the default, even a backspace on an empty entry; Enter then has to
            // meet minLength.
            defaultShown = false;
            display(entry);
        }
    }
}

// Edits a copy of the buffer, so new digits extend the text already there, and on timeout (-1011)
// or cancel (-1012) the caller's text is unchanged. The limit covers the whole entry, 120 seconds
// when 0 is given, and keys do not extend it.
int GetDigits(char* buffer, int minLength, int maxLength, int mode, int timeoutSeconds) {
    if (maxLength > 255 || minLength > 255 || ((mode & 0x02) && (mode & 0x08))) return -1010;
    int x = glLcd.cursorX, y = glLcd.cursorY;
    LcdCursorToLogical(&x, &y);
    int attribute = ((mode & 0x01) ? 0x80 : 0) | ((mode & 0x40) ? 1 : 0);
    std::string text(buffer, strnlen(buffer, static_cast<size_t>(maxLength)));
    DWORD limit = static_cast<DWORD>(timeoutSeconds ? timeoutSeconds : 120) * 1000;
    DWORD start = GetTickCount();
    auto redraw = [&] { LcdPrintAt(x, y, attribute, "%s", text.c_str()); };
    if (!text.empty()) redraw();
    Waiting w(glKeyInput.dialog);
    for (;;) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100
        // is 512 ms.
        if (GetTickCount() - start >= limit) return -1011;
        WorkerSleep(20);
        if (!Waits()) continue;
        int key = GetKey();
        if (IsDigit(key)) {
            if (static_cast<int>(text.size()) < maxLength) {
                text += static_cast<char>(key);
                redraw();
            }
        } else if (key == KEY_BACKSPACE) {
            if (!text.empty()) {
                text.pop_back();
                // The redraw prints only the characters that remain, so the dropped one has to be
                // taken off the screen separately.
                LcdBackspace();
                redraw();
            }
        } else if (key == KEY_CLEAR) {
            text.clear();
            LcdEraseLastText();
        } else if (key == KEY_ENTER) {
            if (static_cast<int>(text.size()) >= minLength) {
                memcpy(buffer, text.c_str(), text.size() + 1);
                return 0;
            }
        } else if (key == KEY_CANCEL) {
            return -1012;
        }
    }
}

// The font codes are read before the entry and set again after it, whatever its result.
int GetDigitsKeepFont(char* buffer, int minLength, int maxLength, int mode, int timeoutSeconds) {
    int narrowCode = glLcd.narrowCode, wideCode = glLcd.wideCode;
    int r = GetDigits(buffer, minLength, maxLength, mode, timeoutSeconds);
    LcdSetFont(narrowCode, wideCode, 0);
    return r;
}

namespace {
PciCallbackTable glPinEntryTable;

void PinStars(int row, int count) {
    if (count > 0) LcdPrintAt(8, row, 1, "%s", std::string(static_cast<size_t>(count), '*').c_str());
}
}  // namespace

void RegisterPinEntry() {
    // The table has static storage, so the address handed over stays valid after this function
    // returns.
    glPinEntryTable.pinEntry = PinEntryCallback;
    Pci_SetCallBack(&glPinEntryTable);
}

// Returns 0 with the digits in `out`, -7007 on cancel or -7009 on timeout. `out` may be null;
// otherwise it needs maxLength + 1 bytes. Only stars are drawn, never the digits.
int PinEntryCallback(int minLength, int maxLength, unsigned char* out, int timeoutSeconds) {
    int x = glLcd.cursorX, row = glLcd.cursorY;
    LcdCursorToLogical(&x, &row);
    unsigned short ticks = static_cast<unsigned short>((timeoutSeconds ? timeoutSeconds : 120) * 100);
    std::string digits;
    Set_Timer(1, ticks);
    Waiting w(glKeyInput.dialog);
    for (;;) {
        if (Check_Timer(1) == 0) return -7009;
        WorkerSleep(20);
        if (!Waits()) continue;
        int key = GetKey();
        // Restarted after each key, even an ignored one, so the limit applies to the pause between
        // keys and not to the whole entry.
        Set_Timer(1, ticks);
        // The last branch stores whatever key reaches it, so these must be sorted out here or they
        // would count as PIN digits.
        if (key == KEY_UP || key == KEY_DOWN || key == 20 || key == 21 || key == KEY_ALPHA) continue;
        if (key == KEY_CANCEL) {
            Beep();
            return -7007;
        }
        if (key == KEY_CLEAR) {
            if (digits.empty()) {
                Beep();
            } else {
                LcdPrintAt(8, row, 1, "%s", std::string(digits.size(), ' ').c_str());
                digits.clear();
            }
        } else if (key == KEY_BACKSPACE) {
            if (digits.empty()) {
                Beep();
            } else {
                digits.pop_back();
                // The blank after the stars wipes the star of the digit just removed.
                LcdPrintAt(8, row, 1, "%s ", std::string(digits.size(), '*').c_str());
            }
        } else if (key == KEY_ENTER) {
            // Enter with no digits is accepted whatever minLength says, and the caller gets an
            // empty PIN; one that is begun but too short only beeps.
            if (digits.empty() || static_cast<int>(digits.size()) >= minLength) {
                if (out) {
                    memcpy(out, digits.data(), digits.size());
                    out[digits.size()] = 0;  // the PIN pad reads the count up to here
                }
                std::fill(digits.begin(), digits.end(), '\0');
                return 0;
            }
            Beep();
        } else if (static_cast<int>(digits.size()) < maxLength) {
            digits += static_cast<char>(key);
            PinStars(row, static_cast<int>(digits.size()));
        } else {
            Beep();
        }
    }
}
