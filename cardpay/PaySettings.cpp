/*
 * Runs the settings menus of the terminal: logon, logoff, settlement, printing, queries, key
 * loading and the parameter screens. GeneralMenu and AdvancedMenu loop over SelectMenu and hand
 * each key to a screen until the menu is cancelled or times out. A parameter screen offers the
 * current value, takes an entry and, if it is acceptable, puts it into the shared stTermParams
 * and, except for the detail printing switch, into the configuration through SetConfigItem. The
 * batch count and sign-on flag live in stTransCtrl, and a change to them is followed by SaveCtrl.
 */
#include "PaySettings.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ChineseInput.h"
#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayDownload.h"
#include "PayQuery.h"
#include "PayGlobals.h"
#include "PayKeyLoad.h"
#include "PayKeys.h"
#include "PayLogon.h"
#include "PayPrint.h"
#include "PayRecords.h"
#include "PayResult.h"
#include "PaySettle.h"
#include "PayScreens.h"
#include "oslayer/payment.h"

namespace {

// Read anew at each call, so a timeout changed in CopiesAndTimeoutScreen applies from the next
// wait on.
int Timeout() { return stTermParams.ucTimeOut; }

// Copies a text into a field, cleared first, never splitting a GBK character.
template <size_t N>
void Put(char (&field)[N], const char* text) {
    // The field is cleared before the copy, so text must not point into it. One byte is kept for
    // the terminator: a 6-byte field given three two-byte characters takes two of them, 4 bytes,
    // and not half of the third.
    memset(field, 0, N);
    memcpy(field, text, static_cast<size_t>(GbkSafeLength(text, static_cast<int>(N - 1))));
}

void DoneNotice(const char* text) {
    ScreenClearLines(2, 13);
    ScreenShowLine(text, 4, 1, 0);
    SuccessBeep();
    WaitKeyOrTimeout(2);
}

// The menu text goes to the log alone and tells which menu started the logon.
void LogOn(const char* menu) {
    DebugLogA("%s", menu);
    int r = SD_UNPPosLogon();
    DebugLogA("SD_UNPPosLogon ret=%d", r);
    if (r == 0)
        DoneNotice("签到成功");
    else
        ShowResultMsg(r, 0);
}

void LogOff(const char* menu) {
    DebugLogA("%s", menu);
    // While the batch holds transactions PosLogoff is not called; the operator has to settle
    // first.
    if (stTransCtrl.iTransNum > 0) {
        ShowNoticeCentred("先结算,再签退", 2);
        return;
    }
    int r = PosLogoff(1);
    DebugLogA("PosLogoff ret=%d", r);
    if (r != 0) ShowResultMsg(r, 0);
}

void Settle(const char* menu) {
    DebugLogA("%s", menu);
    int r = posSettlement();
    DebugLogA("posSettlement ret=%d", r);
    // The busy flag is released before the result is looked at, so a failed settlement does not
    // leave it set.
    InterlockedExchange(&glTxnBusy, 0);
    if (r != 0) {
        // After a failure the batch count and the record files are left alone here, so the
        // settlement can be tried again.
        ShowResultMsg(r, 0);
        return;
    }
    // The batch is closed: its records go.
    stTransCtrl.iTransNum = 0;
    File_Remove("pos.log");
    File_Remove("refnd.trk");
    stTransCtrl.reserved48[0] = 0;
    // Saved once the fields are reset, so the stored state agrees with the emptied batch.
    SaveCtrl();
    DoneNotice("结算成功");
}

// A numeric entry of the screen's current value; true with `buffer`
// holding what was confirmed.
bool EnterNumber(char* buffer, int minLength, int maxLength) {
    return InputLine(buffer, 0x21, minLength, maxLength) == 0;
}

// Values are handed over as text. The format matters where leading zeros count: the trace number
// 12 is written with %06ld as 000012.
void WriteNumber(const char* key, long value, const char* format = "%ld") {
    char text[16];
    snprintf(text, sizeof text, format, value);
    SetConfigItem(key, text);
}

// Asks for a digit text of exactly `length` characters until it has them or
// the entry is cancelled; false when cancelled.
bool EnterFixedLength(const char* title, const char* prompt, const char* errTitle, const char* err1, const char* err2,
                      int length, char* value) {
    // value is both the proposal and the result. Each round starts from it again, not from the
    // rejected entry, and it changes only once the length is right. It needs room for length + 1
    // characters.
    for (;;) {
        LcdClear();
        ShowTitle(title);
        ScreenShowLine(prompt, 2, 0, 0);
        char entry[32] = {};
        snprintf(entry, sizeof entry, "%s", value);
        if (InputLine(entry, 0x11, 1, length) != 0) return false;
        if (static_cast<int>(strlen(entry)) == length) {
            strcpy(value, entry);
            return true;
        }
        LcdClear();
        ShowTitle(errTitle);
        ScreenShowLine(err1, 2, 0, 1);
        ScreenShowLine(err2, 4, 0, 1);
        // Keeps the error on the screen for a moment before a key can dismiss it.
        WorkerSleep(800);
        WaitKeyOrCancel(3);
    }
}

bool ValidIp(const char* normalized) {
    int groups[4];
    char tail;
    if (sscanf(normalized, "%d.%d.%d.%d%c", &groups[0], &groups[1], &groups[2], &groups[3], &tail) != 4) return false;
    for (int g : groups)
        if (g < 0 || g > 255) return false;
    return true;
}

// Shows twelve positions in groups of three, with underscores for digits still to come: 192168
// appears as 192.168.___.___ on the screen.
void ShowIpMask(int x, int line, const std::string& digits) {
    std::string mask;
    for (int i = 0; i < 12; ++i) {
        if (i > 0 && i % 3 == 0) mask += '.';
        mask += i < static_cast<int>(digits.size()) ? digits[static_cast<size_t>(i)] : '_';
    }
    ScreenPrintAt(x, line, 1, "%s", mask.c_str());
    if (digits.size() < 12) {
        // The dots already passed count as columns too: after 6 digits the mark goes to 6 + 6 / 3
        // = 8, the first open place of the third group. With twelve digits no place is left to
        // mark.
        int column = static_cast<int>(digits.size() + digits.size() / 3);
        ScreenPrintAt(x + 8 * column, line, 0x81, " ");
    }
}

}  // namespace

