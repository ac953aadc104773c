/*
 * Runs the cryptographic steps of a transaction through the secure module's Kavro calls: the MAC,
 * the PIN block, the track data and the loading of the working keys behind them. LogonDivKey
 * checks a 60-byte key block and fills the key slots that CalMAC, EnterPIN and TrackEncrypt then
 * use, so the keys must be loaded first. When one of their module calls fails, Attempts has the
 * stored block loaded again and repeats the call. EnterPIN and TrackEncrypt take the card data
 * from the shared PosCom and leave their results there.
 */
#include "PaySecure.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayGlobals.h"
#include "PayKeys.h"
#include "PayScreens.h"
#include "PayShell.h"
#include "oslayer/payment.h"

namespace {

// Mode 0 keeps LogonDivKey from storing again the block that was just read. This cannot recurse,
// because LogonDivKey has its own retries and does not go through Attempts.
void ReloadKeys() {
    uint8_t block[60] = {};
    if (ReadWorkingKeys(block, 60) == 0) LogonDivKey(0, block);
    memset(block, 0, sizeof block);
}

// One secure-module step: up to three attempts with a key reload between.
template <typename Call>
int Attempts(const char* what, Call call, const char* result = "ret") {
    int r = -1;
    for (int i = 0; i < 3; ++i) {
        r = call();
        if (glLogOff <= 0) DebugLogA("%s i=%d %s: %d", what, i, result, r);
        if (r == 0) return 0;
        // Runs after the third failure too, so the keys have been loaded again before whatever
        // step comes next.
        ReloadKeys();
    }
    return r;
}

void ToHex(const uint8_t* bytes, int n, char* out) { BcdToAsciiZ(out, bytes, 2 * n); }

}  // namespace

// Folds the message into 8 bytes by XOR, encrypts the first half of their hex text, XORs in the
// second half, encrypts again and returns the first 8 hex characters. data must have 8 writable
// bytes past length, and out9 needs room for 9. A failure returns 1 and leaves out9 as it was.
int CalMAC(uint8_t* data, int length, char* out9) {
    if (glLogOff <= 0) DebugLogA("计算MAC");
    // Zeros fill up the last block: a length of 20 is read as three blocks, the third with 4 data
    // bytes and 4 zeros. With a multiple of 8 they are not read.
    memset(data + length, 0, 8);
    uint8_t r[8] = {};
    for (int at = 0; at < length; at += 8)
        for (int i = 0; i < 8; ++i) r[i] ^= data[at + i];
    char h[17];
    ToHex(r, 8, h);
    uint8_t e1[8], x[8], e2[8];
    int ret = Attempts("Kavro_PciGetMac1", [&] {
        // The input is the hex text, not the raw bytes: a first byte 0x12 goes in as the
        // characters 1 and 2. The length of 8 takes h[0] to h[7]; the other half joins below.
        int v = Kavro_PciGetMac(DOUBLE_MAC_KEY_ID, 8, reinterpret_cast<uint8_t*>(h), e1, 1);
        WriteDeviceOpLog("Kavro_PciGetMac():%d KeyId:%d", v, DOUBLE_MAC_KEY_ID);
        return v;
    });
    if (ret != 0) return 1;
    for (int i = 0; i < 8; ++i) x[i] = static_cast<uint8_t>(e1[i] ^ static_cast<uint8_t>(h[8 + i]));
    ret = Attempts("Kavro_PciGetMac2", [&] {
        int v = Kavro_PciGetMac(DOUBLE_MAC_KEY_ID, 8, x, e2, 1);
        WriteDeviceOpLog("Kavro_PciGetMac2():%d KeyId:%d", v, DOUBLE_MAC_KEY_ID);
        return v;
    });
    if (ret != 0) return 1;
    char hex[17];
    ToHex(e2, 8, hex);
    memcpy(out9, hex, 8);
    out9[8] = '\0';
    return 0;
}

// A PIN is the default and each test can only lift it, so their order does not matter. For the
// voids and the completion, a setting of '0' switches it off.
int IsPinRequired(int id) {
    const ST_TERM_PARAMS& p = stTermParams;
    if (p.cVoidSalePin == '0' && (id == 6 || id == 76)) return 0;
    if ((p.cVoidAuthPin == '0' && id == 4) || (p.cVoidCompletePin == '0' && id == 5) ||
        (p.cCompletePin == '0' && id == 3))
        return 0;
    if (PosCom.ucCardInput == 2 && (id == 9 || id == 1 || id == 2)) return 0;
    if (id == 23 || id == 7) return 0;
    return 1;
}

