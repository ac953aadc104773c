/*
 * Supplies the functions an EMV kernel calls back into while it runs a card: terminal data,
 * operator choices, PIN entry, card access and the exchange with the host. InitEmvCallbacks puts
 * them into one table, which has to be filled before the kernel is given its address. GetAmount
 * leaves the amount in a global that the PIN screen later shows for confirmation. The online
 * callback packs the chip data into the prepared host message, sends it, repeats PIN entry if the
 * host asks for it, and copies the issuer's answer into globals as well as the kernel's buffers.
 * Negative results are mostly kernel codes passed straight back.
 */
#include "PayEmvCallbacks.h"

#include <cstdio>
#include <cstring>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayEmv.h"
#include "PayEmvParam.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayHostCalls.h"
#include "PayScreens.h"
#include "PaySecure.h"
#include "PayTlv.h"
#include "oslayer/payment.h"

EMV_CALLBACKS glEmvCallbacks;
uint8_t glWentOnline;
uint8_t glOnlineCrypt[8];
uint8_t glHostApproved;
uint8_t glAmountConfirmed;
unsigned long glEmvAmount;
uint8_t glIssuerAuthData[16];
int glIssuerAuthLen;
uint8_t glIssuerScript[512];
int glIssuerScriptLen;

namespace {

void EmptyCallback() {}

void Log(const char* format, int value) {
    if (glLogOff <= 0) DebugLogA(format, value);
}

// Collects the reply's issuer data: scripts 71/72 whole, tag 91 cut to 16 bytes.
int CollectIssuerData(unsigned tag, const uint8_t* value, int length) {
    // Scripts accumulate one after another in the buffer, while a second tag 91 would overwrite
    // the first. A failed append gives -1, and the online callback treats a negative walk result
    // as a failed exchange.
    if (tag == 0x71 || tag == 0x72) {
        if (!AppendTlv(glIssuerScript, &glIssuerScriptLen, sizeof glIssuerScript, tag, value, length)) return -1;
    } else if (tag == 0x91) {
        glIssuerAuthLen = length < 16 ? length : 16;
        memcpy(glIssuerAuthData, value, static_cast<size_t>(glIssuerAuthLen));
    }
    return 0;
}

// Returns only on key 1 or 2; whatever else ends a wait simply starts another, so callers have
// just two values to handle. With `seconds` at 0 it blocks in GetKey.
int WaitOneOrTwo(int seconds) {
    for (;;) {
        int key = seconds > 0 ? WaitKeyOrTimeout(seconds) : GetKey();
        if (key == '1' || key == '2') return key;
    }
}

}  // namespace

void InitEmvCallbacks() {
    // Clearing first leaves a null pointer in whatever slot is not assigned below.
    memset(&glEmvCallbacks, 0, sizeof glEmvCallbacks);
    glEmvCallbacks.GetDateTime = cEmvLib_GetDateTime;
    glEmvCallbacks.GetTagValue = cEmvLib_GetTagValue;
    glEmvCallbacks.GetTermOption = cEmvLib_GetTermOption;
    glEmvCallbacks.GetAmount = cEmvLib_GetAmount;
    glEmvCallbacks.SelectApp = cEmvLib_SelectApp;
    glEmvCallbacks.Empty = EmptyCallback;
    glEmvCallbacks.CheckHolderId = cEmvLib_CheckHolderId;
    glEmvCallbacks.GetHolderPwd = cEmvLib_GetHolderPwd;
    glEmvCallbacks.ShowPinOk = cEmvLib_ShowPinOk;
    glEmvCallbacks.Referral = cEmvLib_Referral;
    glEmvCallbacks.OnlineProc = cEmvLib_OnlineProc;
    glEmvCallbacks.DispText = cEmvLib_DispText;
    glEmvCallbacks.OfflinePlainPin = cEmvLib_OfflinePlainPin;
    glEmvCallbacks.OfflineEncPin = cEmvLib_OfflineEncPin;
    glEmvCallbacks.CardReset = cEmvLib_CardReset;
    glEmvCallbacks.CardClose = cEmvLib_CardClose;
    glEmvCallbacks.CardCommand = cEmvLib_CardCommand;
}

int cEmvLib_GetDateTime(unsigned char* bcd6) { return GetTime(bcd6); }