// Each group takes three digits, so 192168001010 gives 192.168.001.010. Enter does nothing until
// all twelve are there, and further digits are dropped. A cancel returns -1 and leaves out as it
// was; out needs 16 bytes. NormalizeIp removes the extra zeros afterwards.
int EnterIpAddress(int x, int line, char* out) {
    std::string digits;
    for (;;) {
        ShowIpMask(x, line, digits);
        int key = WaitKeyOrCancel(Timeout());
        if (key == KEY_CANCEL) return -1;
        if (key >= '0' && key <= '9') {
            if (digits.size() < 12) digits += static_cast<char>(key);
        } else if (key == KEY_BACKSPACE || key == KEY_CLEAR) {
            if (!digits.empty()) digits.pop_back();
        } else if (key == KEY_ENTER) {
            if (digits.size() == 12) {
                snprintf(out, 16, "%.3s.%.3s.%.3s.%.3s", digits.c_str(), digits.c_str() + 3, digits.c_str() + 6,
                         digits.c_str() + 9);
                return 0;
            }
        }
    }
}

void NormalizeIp(char* out, const char* text) {
    std::string result, group;
    auto flush = [&] {
        size_t drop = 0;
        while (drop < 2 && drop + 1 < group.size() && group[drop] == '0') ++drop;
        result += group.substr(drop);
        group.clear();
    };
    for (const char* p = text; *p; ++p) {
        if (*p == '.') {
            flush();
            result += '.';
        } else {
            group += *p;
        }
    }
    // No dot follows the last group, so it is added here.
    flush();
    strcpy(out, result.c_str());
}

