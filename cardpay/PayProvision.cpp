/*
 * Takes the merchant, terminal and host settings and the payment options from files left for the
 * program, and keeps them both in the global stTermParams and in the configuration.
 * LoadStartupParams drives the run: TermID.dat comes first, system.txt stands in when that is
 * absent, and the parameters that go with EnvFile follow on a first run. The order matters,
 * because ImportEnvFile leaves merchant and terminal fields alone when an earlier source has
 * filled them.
 */
#include "PayProvision.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayGlobals.h"
#include "PayScreens.h"
#include "oslayer/files.h"
#include "oslayer/payment.h"

namespace {

const wchar_t kSystemTxt[] = L"\\ResidentFlash\\CardPay\\system.txt";

// Copies at most `limit` bytes of `value` into a cleared field of `size`.
void CopyField(char* field, size_t size, const char* value, size_t limit) {
    memset(field, 0, size);
    // The clamp to size - 1 leaves the last cleared byte as terminator. The GBK pass has to come
    // after it, since a cut at a plain byte count can split a two-byte character.
    size_t n = std::min({strlen(value), limit, size - 1});
    n = static_cast<size_t>(GbkSafeLength(value, static_cast<int>(n)));
    memcpy(field, value, n);
}

// Works on a cut, zero-terminated copy, so the source may be longer than firstN: with firstN 2,
// "157" is read from "15". At most 15 bytes are taken whatever firstN says.
long Decimal(const char* text, int firstN) {
    char cut[16] = {};
    memcpy(cut, text, std::min({strlen(text), static_cast<size_t>(firstN), sizeof cut - 1}));
    return DigitsToLong(cut, firstN);
}

// Tests for '0' alone, so an empty string, as left by a missing parameter, gives '1'.
char ZeroOrOne(const char* text) { return text[0] == '0' ? '0' : '1'; }

}  // namespace

// Returns -2 when the file is absent, -1 when it can't be read or is short, and 0 on success. The
// outputs get raw bytes without a terminator, which the caller has to add.
int ReadTermIdFile(char* merchantNo, char* terminalNo) {
    if (File_Exist("TermID.dat") < 0) return -2;
    unsigned char bytes[256] = {};
    int n = -1;
    int h = File_Open("TermID.dat", 1);
    if (h >= 0) {
        n = File_Read(h, bytes, sizeof bytes);
        File_Close(h);
    }
    // Removed before the length check, so a short or unreadable file is used up as well.
    File_Remove("TermID.dat");
    if (n < 25) return -1;
    // Bytes 0 to 14 are the merchant number, byte 15 is skipped, and bytes 16 to 23 are the
    // terminal number.
    memcpy(merchantNo, bytes, 15);
    memcpy(terminalNo, bytes + 16, 8);
    return 0;
}

// Finds "key=" in system.txt and copies what follows up to the CRLF. A last line without CRLF
// counts as not found (-1); -8101 means the file didn't open, -8102 that it is empty or holds 2048
// bytes or more. At most 255 bytes are copied, so value needs room for 256.
int GetProvisionItem(const char* key, char* value) {
    std::string path = oslayer::files::HostPath(kSystemTxt);
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return -8101;
    std::vector<char> buffer(2049, 0);
    size_t n = fread(buffer.data(), 1, 2049, f);
    fclose(f);
    if (n == 0 || n >= 2048) return -8102;
    std::string text(buffer.data(), strnlen(buffer.data(), n));
    std::string pattern = std::string(key) + "=";
    size_t at = text.find(pattern);
    if (at == std::string::npos) return -1;
    size_t begin = at + pattern.size();
    size_t end = text.find("\r\n", begin);
    if (end == std::string::npos) return -1;
    size_t length = static_cast<size_t>(GbkSafeLength(text.c_str() + begin, static_cast<int>(std::min<size_t>(end - begin, 255))));
    memcpy(value, text.data() + begin, length);
    value[length] = '\0';
    return 0;
}