// Builds the account part of the PIN block: four zeros, then the twelve digits before the last
// one, which is the check digit. 1234567890123456 gives 0000456789012345. Anything but 13 to 19
// digits, null included, returns 12 and leaves out17 as it was.
int ExtractPAN(const char* pan, char* out17) {
    size_t n = pan ? strlen(pan) : 0;
    if (n < 13 || n > 19) return 12;
    for (size_t i = 0; i < n; ++i)
        if (pan[i] < '0' || pan[i] > '9') return 12;
    memcpy(out17, "0000", 4);
    memcpy(out17 + 4, pan + n - 13, 12);
    out17[16] = '\0';
    return 0;
}

// Bit 0x80 or 0x01 asks for a PIN even where IsPinRequired says no, and any of the lower seven
// bits shows the wrong-PIN notice first. The result is 0 when done or not needed, 12 for an
// unusable card number, 1 for the module codes -7007 and -7009, and 14 for a failed entry or
// encryption.
int EnterPIN(uint8_t flags) {
    int id = stTemp.iTransNo;
    if (!(flags & 0x80) && !(flags & 0x01) && !IsPinRequired(id)) return 0;
    if (glLogOff <= 0) DebugLogA("EnterPIN--flag = %d", flags & 127);
    ScreenClearLines(2, 13);
    const char* prompt = PosCom.ucCardInput == 2 ? "请输入联机密码:" : "请输入密码:";
    if (flags & 127) {
        ScreenShowLine("交易失败", 4, 0, 0);
        ShowNotice("   55 密码错,\n     请重试", 5);
        ScreenClearLines(4, 13);
        prompt = "请输入密码:";
    }
    if (id != 9) {
        char amount[32];
        BcdAmountToText(PosCom.stTrans.sAmount, amount);
        char line[48];
        snprintf(line, sizeof line, "金额RMB:%s", amount);
        ScreenShowLine(line, 2, 0, 0);
    }
    ScreenShowLine(prompt, 4, 0, 0);
    ScreenShowLine("有密码至少4位", 8, 0, 0);
    ScreenShowLine("无密码按Ent键", 10, 0, 0);
    ScreenShowLine("取消按Esc键", 12, 0, 0);
    // Stays cleared for 83, 97 to 101 and 104 to 106, where no card number is extracted. For the
    // others an unusable number ends the function before the PIN is asked.
    char panBlock[21] = {};
    if (id == 70 || id == 96) {
        // The PIN belongs to the account the money comes from, not the card being loaded.
        int r = ExtractPAN(PosCom.stTrans.szTransferCardNo, panBlock);
        if (glLogOff <= 0) DebugLogA("EnterPIN--ExtractPAN2, ret:%d", r);
        if (r != 0) return r;
    } else if (!(id == 83 || (id >= 97 && id <= 101) || (id >= 104 && id <= 106))) {
        int r = ExtractPAN(PosCom.stTrans.szCardNo, panBlock);
        if (glLogOff <= 0) DebugLogA("EnterPIN--ExtractPAN1, ret:%d", r);
        if (r != 0) return r;
    }
    ScreenGotoLine(0, 6);
    unsigned char digits[16] = {};
    // Up to twelve digits fit the buffer with their terminator. Pressing Enter at once counts as
    // success with digits[0] at 0, which is how a card without a PIN is told apart.
    int r = PinEntryCallback(4, 12, digits, 60);
    auto noPin = [] {
        PosCom.sPinBlock[0] = 0;
        // The third entry-mode character records the outcome: '2' here, '1' once a PIN was
        // encrypted.
        PosCom.stTrans.szEntryMode[2] = '2';
        return 0;
    };
    if (r == 0 && digits[0] == 0) return noPin();
    if (r == 0) {
        uint8_t block[8];
        if (glLogOff <= 0) DebugLogA("加密PIN");
        r = Attempts("Kavro_PciGetPin", [&] {
            int v = Kavro_PciGetPin(PIN_KEY_ID, panBlock, reinterpret_cast<char*>(digits), block, 1);
            WriteDeviceOpLog("Kavro_PciGetPin():%d PIN_KEY_ID:%d", v, PIN_KEY_ID);
            return v == -7016 ? 0 : v;
        });
        // The clear PIN is not needed past this point, whatever the module answered.
        memset(digits, 0, sizeof digits);
        if (r == 0) {
            memcpy(PosCom.sPinBlock, block, 8);
            memset(block, 0, sizeof block);
            PosCom.stTrans.szEntryMode[2] = '1';
            PosCom.bPinEntered = 1;
            return 0;
        }
    }
    memset(digits, 0, sizeof digits);
    if (r == -7016) return noPin();
    if (r == -7007 || r == -7009) return 1;
    return 14;
}