// Address and port are separate steps: cancelling the address keeps the old one and goes on to the
// port.
void HostAddressScreen() {
    LcdClear();
    ShowTitle("银联通讯设置");
    ScreenShowLine("设置服务器IP", 2, 1, 0);
    ScreenShowLine(stTermParams.szHostIp, 4, 1, 0);
    char typed[16] = {};
    if (EnterIpAddress(0, 6, typed) == 0) {
        char normalized[16];
        NormalizeIp(normalized, typed);
        // A group above 255 is no address: the stored one stays.
        if (ValidIp(normalized)) {
            Put(stTermParams.szHostIp, normalized);
            SetConfigItem("远端IP", stTermParams.szHostIp);
        }
    }
    LcdClear();
    ShowTitle("银联通讯设置");
    ScreenShowLine("设置服务器端口", 2, 1, 0);
    ScreenShowLine(stTermParams.szHostPort, 4, 1, 0);
    char port[16] = {};
    snprintf(port, sizeof port, "%s", stTermParams.szHostPort);
    // Six digits can be typed, so the number is held against 65535, the highest port, before it is
    // stored.
    if (EnterNumber(port, 1, 6) && atol(port) <= 65535) {
        Put(stTermParams.szHostPort, port);
        SetConfigItem("远端Port", stTermParams.szHostPort);
    }
}

void CommSettingsScreen() {
    LcdClear();
    ShowTitle("通讯方式设置");
    char type = stTermParams.cCommType;
    // Just these connection types have an address and port to set; the TPDU and the waiting time
    // are asked for every type.
    if (type == 'W' || type == 'G' || type == 'C') HostAddressScreen();

    LcdClear();
    ShowTitle("TPDU设置");
    char tpdu[16] = {};
    BcdToAsciiZ(tpdu, stTermParams.sTpdu, 10);
    ScreenShowLine(tpdu, 2, 0, 0);
    char entry[16];
    strcpy(entry, tpdu);
    // The TPDU is 5 bytes, shown and typed as 10 digits. A cancelled, short or unchanged entry
    // leaves both memory and configuration as they are.
    if (EnterNumber(entry, 10, 10) && strlen(entry) == 10 && strcmp(entry, tpdu) != 0) {
        AsciiToBcd(stTermParams.sTpdu, entry, 10);
        SetConfigItem("TPDU", entry);
    }

    LcdClear();
    ShowTitle("交易超时时间");
    char line[32];
    snprintf(line, sizeof line, "(20~90S): %d", stTermParams.ucCommWaitTime);
    ScreenShowLine(line, 2, 0, 0);
    snprintf(entry, sizeof entry, "%d", stTermParams.ucCommWaitTime);
    if (EnterNumber(entry, 1, 2)) {
        int v = atoi(entry);
        // A value outside 20 to 90 is dropped without a message and the old time stays.
        if (v >= 20 && v <= 90 && v != stTermParams.ucCommWaitTime) {
            stTermParams.ucCommWaitTime = static_cast<uint8_t>(v);
            WriteNumber("延时", v);
        }
    }
}

void MerchantInfoScreen() {
    LcdClear();
    ShowTitle("中文名称");
    ScreenShowLine(stTermParams.szMerchantName, 2, 0, 0);
    int key;
    // Enter opens the name for editing and Cancel skips to the merchant number; other keys are
    // ignored.
    do {
        key = WaitKeyOrCancel(Timeout());
    } while (key != KEY_ENTER && key != KEY_CANCEL);
    if (key == KEY_ENTER) {
        char name[300] = {};
        snprintf(name, sizeof name, "%s", stTermParams.szMerchantName);
        if (ChineseInput(name, 40, 10000) == 0 && strcmp(name, stTermParams.szMerchantName) != 0) {
            Put(stTermParams.szMerchantName, name);
            SetConfigItem("商户名", stTermParams.szMerchantName);
        }
    }

    char number[32];
    snprintf(number, sizeof number, "%s", stTermParams.szMerchantNo);
    // The entry starts with the stored number, so confirming it unchanged writes nothing and
    // leaves the terminal signed on.
    if (EnterFixedLength("商户编号", "请输入商户号:", "商户号位数错", "商户号的位数", "应为15位!", 15, number) &&
        strcmp(number, stTermParams.szMerchantNo) != 0) {
        Put(stTermParams.szMerchantNo, number);
        Put(PosCom.szMerchantNo, number);
        SetConfigItem("商户号", number);
        stTransCtrl.bSignedOn = 0;  // the next transaction signs on
        SaveCtrl();
    }

    snprintf(number, sizeof number, "%s", stTermParams.szTerminalNo);
    if (EnterFixedLength("终端编号", "请输入终端号：  ", "端编号位数错", "端编号的位数", "应为8位!", 8, number) &&
        strcmp(number, stTermParams.szTerminalNo) != 0) {
        Put(stTermParams.szTerminalNo, number);
        SetConfigItem("终端号", number);
        // A new terminal number calls for a new sign-on just as a new merchant number does.
        stTransCtrl.bSignedOn = 0;
        SaveCtrl();
    }
}