// Each item is stored and written to the configuration before the next is looked up. A missing key
// therefore returns -1 with the earlier items already in effect and system.txt still in place; the
// file goes only after all five were found.
int ImportSystemTxt() {
    if (GetFileAttributes(kSystemTxt) == INVALID_FILE_ATTRIBUTES) return -2;
    ST_TERM_PARAMS& p = stTermParams;
    char v[256];
    if (GetProvisionItem("商户名", v) != 0) return -1;
    CopyField(p.szMerchantName, sizeof p.szMerchantName, v, 40);
    SetConfigItem("商户名", p.szMerchantName);
    if (GetProvisionItem("商户号", v) != 0) return -1;
    CopyField(p.szMerchantNo, sizeof p.szMerchantNo, v, 15);
    SetConfigItem("商户号", p.szMerchantNo);
    if (GetProvisionItem("终端号", v) != 0) return -1;
    CopyField(p.szTerminalNo, sizeof p.szTerminalNo, v, 8);
    SetConfigItem("终端号", p.szTerminalNo);
    if (GetProvisionItem("远端IP", v) != 0) return -1;
    CopyField(p.szHostIp, sizeof p.szHostIp, v, sizeof p.szHostIp - 1);
    SetConfigItem("远端IP", p.szHostIp);
    if (GetProvisionItem("端口", v) != 0) return -1;
    CopyField(p.szHostPort, sizeof p.szHostPort, v, sizeof p.szHostPort - 1);
    // The key changes here: the file says 端口, the configuration 远端Port.
    SetConfigItem("远端Port", p.szHostPort);
    DeleteFile(kSystemTxt);
    return 0;
}

// In flags, 2 turns on the minimum check, 4 the maximum check, and 0x80 makes a violation stop the
// program on an error screen. So 134 (0x80 + 4 + 2) enforces both limits, while 6 lets an overlong
// value be cut instead.
int GetEnvParam(const char* name, char* value, int minLength, int maxLength, int flags) {
    char text[256] = {};
    if (File_GetEnv(name, text, minLength, maxLength) != 0) return 0;
    size_t length = strlen(text);
    memcpy(value, text, length + 1);
    // With maxLength 0 no limit applies and the result is 0 although value has been filled, so
    // look at value rather than the result.
    if (maxLength == 0) return 0;
    bool tooShort = static_cast<int>(length) < minLength && (flags & 2);
    bool tooLong = static_cast<int>(length) > maxLength && (flags & 4);
    if ((tooShort || tooLong) && (flags & 0x80)) {
        LcdClear();
        ScreenShowLine("参数长度出错", 0, 1, 1);
        ScreenShowLine("请检查参数:", 2, 1, 0);
        char line[64];
        snprintf(line, sizeof line, "参数:  [%s]", name);
        ScreenShowLine(line, 4, 0, 0);
        BeepTimes(3);
        for (;;) WorkerSleep(1000);  // until the program is closed
    }
    if (tooLong) {
        length = static_cast<size_t>(GbkSafeLength(value, maxLength));
        value[length] = '\0';
    }
    return static_cast<int>(length % 256);
}