// Encrypts 16 digits near the end of each track in place, so it must run once per card reading; a
// second run would encrypt the encrypted text. Key type '1' leaves the tracks alone and an empty
// track is skipped. Results -1 and -3 mean a track too short or without room for padding, -2 and
// -4 a failure in the module.
int TrackEncrypt() {
    if (stTermParams.cKeyType == '1') return 0;
    bool any = false;
    struct Track {
        char* text;
        size_t size;
        int tooShort, failed;
        const char* title;
    } tracks[] = {{PosCom.szTrack2, sizeof PosCom.szTrack2, -1, -2, "磁道2加密"},
                  {PosCom.szTrack3, sizeof PosCom.szTrack3, -3, -4, "磁道3加密"}};
    for (auto& t : tracks) {
        size_t n = strnlen(t.text, t.size);
        if (n == 0) continue;
        if (n < 18) return t.tooShort;
        // Two digits make one byte, so a track of odd length gets a '0' at its end.
        if (n % 2) {
            if (n + 1 >= t.size) return t.tooShort;
            t.text[n++] = '0';
            t.text[n] = '\0';
        }
        // The last two characters stay out of the encryption: 37 characters are padded to 38, then
        // positions 20 to 35 are replaced while 36 and 37 remain.
        char* part = t.text + n - 18;
        uint8_t in[8], out[8];
        AsciiToBcd(in, part, 16);
        if (glLogOff <= 0) DebugLogA("%s", t.title);
        int r = Attempts("Kavro_PciDes", [&] {
            int v = Kavro_PciDes(DOUBLE_TDK_KEY_ID, 8, in, out, 1);
            WriteDeviceOpLog("Kavro_PciDes():%d DOUBLE_TDK_KEY_ID:%d", v, DOUBLE_TDK_KEY_ID);
            return v;
        }, "iRet");
        memset(in, 0, sizeof in);
        if (r != 0) return t.failed;
        char hex[17];
        ToHex(out, 8, hex);
        memcpy(part, hex, 16);
        any = true;
    }
    if (any) PosCom.bUseStoredTrack = 1;
    return 0;
}