int cEmvLib_GetTagValue(unsigned int tag, unsigned char* value, int* length) {
    // Tag 9F53 is the only one answered here, with one byte; -1 tells the kernel there is no
    // value. `length` may be null, `value` may not.
    if (tag != 0x9F53 || !value) return -1;
    value[0] = 'R';
    if (length) *length = 1;
    return 0;
}

void cEmvLib_GetTermOption(int index, unsigned char* value) {
    // Maps the kernel's option index to an offset in glTermInfo: index 2 reads byte 36, for
    // instance. An index outside 0 to 2 leaves the caller's byte untouched.
    static const int kBytes[3] = {3, 1, 36};
    if (value && index >= 0 && index < 3) *value = glTermInfo[kBytes[index]];
}

int cEmvLib_GetAmount(unsigned long* amount, unsigned long* otherAmount) {
    // The amount is six BCD bytes in the smallest currency unit: 00 00 00 01 23 45 becomes 12345,
    // which ShowPinPrompt displays as 123.45.
    glEmvAmount = BcdToLong(PosCom.stTrans.sAmount, 6);
    if (amount) *amount = glEmvAmount;
    if (otherAmount) {
        *otherAmount = 0;
    } else {
        static const uint8_t zero[6] = {};
        // Without a pointer for the other amount, its zero is written straight into the kernel's
        // tag 9F03.
        EmvLib_SetTLV(0x9F03, zero, 6);
    }
    return 0;
}

// Returns the index of the chosen application, or -4 for an empty list, the cancel key or a
// timeout.
int cEmvLib_SelectApp(int retry, const unsigned char* candidates, int count) {
    if (!candidates || count <= 0) return -4;
    LcdClear();
    ScreenShowLine("应用选择", 0, 1, 0);
    if (retry) {
        ScreenShowLine("应用拒绝,请重试", 4, 1, 0);
        WaitKeyOrTimeout(3);
    }
    int current = 0;
    for (;;) {
        ScreenClearLines(2, 13);
        for (int i = 0; i < 3 && i < count; ++i) {
            char name[20];
            // Candidates are consecutive 644-byte records beginning with the name, so this stride
            // has to match the kernel's record size. The precision stops reading after 16
            // characters even if no terminator is found.
            snprintf(name, sizeof name, "%.16s", reinterpret_cast<const char*>(candidates + 644 * i));
            ScreenPrintAt(0, 2 + 2 * i, i == current ? 1 : 0, "%s", name);
        }
        int key = WaitKeyOrTimeout(stTermParams.ucTimeOut);
        if (key == KEY_ENTER) return current;
        if (key == KEY_CANCEL || key == KEY_NONE) return -4;
        // The selection wraps round: with three candidates, up from 0 gives 2 and down from 2
        // gives 0.
        if (key == KEY_UP) current = current == 0 ? count - 1 : current - 1;
        if (key == KEY_DOWN) current = current == count - 1 ? 0 : current + 1;
    }
}

// Shows the document type (9F62) and number (9F61) for the operator to compare, then asks for
// approval. A missing tag, a number over 40 bytes or a refusal gives -1, and szHolderId is written
// only after approval.
int cEmvLib_CheckHolderId() {
    uint8_t type[128], number[128];
    int typeLen = 0, numberLen = 0;
    if (EmvLib_GetTLV(0x9F62, type, &typeLen) != 0 || typeLen < 1) return -1;
    if (EmvLib_GetTLV(0x9F61, number, &numberLen) != 0 || numberLen > 40) return -1;
    char id[41] = {};
    memcpy(id, number, static_cast<size_t>(numberLen));
    static const char* const kTypes[] = {"身份证:", "军官证:", "护照:", "入境证:", "临时身份证:", "台胞证:"};
    ScreenClearLines(2, 13);
    ScreenPrintAt(0, 2, 0, "请核对持卡人证件");
    ScreenPrintAt(0, 4, 0, "%s", type[0] < 6 ? kTypes[type[0]] : "其它证件:");
    ScreenPrintAt(0, 6, 0, " %.40s", id);
    WaitKeyOrTimeout(stTermParams.ucTimeOut);
    LcdClear();
    ScreenShowLine("   请选择交易   ", 0, 0, 1);
    ScreenPrintAt(0, 2, 0, "   1 - 批准　");
    ScreenPrintAt(0, 4, 0, "   2 - 拒绝　");
    if (WaitOneOrTwo(stTermParams.ucTimeOut) != '1') return -1;
    // Two hex digits of the type are followed by the number, cut or space-padded to 20 characters:
    // type 0 with "1234" gives "001234" and 16 spaces. The online callback sends this text in
    // field 62 for types 1 and 9.
    snprintf(PosCom.szHolderId, sizeof PosCom.szHolderId, "%02X%-20.20s", type[0], id);
    return 0;
}