void PrintDetailSwitch() {
    bool on = stTermParams.cPrintDetail == '1';
    // Enter, Cancel and a timeout change nothing; just 1 and 0 switch, and then only if the state
    // differs.
    int key = ConfirmChoice("提示打印结算明细", on, " 状态:开", " 状态:关", " 0.关", " 1.开", Timeout());
    // For this run only: the configuration file keeps no such key.
    if (key == '1' && !on) stTermParams.cPrintDetail = '1';
    if (key == '0' && on) stTermParams.cPrintDetail = '0';
}

namespace {
void CounterScreen(const char* title, const char* prompt, int32_t* value, const char* key, const char* format) {
    LcdClear();
    ShowTitle(title);
    ScreenShowLine(prompt, 2, 0, 0);
    char entry[16];
    snprintf(entry, sizeof entry, "%06ld", static_cast<long>(*value));
    if (!EnterNumber(entry, 1, 6)) return;
    long v = DigitsToLong(entry, 6);
    // Compared as numbers, so 12 typed over 000012 is no change.
    if (v == *value) return;
    *value = static_cast<int32_t>(v);
    // With a format the number is laid out anew, so the trace number 12 is written as 000012;
    // without one, as for the batch number, the configuration gets the digits as typed.
    if (format)
        WriteNumber(key, v, format);
    else
        SetConfigItem(key, entry);
}
}  // namespace

void BatchNoScreen() { CounterScreen("批次号设置", "请输入批次号：", &stTermParams.lNowBatchNo, "批次号", nullptr); }

void TraceNoScreen() { CounterScreen("凭证号设置", "请输入凭证号：", &stTermParams.lNowTraceNo, "凭证号", "%06ld"); }

void ResendScreen() {
    LcdClear();
    ShowTitle("设置重发次数");
    char line[32];
    snprintf(line, sizeof line, "状态:%d 次", stTermParams.ucResendTimes);
    ScreenShowLine(line, 2, 1, 0);
    char entry[8];
    snprintf(entry, sizeof entry, "%d", stTermParams.ucResendTimes);
    if (!EnterNumber(entry, 1, 1)) return;
    // The entry is limited to one digit, so the value lies between 0 and 9 and needs no range
    // check.
    int v = atoi(entry);
    if (v == stTermParams.ucResendTimes) return;
    stTermParams.ucResendTimes = static_cast<uint8_t>(v);
    WriteNumber("重发次", v);
}

void MaxTransScreen() {
    LcdClear();
    ShowTitle("最大交易笔数设置");
    char line[32];
    snprintf(line, sizeof line, "当前笔数:%d笔", stTermParams.iMaxTransNum);
    ScreenShowLine(line, 2, 1, 0);
    // A number outside 1 to 500 brings an error and another round, which starts from the stored
    // number again. A valid number or a cancel ends the loop.
    for (;;) {
        char entry[8];
        snprintf(entry, sizeof entry, "%d", stTermParams.iMaxTransNum);
        if (!EnterNumber(entry, 1, 3)) return;
        int v = atoi(entry);
        if (v >= 1 && v <= 500) {
            if (v != stTermParams.iMaxTransNum) {
                stTermParams.iMaxTransNum = v;
                WriteNumber("交易数", v);
            }
            return;
        }
        ScreenShowLine("笔数错误", 6, 0, 0);
        ErrorBeep();
    }
}