namespace {

// Places one key in the block by byte offsets: the key, its length and the start of its 4-byte
// check value. The two results tell a failed trial from a failed load.
struct KeyPart {
    int offset, length, check;
    int testFail, loadFail;
    const char* mismatch;
};
// Each check value ends where the next key begins, at 20 and 40, and the last ends the block at
// 60. ShowKeyLoadError picks its texts by the results 33 to 38, so both tables must change
// together.
constexpr KeyPart kKeyParts[] = {
    {0, 16, 16, 33, 36, "Pin Key验证不符"},
    {20, 8, 36, 34, 37, "Mac Key验证不符"},
    {40, 16, 56, 35, 38, "Tdk Key验证不符"},
};

// One pass over the block; 26 (rewrite the master key) or a result.
int DivKeyPass(const uint8_t* block, int index, bool second) {
    uint8_t zeros[8] = {}, out[8] = {};
    if (glLogOff <= 0) DebugLogA("三倍长KEY_MODE_3DES");
    for (int i = 0; i < 3; ++i) {
        // This encryption under the master key serves the log alone; if it fails, the pass still
        // goes on.
        int r = Kavro_ZMKeyDes(index, 8, zeros, out, 1);
        // The check value shows at most its first three bytes.
        if (glLogOff <= 0) DebugLogA("Kavro_ZMKeyDes(8zero):%d  ucKeyId:%d kcv:%02X%02X%02X", r, index, out[0], out[1], out[2]);
        if (r == 0) break;
        WorkerSleep(300);
    }
    // All three keys are tried in the test slot before a working slot is written, so a block that
    // fails here leaves the working keys as they were.
    for (const auto& k : kKeyParts) {
        int r = -1;
        for (int i = 0; i < 3 && r != 0; ++i) {
            // PIN and track keys also go in as MAC keys here, because Kavro_PciGetMac over eight
            // zero bytes yields the value to compare.
            r = Kavro_PciWriteMacKey(TEST_KEY_ID, k.length, block + k.offset, index);
            if (r == SM_ERR_NO_MASTER_KEY && !second) return SM_ERR_NO_MASTER_KEY;
        }
        if (r != 0) return k.testFail;
        r = -1;
        for (int i = 0; i < 3 && r != 0; ++i) r = Kavro_PciGetMac(TEST_KEY_ID, 8, zeros, out, 1);
        if (r != 0) return k.testFail;
        if (glLogOff <= 0) {
            DebugHexDump("算出检验值:", out, 4);
            DebugHexDump("报文检验值:", block + k.check, 4);
        }
        if (memcmp(out, block + k.check, 4) != 0) {
            // A wrong master key unwraps the block to wrong keys, so on the first pass a mismatch
            // is answered like a missing master key and leads to its rewrite.
            if (!second) return SM_ERR_NO_MASTER_KEY;
            if (glLogOff <= 0) DebugLogA("%s", k.mismatch);
            ShowNoticeCentred(k.mismatch, 3);
            return 255;
        }
    }
    // Pairs each key with its write call and slot, so one loop can load all three.
    struct Load {
        int (*write)(int, int, const unsigned char*, int);
        int slot;
        const KeyPart& part;
        const char* call;  // names in the log lines
        const char* slotName;
        const char* key;
    } loads[] = {{Kavro_PciWritePinKey, DOUBLE_PIN_KEY_ID, kKeyParts[0], "Kavro_PciWritePinKey", "DOUBLE_PIN_KEY_ID", "PIN"},
                 {Kavro_PciWriteMacKey, DOUBLE_MAC_KEY_ID, kKeyParts[1], "Kavro_PciWriteMacKey", "DOUBLE_MAC_KEY_ID", "MAC"},
                 {Kavro_PciWriteDesKey, DOUBLE_TDK_KEY_ID, kKeyParts[2], "Kavro_PciWriteDesKey", "DOUBLE_TDK_KEY_ID", "TDK"}};
    for (const auto& l : loads) {
        int r = -1;
        for (int i = 0; i < 3 && r != 0; ++i) {
            r = l.write(l.slot, l.part.length, block + l.part.offset, index);
            WriteDeviceOpLog("%s():%d %s:%d ucKeyId:%d", l.call, r, l.slotName, l.slot, index);
            if (glLogOff <= 0) DebugLogA("写%s %s KeyId:%d ret:%d", l.key, l.key, l.slot, r);
            if (r == SM_ERR_NO_MASTER_KEY && !second) return SM_ERR_NO_MASTER_KEY;
        }
        if (r != 0) return l.part.loadFail;
    }
    return 0;
}

}  // namespace

// If the first pass asks for it, the stored master key is written into the module once and the
// block tried again; the second pass runs even if that write failed, and its result stands. Mode 1
// stores the block before loading, which is what ReloadKeys later reads back. The block must hold
// 60 bytes.
int LogonDivKey(int mode, const uint8_t* block) {
    if (glLogOff <= 0) DebugLogA("LogonDivKey start");
    int index = stTermParams.ucKeyIndex;
    if (mode == 1) StoreWorkingKeys(block, 60);
    int r = DivKeyPass(block, index, false);
    if (r != SM_ERR_NO_MASTER_KEY) return r;
    uint8_t master[16];
    int got = ReadMasterKey(master);
    if (glLogOff <= 0) DebugLogA("getdownloadkey2():%d", got);
    if (got == 0) {
        int w = Kavro_WriteMKey(index, 16, master);
        if (glLogOff <= 0) DebugLogA("写key Kavro_WriteMKey ucKeyId:%d,ret:%d", index, w);
    }
    memset(master, 0, sizeof master);
    r = DivKeyPass(block, index, true);
    return r == SM_ERR_NO_MASTER_KEY ? 255 : r;
}

// Results outside 33 to 38 show nothing; a check value mismatch, 255, has already had its notice
// in DivKeyPass.
void ShowKeyLoadError(int result) {
    static const char* const kTexts[] = {"PinKey解密错", "MacKey解密错", "TdkKey解密错",
                                         "PinKey注入失败", "MacKey注入失败", "TdkKey注入失败"};
    if (result < 33 || result > 38) return;
    LcdClear();
    ScreenShowLine(kTexts[result - 33], 4, 0, 0);
    ErrorBeep();
    WaitKeyOrCancel(2);
}
