/*
 * Takes the terminal's master key from a loader on a serial line, one framed command at a time.
 * SerialKeyDownload opens the shared port object and loops: ReadFrame checks a frame, then
 * HandleKeyLoaderCommand acts on it and answers through the same port, which must therefore be
 * open already. A result of zero keeps the session going; any other result, a read error or the
 * cancel key ends it. A frame is 0x02, two BCD length bytes, the data, 0x03 and an XOR check byte.
 */
#include "PayKeyLoad.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayGlobals.h"
#include "PayKeys.h"
#include "PayRecords.h"
#include "PayScreens.h"
#include "PayShell.h"
#include "oslayer/devices.h"
#include "oslayer/payment.h"

namespace {

// The serial port of the key loader.
struct SerialPort {
    HANDLE handle = INVALID_HANDLE_VALUE;

    bool Open(int number) {
        wchar_t name[16];
        swprintf(name, 16, L"COM%d:", number);
        handle = CreateFile(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    }
    // Reads the port's present settings first, so that only speed, parity, data bits and stop bits
    // change and the other DCB fields stay as they were.
    bool SetConfig(DWORD baud, BYTE parity, BYTE bits, BYTE stop) {
        if (handle == INVALID_HANDLE_VALUE) return false;
        SetupComm(handle, 4096, 4096);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(handle, &dcb)) return false;
        dcb.BaudRate = baud;
        dcb.Parity = parity;
        dcb.ByteSize = bits;
        dcb.StopBits = stop;
        return SetCommState(handle, &dcb);
    }
    // Resetting the handle makes a second call do nothing, so SerialKeyDownload can close before
    // it opens and again after a failure.
    void Close() {
        if (handle == INVALID_HANDLE_VALUE) return;
        SetCommMask(handle, 0);
        PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }
    // 1 a byte, 0 none yet, -1 an error.
    int ReadByte(uint8_t& b) {
        DWORD got = 0;
        if (!ReadFile(handle, &b, 1, &got, nullptr)) return -1;
        return got == 1 ? 1 : 0;
    }
    // Returns 1 for a good frame, 0 when the port is not usable, -1 for a read error, -2 for a
    // timeout and -3 for a wrong check byte or an overlong frame. One time limit covers the whole
    // frame, not each byte.
    int ReadFrame(uint8_t* buffer, int* length, int seconds) {
        if (handle == INVALID_HANDLE_VALUE) return 0;
        // MAXDWORD followed by two zeros makes ReadFile return at once with whatever has arrived,
        // so the loops below do the waiting themselves.
        COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 3000};
        if (!SetCommTimeouts(handle, &t)) return 0;
        PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
        DWORD start = GetTickCount(), limit = static_cast<DWORD>(seconds) * 1000;
        // The unsigned difference stays right when the tick count wraps past zero.
        auto expired = [&] { return GetTickCount() - start >= limit; };
        uint8_t b = 0;
        // Drops everything before the 0x02. The countdown on the screen is in tenths of a second.
        for (;;) {
            int r = ReadByte(b);
            if (r < 0) return -1;
            if (r == 1 && b == 0x02) break;
            if (r == 0) {
                if (expired()) return -2;
                LcdPrintAt(104, 0, 0, "%d ", static_cast<int>((limit - (GetTickCount() - start)) / 100));
                WorkerSleep(10);
            }
        }
        int n = 0, stored = 0, need = -1;
        uint8_t lrc = 0;
        buffer[stored++] = 0x02;
        for (;;) {
            int r = ReadByte(b);
            if (r < 0) return -1;
            if (r == 0) {
                if (expired()) return -2;
                WorkerSleep(5);
                continue;
            }
            // The check covers the length bytes, the data and the closing 0x03, but not the 0x02.
            lrc ^= b;
            ++n;
            // Bytes beyond the caller's 48 are still counted and checked, only not kept.
            if (stored < 48) buffer[stored++] = b;
            if (n == 2) {
                need = (buffer[1] >> 4) * 1000 + (buffer[1] & 0x0F) * 100 + (buffer[2] >> 4) * 10 + (buffer[2] & 0x0F);
                *length = need;
            }
            // n counts two length bytes, the data and the 0x03, so a frame with 4 data bytes ends
            // at n = 7. Before that point a 0x03 is taken as data.
            if (need >= 0 && n >= need + 3 && b == 0x03) break;
        }
        for (;;) {
            int r = ReadByte(b);
            if (r < 0) return -1;
            if (r == 1) break;
            if (expired()) return -2;
            WorkerSleep(5);
        }
        if (b != lrc) return -3;
        // The buffer holds the longest command: a longer frame is refused.
        if (need > 43) return -3;
        return 1;
    }
    int WriteByte(uint8_t b) {
        DWORD written = 0;
        return WriteFile(handle, &b, 1, &written, nullptr) && written == 1 ? 1 : -1;
    }
    int WriteFrame(const uint8_t* data, int n) {
        if (handle == INVALID_HANDLE_VALUE) return 0;
        PurgeComm(handle, PURGE_TXCLEAR | PURGE_RXCLEAR);
        // Four decimal digits, two to a byte: 6 goes out as 0x00 0x06.
        uint8_t len[2] = {static_cast<uint8_t>((n / 1000 % 10) << 4 | (n / 100 % 10)),
                          static_cast<uint8_t>((n / 10 % 10) << 4 | (n % 10))};
        // XOR does not depend on order, so the closing 0x03 is folded in ahead of the data.
        uint8_t lrc = static_cast<uint8_t>(len[0] ^ len[1] ^ 0x03);
        if (WriteByte(0x02) < 0 || WriteByte(len[0]) < 0 || WriteByte(len[1]) < 0) return -1;
        for (int i = 0; i < n; ++i) {
            lrc ^= data[i];
            if (WriteByte(data[i]) < 0) return -1;
        }
        if (WriteByte(0x03) < 0 || WriteByte(lrc) < 0) return -1;
        return 1;
    }
} glKeyLoaderPort;