void CopiesAndTimeoutScreen() {
    LcdClear();
    ShowTitle("打印凭单数设置");
    // The count is stored as a digit character, '2' for two copies, so it is converted here and
    // back again below.
    int copies = stTermParams.cVoucherCopies - '0';
    char line[32];
    snprintf(line, sizeof line, "(1 ~ 3): %d", copies);
    ScreenShowLine(line, 2, 0, 0);
    char entry[8];
    snprintf(entry, sizeof entry, "%d", copies);
    if (EnterNumber(entry, 1, 1)) {
        int v = atoi(entry);
        if (v >= 0 && v <= 3 && v != copies) {
            stTermParams.cVoucherCopies = static_cast<char>('0' + v);  // '0' switches receipts off
            SetConfigItemChar("凭单", stTermParams.cVoucherCopies);
        }
    }
    LcdClear();
    ShowTitle("操作超时时间");
    snprintf(line, sizeof line, "(10~90S): %d", stTermParams.ucTimeOut);
    ScreenShowLine(line, 2, 0, 0);
    snprintf(entry, sizeof entry, "%d", stTermParams.ucTimeOut);
    if (EnterNumber(entry, 1, 2)) {
        int v = atoi(entry);
        // A timeout outside 10 to 90 seconds is ignored, which keeps the operator's screens from
        // closing too soon or hanging for long.
        if (v >= 10 && v <= 90 && v != stTermParams.ucTimeOut) {
            stTermParams.ucTimeOut = static_cast<uint8_t>(v);
            WriteNumber("操作时", v);
        }
    }
}

void OfflineCountScreen() {
    LcdClear();
    ShowTitle("离线累计笔数");
    ScreenShowLine("请输入累计数：", 2, 0, 0);
    char entry[8];
    snprintf(entry, sizeof entry, "%d", stTermParams.ucOfflineUpNum);
    if (!EnterNumber(entry, 1, 2)) return;
    // Two digits give at most 99, which fits the one-byte field.
    int v = atoi(entry);
    if (v == stTermParams.ucOfflineUpNum) return;
    stTermParams.ucOfflineUpNum = static_cast<uint8_t>(v);
    WriteNumber("累计数", v);
}

void PrintMenu() {
    static const char* const items[] = {"    打印选项   ", " 1.重打最后一笔", " 2.重打任意一笔", " 3.打印交易明细",
                                        " 4.打印交易汇总", " 5.重打上批结算"};
    int key = SelectMenu(items, 6, 1, '1', '5', Timeout());
    int r = 0;
    switch (key) {
    case '1': r = ReprintLast(); break;
    case '2': r = ReprintByTrace(); break;
    case '3': r = PrintDetails(1); break;
    case '4':
        // The totals must be summed before they are printed, just as choice 5 has to load the last
        // totals before PrtTotal. If the first step fails, nothing is printed and its result is
        // reported.
        r = SumBatchTotals();
        if (r == 0) r = PrintBatchTotals();
        break;
    case '5':
        r = LoadLastTotal();
        if (r == 0) r = PrtTotal(0, 0);
        break;
    default: return;
    }
    if (r != 0) {
        ShowResultMsg(r, 0);
    } else if (key >= '3') {
        // Reached for choices 3 to 5; the two reprints end without a closing message when they
        // succeed.
        LcdClear();
        ScreenShowLine("打印完成", 4, 1, 0);
        WaitKeyOrTimeout(2);
    }
}

static void IcDownload() {
    int r = IcParamDownloadMenu();
    if (r != 0) ShowResultMsg(r, 0);
}

void SettingsQueryMenu() {
    static const char* const items[] = {"    查阅界面   ", " 1.查询指定交易", " 2.查询交易明细", " 3.查询合计"};
    int key = SelectMenu(items, 4, 1, '1', '3', Timeout());
    // Stays 0 when the menu is cancelled or times out, so no result message follows.
    int r = 0;
    if (key == '1') r = QueryOneTxn();
    else if (key == '2') r = QueryTxnDetails();
    else if (key == '3') r = QueryTotals();
    if (r != 0) ShowResultMsg(r, 0);
}