int ImportEnvFile() {
    ST_TERM_PARAMS& p = stTermParams;
    struct Param {
        const char* name;
        int min, max, flags;
    };
    // Clears v first, so a missing parameter reads as an empty string, and saves what it finds
    // under the same name, except 提示. The result is v itself, so use it before the next call
    // overwrites it.
    auto get = [](const char* name, int min, int max, int flags, char* v) {
        v[0] = '\0';
        GetEnvParam(name, v, min, max, flags);
        if (v[0] && strcmp(name, "提示") != 0) SetConfigItem(name, v);
        return v;
    };
    char v[256];
    // The wait is capped to fit one byte: "300" becomes 255.
    p.ucCommWaitTime = static_cast<uint8_t>(std::min<long>(Decimal(get("延时", 0, 0, 134, v), 3), 255));
    get("商户名", 1, 40, 6, v);
    if (!p.szMerchantName[0] && v[0]) CopyField(p.szMerchantName, sizeof p.szMerchantName, v, 40);
    get("商户号", 15, 15, 134, v);
    if (!p.szMerchantNo[0]) CopyField(p.szMerchantNo, sizeof p.szMerchantNo, v, 15);
    get("终端号", 8, 8, 134, v);
    if (!p.szTerminalNo[0]) CopyField(p.szTerminalNo, sizeof p.szTerminalNo, v, 8);
    get("TPDU", 10, 10, 134, v);
    // Starts as ten zeros, so a missing or short value still gives ten digits to pack.
    char tpdu[11] = "0000000000";
    memcpy(tpdu, v, std::min<size_t>(strlen(v), 10));
    AsciiToBcd(p.sTpdu, tpdu, 10);
    p.ucResendTimes = static_cast<uint8_t>(Decimal(get("重发次", 1, 1, 134, v), 1));
    p.cTrickleFeed = get("离线上", 1, 1, 134, v)[0];
    p.ucKeyIndex = static_cast<uint8_t>(Decimal(get("密钥号", 1, 2, 134, v), 2));
    p.cKeyType = get("密钥类", 1, 1, 134, v)[0];
    p.ucTipRate = static_cast<uint8_t>(Decimal(get("小费率", 1, 2, 134, v), 2));
    p.cAutoLogoff = ZeroOrOne(get("签退控", 1, 1, 134, v));
    p.cManualCard = get("手输卡", 1, 1, 134, v)[0] == '1' ? '1' : '0';
    if (p.cManualCard == '1') stTransCtrl.bSaleDefault = 1;
    p.iMaxTransNum = static_cast<int32_t>(DigitsToLong(get("交易数", 1, 3, 134, v), 9));
    p.lNowTraceNo = static_cast<int32_t>(DigitsToLong(get("凭证号", 1, 6, 134, v), 9));
    p.lNowBatchNo = static_cast<int32_t>(DigitsToLong(get("批次号", 1, 6, 134, v), 9));
    p.cVoidSaleSwipe = ZeroOrOne(get("消撤刷", 1, 1, 134, v));
    p.cVoidAuthSwipe = ZeroOrOne(get("预撤刷", 1, 1, 134, v));
    p.lRefundLimit = static_cast<int32_t>(DigitsToLong(get("退货额", 1, 9, 134, v), 9));
    p.ucTimeOut = static_cast<uint8_t>(Decimal(get("操作时", 0, 0, 134, v), 2));
    get("凭单", 1, 1, 134, v);
    p.cVoucherCopies = v[0] == '1' || v[0] == '2' || v[0] == '3' ? v[0] : '0';
    p.cVoidSalePin = ZeroOrOne(get("消撤密", 1, 1, 134, v));
    p.cVoidAuthPin = ZeroOrOne(get("预撤密", 1, 1, 134, v));
    p.cVoidCompletePin = ZeroOrOne(get("完撤密", 1, 1, 134, v));
    p.cCompletePin = ZeroOrOne(get("预联密", 1, 1, 134, v));
    get("完成", 1, 1, 134, v);
    p.cCompleteMode = v[0] >= '0' && v[0] <= '2' ? v[0] : '0';
    p.ucAdjustRate = static_cast<uint8_t>(Decimal(get("调整率", 1, 2, 134, v), 2));
    p.cCommType = get("通讯", 1, 1, 134, v)[0];
    p.cEmvEnabled = '1';
    p.cPrintDetail = '0';
    p.cTermCapSel = '0';
    p.cPrintDetail = get("提示", 1, 6, 6, v)[0] == '1' ? '1' : '0';
    p.ucOfflineUpNum = static_cast<uint8_t>(Decimal(get("累计数", 1, 2, 134, v), 2));
    CopyField(p.szCupCode, sizeof p.szCupCode, get("银联号", 4, 4, 134, v), 4);
    CopyField(p.szTermModel, sizeof p.szTermModel, get("终端型", 1, 20, 134, v), 20);
    p.cTitleSel = get("抬头选", 1, 1, 6, v)[0] == '1' ? '1' : '0';
    return 0;
}

void LoadStartupParams() {
    int r = ReadTermIdFile(stTermParams.szMerchantNo, stTermParams.szTerminalNo);
    // Only an absent TermID.dat (-2) leads to system.txt; a damaged one (-1) does not.
    if (r == -2) r = ImportSystemTxt();
    char first[16] = {};
    if (GetConfigItem("首运行", first, sizeof first) != 0 || first[0] != '1') return;
    if (r == 0) {
        stTermParams.szMerchantNo[15] = '\0';
        stTermParams.szTerminalNo[8] = '\0';
        SetConfigItem("商户号", stTermParams.szMerchantNo);
        SetConfigItem("终端号", stTermParams.szTerminalNo);
    }
    if (File_Exist("EnvFile") >= 0) {
        ImportEnvFile();
        File_Remove("EnvFile");
    }
    // Cleared last: if the program is closed on the error screen of GetEnvParam, the flag and
    // EnvFile both remain and the import starts over.
    SetConfigItem("首运行", "0");
}