void ShowCentredText(const char* text) {
    ScreenClearLines(2, 13);
    if (strlen(text) >= 17) ScreenShowLine(text, 3, 0, 0);
    else ScreenShowLine(text, 6, 1, 0);
}

void Refuse(const char* first, const char* second) {
    ErrorBeep();
    ScreenClearLines(2, 13);
    ScreenShowLine(first, 2, 1, 0);
    ScreenShowLine(second, 4, 1, 0);
    WorkerSleep(1000);
    BeepUntilKey(0);
}

}  // namespace

// Returns 0 to go on, 5 for a refused or failed key, 8 for an unknown command and 10 when the
// loader ends the link. The loader is answered in all these cases; if the answer cannot be sent, 9
// replaces the result.
int HandleKeyLoaderCommand(const uint8_t* frame, int length) {
    const char* data = reinterpret_cast<const char*>(frame + 3);
    std::string code(data, static_cast<size_t>(std::min(length, 4)));
    char status = '0';
    int result = 0;
    if (code == "0001") {
        ShowCentredText("建链成功");
        WorkerSleep(500);
    } else if (code == "0002" && length >= 43) {
        // The data is 4 bytes of code, 8 of terminal number, 15 of merchant number and 16 of key,
        // 43 in all. A shorter 0002 ends in the unknown-command branch.
        std::string terminal(data + 4, 8), merchant(data + 12, 15);
        if (merchant != stTermParams.szMerchantNo) {
            Refuse("失败,商户号不符", "请修改商户号");
            status = '2';
            result = 5;
        } else if (terminal != stTermParams.szTerminalNo) {
            Refuse("失败,终端号不符", "请修改终端号");
            status = '2';
            result = 5;
        } else {
            uint8_t key[16];
            memcpy(key, data + 27, 16);
            int r = -1;
            for (int i = 0; i < 5 && r != 0; ++i) {
                if (i) WorkerSleep(500);
                r = Kavro_WriteMKey(stTermParams.ucKeyIndex, 16, key);
                WriteDeviceOpLog("Kavro_WriteMKey():%d ucKeyIndex:%d", r, stTermParams.ucKeyIndex);
            }
            // The copy for the registry is made only after the device has taken the key; the local
            // copy is wiped either way.
            if (r == 0) StoreMasterKey(key);
            memset(key, 0, sizeof key);
            if (r != 0) {
                ShowCentredText("写主密钥失败");
                WorkerSleep(500);
                status = '2';
                result = 5;
            } else {
                memcpy(stTermParams.szTerminalNo, terminal.c_str(), 9);
                memcpy(stTermParams.szMerchantNo, merchant.c_str(), 16);
                SetConfigItem("终端号", stTermParams.szTerminalNo);
                SetConfigItem("商户号", stTermParams.szMerchantNo);
                // A new master key ends the signed-on state.
                stTransCtrl.bSignedOn = 0;
                SaveCtrl();
                Beep();
                ShowCentredText("写主密钥成功");
                WorkerSleep(500);
            }
        }
    } else if (code == "0009") {
        ShowCentredText("断链成功");
        WorkerSleep(500);
        result = 10;
    } else {
        ShowCentredText("非法通信命令");
        WorkerSleep(500);
        status = '3';
        result = 8;
    }
    char reply[7];
    // An 8, the last three digits of the code and the status twice: a successful 0002 is answered
    // with 800200.
    snprintf(reply, sizeof reply, "8%.3s%c%c", code.size() >= 4 ? code.c_str() + 1 : "000", status, status);
    if (glKeyLoaderPort.WriteFrame(reinterpret_cast<const uint8_t*>(reply), 6) != 1) {
        ScreenClearLines(2, 13);
        ScreenShowLine("返回应答出错", 6, 1, 0);
        WorkerSleep(500);
        return 9;
    }
    return result;
}

void SerialKeyDownload() {
    LcdClear();
    ScreenShowLine("    下载密钥    ", 0, 0, 0);
    glKeyLoaderPort.Close();
    if (!glKeyLoaderPort.Open(6) || !glKeyLoaderPort.SetConfig(CBR_9600, NOPARITY, 8, ONESTOPBIT)) {
        glKeyLoaderPort.Close();
        ShowCentredText("串口打开失败");
        BeepTimes(6);
        WorkerSleep(200);
        return;
    }
    uint8_t frame[48];
    for (;;) {
        WorkerSleep(50);
        // Cancel is noticed only between frames, since ReadFrame can wait 15 seconds without
        // looking at the keys.
        if (KbHit() == 0 && GetKey() == KEY_CANCEL) break;
        ScreenShowLine("正在接收...", 6, 1, 0);
        int length = 0;
        int r = glKeyLoaderPort.ReadFrame(frame, &length, 15);
        if (r != 1) {
            ShowCentredText(r == -3 ? "校验和错误" : r == -2 ? "接受超时" : "串口操作出错");
            break;
        }
        ScreenShowLine("正在处理...", 6, 1, 0);
        if (HandleKeyLoaderCommand(frame, length) != 0) break;
        BeepTimes(6);
        WorkerSleep(200);
    }
    // The buffer may still hold the master key from the last frame.
    memset(frame, 0, sizeof frame);
    glKeyLoaderPort.Close();
    BeepTimes(6);
    WorkerSleep(200);
}