// Handles one choice and returns, unlike GeneralMenu, which shows its menu again. Choice 1 just
// displays the key index and cannot change it.
void KeyMenu() {
    static const char* const items[] = {"    下载密钥    ", " 1.密钥号设置   ", " 2.主密钥下装   ", " 3.手输密钥     ",
                                        " 4.修改密钥类型"};
    int key = SelectMenu(items, 5, 1, '1', '4', Timeout());
    char line[32];
    snprintf(line, sizeof line, "密钥索引号:%02d", stTermParams.ucKeyIndex);
    switch (key) {
    case '1':
        ScreenClearLines(2, 13);
        ScreenShowLine(line, 2, 0, 0);
        WaitKeyOrTimeout(3);
        ShowNoticeCentred("不可用此功能", 2);
        break;
    case '2':
        SerialKeyDownload();
        break;
    case '3': {
        ScreenClearLines(2, 13);
        ScreenShowLine(line, 2, 0, 0);
        WaitKeyOrTimeout(3);
        ScreenClearLines(2, 13);
        ScreenShowLine("请输入主密钥  ", 2, 0, 0);
        char hex[40] = {};
        if (InputLine(hex, 0x10, 32, 32) != 0 || strlen(hex) != 32) break;
        // Each character is checked before the conversion, because 32 hex digits have to make
        // exactly 16 key bytes. The cast is needed since isxdigit is undefined for negative char
        // values.
        for (int i = 0; i < 32; ++i)
            if (!isxdigit(static_cast<unsigned char>(hex[i]))) {
                memset(hex, 0, sizeof hex);
                ShowNoticeCentred("装主密钥错误", 1);
                return;
            }
        uint8_t key16[16];
        AsciiToBcd(key16, hex, 32);
        memset(hex, 0, sizeof hex);
        int r = -1;
        // The module gets up to five tries, half a second apart, before the key counts as refused.
        for (int attempt = 0; attempt < 5; ++attempt) {
            r = Kavro_WriteMKey(stTermParams.ucKeyIndex, 16, key16);
            DebugLogA("Kavro_WriteMKey():%d ucKeyIndex:%d", r, stTermParams.ucKeyIndex);
            if (r == 0) break;
            WorkerSleep(500);
        }
        if (r == 0) {
            // Stored once the module has taken the key, so a refused key is not kept and the
            // master key in store stays the old one.
            StoreMasterKey(key16);
            WriteNumber("密钥号", stTermParams.ucKeyIndex);
        } else {
            ShowNoticeCentred("装主密钥错误", 1);
        }
        // The clear key is wiped whether or not the module took it.
        memset(key16, 0, sizeof key16);
        break;
    }
    case '4':
        // TrackEncrypt skips its work for key type '1' alone, so after this choice the tracks are
        // encrypted.
        stTermParams.cKeyType = '0';
        SetConfigItem("密钥类", "0");
        ScreenClearLines(2, 13);
        ScreenShowLine("双倍长", 2, 0, 0);
        WaitKeyOrTimeout(3);
        break;
    default:
        break;
    }
}

// An item text can hold two choices, so four lines serve the keys 1 to 6. The key decides, not the
// line, and count 5 covers the title and those four lines.
void GeneralMenu() {
    static const char* const items[] = {"     设  置     ", "1.签到    2.签退", "3.打印    4.结算", "5.交易查询      ",
                                        "6.IC卡参数下载  "};
    for (;;) {
        int key = SelectMenu(items, 5, 1, '1', '6', Timeout());
        switch (key) {
        case KEY_CANCEL:
        case KEY_NONE: return;
        case '1': LogOn("一般设置签到"); break;
        case '2': LogOff("一般设置签退"); break;
        case '3': PrintMenu(); break;
        case '4': Settle("一般设置结算"); break;
        case '5': SettingsQueryMenu(); break;
        case '6': IcDownload(); break;
        default: break;
        }
    }
}

void AdvancedMenu() {
    static const char* const items[] = {"     设  置     ", "1.资料    2.签到", "3.设置    4.签退",
                                        "5.打印    6.结算", "7.交易查询8.密钥", "9.IC卡参数下载  "};
    for (;;) {
        int key = SelectMenu(items, 6, 1, '1', '9', Timeout());
        switch (key) {
        case KEY_CANCEL:
        case KEY_NONE: return;
        case '1': MerchantInfoScreen(); break;
        case '2': LogOn("高级设置签到"); break;
        case '3':
            // The eight screens run one after another. Cancelling one keeps its value and moves on
            // to the next, so reaching the last means passing through all before it.
            CommSettingsScreen();
            PrintDetailSwitch();
            BatchNoScreen();
            TraceNoScreen();
            ResendScreen();
            MaxTransScreen();
            CopiesAndTimeoutScreen();
            OfflineCountScreen();
            break;
        case '4': LogOff("高级设置签退"); break;
        case '5': PrintMenu(); break;
        case '6': Settle("高级设置结算"); break;
        case '7': SettingsQueryMenu(); break;
        case '8': KeyMenu(); break;
        case '9': IcDownload(); break;
        default: break;
        }
    }
}