int cEmvLib_GetHolderPwd(int, int, int flag) {
    uint8_t ec[128];
    int ecLen = 0;
    int type = stTemp.iTransNo;
    // For types 68 to 71 with flag 0, a card without a readable 9F74 passes with no PIN asked.
    if (flag == 0 && type >= 68 && type <= 71 && EmvLib_GetTLV(0x9F74, ec, &ecLen) != 0) return 0;
    if (glLogOff <= 0) DebugLogA("IC卡取密码cEmvLib_GetHolderPwd--EnterPIN(0x80) start");
    int r = EnterPIN(0x80);
    Log("IC卡取密码cEmvLib_GetHolderPwd--EnterPIN(0x80) ret:%d", r);
    if (r == 0) return 0;
    // Result 1 of EnterPIN becomes -4, the code SelectApp also uses for cancel; other failures
    // become -10.
    return r == 1 ? -4 : -10;
}

int cEmvLib_ShowPinOk() {
    ScreenClearLines(0, 7);
    ScreenShowLine("密码正确", 4, 1, 0);
    int key = WaitKeyOrTimeout(1);
    // The message stays for at most a second; when no key is pressed the kernel gets 27 instead of
    // KEY_NONE.
    return key == KEY_NONE ? 27 : key;
}

// Returns 1 to accept and 2 to refuse. With terminal byte 35 at zero it refuses at once, without
// asking the operator.
int cEmvLib_Referral() {
    if (glTermInfo[35] == 0) return 2;
    uint8_t pan[128];
    int panLen = 0;
    char digits[41] = {};
    // Ten BCD bytes give at most 20 digits, which fit `digits`. An odd-length number is padded
    // with F in its last nibble, so the padding is trimmed before display; without a usable tag 5A
    // the line stays blank.
    if (EmvLib_GetTLV(0x5A, pan, &panLen) == 0 && panLen > 0 && panLen <= 10) {
        BcdToAscii(digits, pan, 2 * panLen);
        digits[2 * panLen] = 0;
        TrimRight(digits, 'F');
    }
    LcdClear();
    ScreenPrintAt(0, 0, 0, "请与银行联系");
    ScreenPrintAt(0, 2, 0, " 应用帐号:");
    ScreenPrintAt(0, 4, 0, "%s", digits);
    ScreenPrintAt(0, 6, 0, "  任意键继续 ");
    GetKey();
    LcdClear();
    ScreenShowLine("    参考选择    ", 0, 0, 1);
    ScreenPrintAt(0, 2, 0, " 1.接受交易 ");
    ScreenPrintAt(0, 4, 0, " 2.拒绝交易 ");
    return WaitOneOrTwo(0) == '1' ? 1 : 2;
}

int cEmvLib_DispText(int column, int line, int attribute, const char* text, const char* altText) {
    const char* shown = glTermInfo[0] ? altText : text;
    return LcdPrintAt(column, 8 * (line % 32), attribute, "%s", shown ? shown : "");
}

// Prepares the screen for offline PIN entry and returns 0 with the cursor on the entry line. It
// gives -10 when terminal byte 32 is zero and -4 when no tries are left or the operator cancels;
// cancelling at the retry message gives -11 instead if byte 31 is set.
int ShowPinPrompt(int kind, int retry, int left) {
    if (glTermInfo[32] == 0) return -10;
    LcdClear();
    if (retry) {
        if (left == 0) return -4;
        ScreenPrintAt(0, 1, 0, " 密码不正确!  ");
        if (left > 1) ScreenPrintAt(0, 3, 0, "   (剩余:%d)   ", left);
        else ScreenPrintAt(0, 3, 0, "  重试? ");
        for (;;) {
            int key = GetKey();
            if (key == KEY_CANCEL) {
                LcdClear();
                return glTermInfo[31] ? -11 : -4;
            }
            if (key == KEY_ENTER) break;
        }
        LcdClear();
    }
    if (glTermInfo[33] == 0) ScreenPrintAt(0, 2, 0, "  等待输入密码.. ");
    LcdClear();
    // The confirmation is remembered in glAmountConfirmed, so a second PIN prompt does not ask
    // again. Type 9, titled as a balance query, has no amount to confirm.
    if (!glAmountConfirmed && stTemp.iTransNo != 9) {
        char amount[32];
        snprintf(amount, sizeof amount, "%lu.%02lu", glEmvAmount / 100, glEmvAmount % 100);
        ScreenPrintAt(0, 0, 0, " 金额: %10s", amount);
        ScreenPrintAt(0, 2, 0, "  金额确认? ");
        for (;;) {
            int key = GetKey();
            if (key == KEY_CANCEL) return -4;
            if (key == KEY_ENTER) break;
        }
        glAmountConfirmed = 1;
    }
    LcdClear();
    ScreenPrintAt(0, 0, 0, "%s", kind == 0 ? "  (脱机明文)  " : "  (脱机密文)  ");
    ScreenPrintAt(0, 2, 0, "输入pin:");
    ScreenGotoLine(0, 4);
    return 0;
}

// Returns the tries left plus one, so 1 means blocked and three tries give 4. It gives 3 if
// reading the counter is switched off, -20 if the card command fails, and -6 if the card refuses
// or sends no usable counter.
int GetPinTryCount() {
    if (stEmvParam.bReadPinTryCount == 0) return 3;
    APDU_SEND send{};
    // This is the GET DATA command for tag 9F17, the PIN try counter.
    memcpy(send.Command, "\x80\xCA\x9F\x17", 4);
    send.Lc = 0;
    send.Le = 256;
    APDU_RESP resp{};
    if (Icc_Command(0, &send, &resp) != 0) return -20;
    if (resp.SWA != 0x90 || resp.SWB != 0x00) return -6;
    // The walk's callback captures nothing, so it reaches these variables only because they are
    // static. They keep their values between calls and must therefore be reset here each time.
    static int counter;
    static int found;
    counter = -1;
    found = 0;
    int length = resp.LenOut < sizeof resp.DataOut ? resp.LenOut : static_cast<int>(sizeof resp.DataOut);
    WalkTlvAll(resp.DataOut, length,
               [](unsigned tag, const uint8_t* value, int len) {
                   if (tag == 0x9F17) {
                       found = 1;
                       counter = len == 1 ? value[0] : -1;
                   }
                   return 0;
               },
               1);
    if (!found || counter < 0) return -6;
    uint8_t value = static_cast<uint8_t>(counter);
    EmvLib_SetTLV(0x9F17, &value, 1);
    if (counter == 0) {
        uint8_t tvr[128];
        int tvrLen = 0;
        // If the terminal verification results cannot be read as five bytes, start from zeros. Bit
        // 0x20 of the third byte records that the PIN try limit is exceeded.
        if (EmvLib_GetTLV(0x95, tvr, &tvrLen) != 0 || tvrLen != 5) memset(tvr, 0, 5);
        tvr[2] |= 0x20;
        EmvLib_SetTLV(0x95, tvr, 5);
        return 1;
    }
    return counter + 1;
}

int cEmvLib_OfflinePlainPin() {
    int r = GetPinTryCount();
    if (r == -20 || r == -1) return r;
    // A card that does not reveal its counter (-6) is treated as having three tries left, so entry
    // goes ahead. Only a failed card command is passed back, and a blocked PIN ends with -38
    // before any prompt.
    if (r < 0) r = 4;
    if (r == 1) return -38;
    return ShowPinPrompt(0, 0, 0);
}

// Reads `tryResult` in the coding of GetPinTryCount and does not query the card itself.
int cEmvLib_OfflineEncPin(int, int tryResult) {
    int r = tryResult;
    if (r == -20 || r == -1) return r;
    if (r < 0) r = 4;
    if (r == 1) return -38;
    return ShowPinPrompt(2, 0, 0);
}

// Reader 1 is the contact slot; other values mean the contactless reader, which is restarted and
// then polled. For contactless cards `atr` is not filled.
int cEmvLib_CardReset(int reader, int, unsigned char* atr) {
    if (reader == 1) return Icc_Reset(1, 1, atr) != 0 ? -19 : 0;
    Picc_Remove();
    Picc_Close();
    Picc_Open();
    int i = 0;
    while (Picc_Check('A', nullptr, nullptr) != 0) {
        // Gives up at the 101st failed check, after 100 pauses of 10 ms, so about one second plus
        // the time of the checks.
        if (++i >= 101) return -19;
        DelayMs(10);
    }
    return Picc_Reset() != 0 ? -19 : 0;
}

int cEmvLib_CardClose(int reader) {
    if (reader == 1) {
        Icc_Close(1);
        return 0;
    }
    return Picc_Close();
}

int cEmvLib_CardCommand(int reader, APDU_SEND* command, APDU_RESP* response) {
    if (reader == 1) return Icc_Command(1, command, response);
    return Picc_Command(command, response);
}

// Returns 0 when the host approves, 1 when the exchange or its data fails, and 3 when the host
// declines or PIN re-entry fails; for types 66 and 69 a failed first PIN entry returns EnterPIN's
// own code. The kernel's buffers must hold 2 bytes of response code, 6 of authorisation code, 16
// of issuer data and 512 of scripts.
int cEmvLib_OnlineProc(char* rspCode, char* authCode, int* authCodeLen, unsigned char* issuerAuth,
                       int* issuerAuthLen, unsigned char* script, int* scriptLen) {
    memset(glOnlineCrypt, 0, sizeof glOnlineCrypt);
    uint8_t value[256];
    int length = 0;
    if (EmvLib_GetTLV(0x9F26, value, &length) == 0 && length == 8) memcpy(glOnlineCrypt, value, 8);
    // Set before anything is sent, so it says that this callback ran, not that the host answered.
    glWentOnline = 1;
    memset(rspCode, 0, 2);
    *authCodeLen = *issuerAuthLen = *scriptLen = 0;
    glHostApproved = 0;
    glIssuerAuthLen = glIssuerScriptLen = 0;
    int type = stTemp.iTransNo;
    Log("IC卡联机cEmvLib_OnlineProc--stTemp.iTransNo:%d", type);
    if (type == 9) {
        static const uint8_t zero[6] = {};
        EmvLib_SetTLV(0x9F03, zero, 6);
    }
    uint8_t icc[255];
    int iccLen = 0;
    if (PackTagList(type >= 68 && type <= 71 ? TAGS_B : TAGS_A, icc, &iccLen, sizeof icc) != 0) return 1;
    // Field 55 starts with its length in two bytes, high byte first: 130 bytes of data give 00 82.
    // The 255-byte limit on `icc` is also what lets the length fit the record's single length
    // byte.
    glSendPack.sField55[0] = static_cast<uint8_t>(iccLen >> 8);
    glSendPack.sField55[1] = static_cast<uint8_t>(iccLen);
    memcpy(glSendPack.sField55 + 2, icc, static_cast<size_t>(iccLen));
    memcpy(PosCom.stTrans.sIccData, icc, static_cast<size_t>(iccLen));
    PosCom.stTrans.ucIccDataLen = static_cast<uint8_t>(iccLen);
    if (type == 1 || type == 9) {
        memset(glSendPack.sField62, 0, sizeof glSendPack.sField62);
        snprintf(glSendPack.sField62, sizeof glSendPack.sField62, "%.*s", static_cast<int>(sizeof PosCom.szHolderId),
                 PosCom.szHolderId);
    }
    // These two types ask for the PIN here, ahead of SetPinFields, which builds the PIN block and
    // entry mode from the result.
    if (type == 69 || type == 66) {
        int r = EnterPIN(type == 69 ? 0 : 0x80);
        if (type == 66) Log("EnterPIN ucRet=%d", r);
        if (r != 0) return r;
    }
    SetPinFields();
    SendScriptAdvice();
    PosCom.stTrans.iTransNo = stTemp.iTransNo;
    memcpy(PosCom.stSendPackSave, &glSendPack, sizeof glSendPack);
    Log("IC卡联机cEmvLib_OnlineProc--stTransCtrl.bEmvAppLoaded:%d", stTransCtrl.bEmvAppLoaded);
    Log("IC卡联机cEmvLib_OnlineProc--stTransCtrl.bEmvCapkLoaded:%d", stTransCtrl.bEmvCapkLoaded);
    if (!stTransCtrl.bEmvAppLoaded || !stTransCtrl.bEmvCapkLoaded) {
        DownloadMissingEmvData();
        // The trace number is taken again after the download so that the request carries the
        // current one. Field 11 holds its last six digits: 42 becomes "000042" and 1234567 becomes
        // "234567".
        PosCom.stTrans.lTraceNo = static_cast<uint32_t>(stTermParams.lNowTraceNo);
        snprintf(glSendPack.sField11, sizeof glSendPack.sField11, "%06ld", static_cast<long>(stTermParams.lNowTraceNo % 1000000));
    }
    // Response 55 means a wrong PIN. At most two re-entries are allowed, so the request goes out
    // no more than three times, each repeat with fresh PIN fields and trace number.
    for (int reentries = 0;;) {
        ScreenClearLines(2, 13);
        ScreenPrintAt(0, 2, 0, " 处理中,稍候");
        LcdDrawRect(0, 0, 128, 112);
        int r = SendRecvPacket();
        Log("SendRecvPacket ucRet=%d", r);
        // Without a usable reply the outcome at the host is unknown, so dup_file stays and the
        // reversal reason is updated. A reply other than "00", or an abandoned PIN re-entry,
        // removes the file.
        if (r != 0) {
            ShowResultMsg(r, 0);
            UpdateReversalReason(r);
            PosCom.bOnlineTxn = 1;
            return 1;
        }
        if (memcmp(PosCom.szRspCode, "55", 2) != 0 || reentries >= 2) break;
        Log("---------重新输入密码:%d---------", reentries + 1);
        int pin = EnterPIN(0x81);
        Log("cEmvLib_OnlineProc EnterPIN ucRet:%d", pin);
        if (pin != 0) {
            File_Remove("dup_file");
            return 3;
        }
        SetPinFields();
        ++stTemp.ucPinRetry;
        ++reentries;
        PosCom.stTrans.lTraceNo = static_cast<uint32_t>(stTermParams.lNowTraceNo);
        snprintf(glSendPack.sField11, sizeof glSendPack.sField11, "%06ld", static_cast<long>(stTermParams.lNowTraceNo % 1000000));
    }
    memcpy(rspCode, glRecvPack.szRspCode, 2);
    if (memcmp(glRecvPack.szRspCode, "00", 2) != 0) File_Remove("dup_file");
    // The length is again two bytes, high byte first: 01 10 means 272. It must fit behind its own
    // prefix before the data is walked.
    int f55 = glRecvPack.sField55[0] << 8 | glRecvPack.sField55[1];
    if (f55 > static_cast<int>(sizeof glRecvPack.sField55) - 2) return 1;
    if (WalkTlvAll(glRecvPack.sField55 + 2, f55, CollectIssuerData, 1) < 0) return 1;
    memcpy(issuerAuth, glIssuerAuthData, static_cast<size_t>(glIssuerAuthLen));
    *issuerAuthLen = glIssuerAuthLen;
    memcpy(script, glIssuerScript, static_cast<size_t>(glIssuerScriptLen));
    *scriptLen = glIssuerScriptLen;
    // Reached for approvals and declines alike; the issuer data has already been handed to the
    // kernel in both cases.
    PosCom.bEmvAfterOnline = 1;
    PosCom.bOnlineTxn = 1;
    int result = 3;
    if (memcmp(glRecvPack.szRspCode, "00", 2) == 0) {
        // The zeroed seventh byte bounds strlen at 6, so a shorter code such as "123" reports
        // length 3. The kernel's copy gets six bytes and no terminator.
        char auth[7] = {};
        memcpy(auth, glRecvPack.sField38, 6);
        memcpy(authCode, auth, 6);
        *authCodeLen = static_cast<int>(strlen(auth));
        glHostApproved = 1;
        result = 0;
    }
    Log("IC卡联机cEmvLib_OnlineProc3--PosCom.bOnlineTxn:%d", PosCom.bOnlineTxn);
    return result;
}
