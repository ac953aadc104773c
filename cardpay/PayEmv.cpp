/*
 * Carries a chip card transaction through the EMV kernel, from selecting the application to
 * storing the outcome. InsertCardProc (contact) or CLCardProc (contactless) runs first and fills
 * PosCom with card number, tracks, AID and the path; ProcEmvTran then runs the kernel's
 * transaction on that path and saves a record, a reversal or both. Issuer script results are
 * stored by SaveScriptAdvice and sent to the host later by SendScriptAdvice. The steps share
 * PosCom, stTemp.iTransNo and glSendPack, and several of them change the transaction type on the
 * way, so the order of calls matters.
 */
#include "PayEmv.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayCard.h"
#include "PayConvert.h"
#include "PayEmvCallbacks.h"
#include "PayEmvParam.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayHostCalls.h"
#include "PayRecords.h"
#include "PayScreens.h"
#include "PaySecure.h"
#include "PayTlv.h"
#include "PayTrans.h"
#include "oslayer/emvkernel.h"
#include "oslayer/payment.h"

namespace {

const char kPureEcashAid[] = "A000000333010106";

void Log(const char* format, int value) {
    if (glLogOff <= 0) DebugLogA(format, value);
}

bool In(int type, std::initializer_list<int> types) {
    for (int t : types)
        if (t == type) return true;
    return false;
}

void Notice(const char* text, int line, int seconds) {
    ScreenClearLines(2, 13);
    ScreenShowLine(text, line, 0, 0);
    WaitKeyOrTimeout(seconds);
}

// Leaves szAID as it was when the tag is missing. The buffer holds the longest AID, 16 bytes, as
// 32 hex digits plus a terminator.
bool ReadAid() {
    char aid[33];
    if (!TagHexText(0x4F, aid, sizeof aid)) return false;
    TrimRight(aid, 'F');
    strcpy(PosCom.stTrans.szAID, aid);
    return true;
}

// Compares the prefix only, so an AID with more digits after these 16 also matches.
bool IsPureEcash() { return strncmp(PosCom.stTrans.szAID, kPureEcashAid, strlen(kPureEcashAid)) == 0; }

// 0 when the e-cash balance covers the amount (and is kept in the record).
bool BalanceTooLow() {
    uint8_t balance[6];
    int r = EmvLib_GetBalance(balance);
    Log("CLCardProc--EmvLib_GetBalance ret:%d", r);
    // A balance that cannot be read counts as not too low, and the transaction goes on.
    if (r != 0) return false;
    memcpy(PosCom.stTrans.sCardBalance, balance, 6);
    // Both values are six BCD bytes with the highest digits first, so a byte compare orders them
    // as numbers: 00 00 00 00 10 00 against an amount of 00 00 00 00 25 00 is below zero, hence
    // too low.
    return memcmp(balance, PosCom.stTrans.sAmount, 6) < 0;
}

void SetIccData(TagListId list) {
    int n = 0;
    // If packing fails the length becomes 0, so a partly filled buffer is not taken for card data.
    if (PackTagList(list, PosCom.stTrans.sIccData, &n, sizeof PosCom.stTrans.sIccData) != 0) n = 0;
    PosCom.stTrans.ucIccDataLen = static_cast<uint8_t>(n);
}

void StepTrace() {
    IncTraceNo();
}

// Copies the tag only when its length is exactly `size`; otherwise `out` keeps its earlier
// content.
void ReadTag(unsigned tag, uint8_t* out, int size) {
    uint8_t value[256];
    int n = 0;
    if (EmvLib_GetTLV(tag, value, &n) == 0 && n == size) memcpy(out, value, static_cast<size_t>(size));
}

void SaveCardResults() {
    ReadTag(0x9F26, PosCom.stTrans.sAppCrypt, 8);
    ReadTag(0x8A, PosCom.stTrans.sArc, 2);
    ReadTag(0x95, PosCom.stTrans.sTVR, 5);
    ReadTag(0x9B, PosCom.stTrans.sTSI, 2);
    ReadTag(0x9F36, PosCom.stTrans.sATC, 2);
    ReadTag(0x9F33, PosCom.stTrans.sTermCap, 3);
}

int SaveRecordOrWarn(const char* logFormat) {
    int r = SaveLogFile();
    if (logFormat) Log(logFormat, r);
    if (r != 0) ShowNoticeCentred("文件操作失败", 2);
    return r;
}

// Turns kernel errors into this program's result codes: -8 gives 28, the code InsertCardProc also
// uses for a blacklisted card, and results not named here give 2.
int FailCode(int r) {
    if (r == -1 || r == -6) return 24;
    if (r == -8) return 28;
    return 2;
}

}  // namespace

// `capacity` counts the terminator, so a 10-byte value needs 21. On false, `out` is untouched.
bool TagHexText(unsigned tag, char* out, int capacity) {
    uint8_t value[256];
    int n = 0;
    if (EmvLib_GetTLV(tag, value, &n) != 0 || n < 0 || 2 * n + 1 > capacity) return false;
    BcdToAsciiZ(out, value, 2 * n);
    return true;
}

// Needs szAID and szCardNo to be set already. The AID decides first: a card number starting with 4
// is still CUP when the AID starts with A000000333. Numbers that match no prefix also stay CUP.
void GetCardOrg() {
    const char* aid = PosCom.stTrans.szAID;
    const char* pan = PosCom.stTrans.szCardNo;
    const char* org = "CUP";
    if (strncmp(aid, "A000000333", 10) == 0) org = "CUP";
    else if (pan[0] == '4') org = "VIS";
    else if (pan[0] == '5') org = "MCC";
    else if (!strncmp(pan, "34", 2) || !strncmp(pan, "37", 2)) org = "AMX";
    else if (!strncmp(pan, "30", 2) || !strncmp(pan, "36", 2) || !strncmp(pan, "38", 2) || !strncmp(pan, "39", 2))
        org = "DCC";
    else if (!strncmp(pan, "35", 2)) org = "JCB";
    strcpy(PosCom.stTrans.szCardOrg, org);
}

// Fills card number, track 2, sequence number, expiry and names from the kernel's tags. Returns -1
// when the two card numbers differ, -2 when neither 57 nor 5A is there, -3 when track 2 yields no
// number and -4 when a needed AID is missing.
int GetEmvTrackData() {
    ST_TRANS_RECORD& t = PosCom.stTrans;
    char track[sizeof PosCom.szTrack2] = {};
    bool has57 = TagHexText(0x57, track, sizeof track);
    if (has57) {
        // Tag 57 is padded with F to whole bytes and separates the number with D; the rest of the
        // program gets the usual '=' form, so 6225...D2512...F becomes 6225...=2512...
        TrimRight(track, 'F');
        char* d = strchr(track, 'D');
        if (d) *d = '=';
        strcpy(PosCom.szTrack2, track);
    }
    char pan[41] = {};
    bool fromPan = TagHexText(0x5A, pan, sizeof pan);
    if (fromPan) {
        TrimRight(pan, 'F');
        // The card holds its number twice; a mismatch ends the read, and InsertCardProc reports it
        // as 24.
        if (has57 && !CheckTrack2Pan(PosCom.szTrack2, pan)) return -1;
        memset(t.szCardNo, 0, sizeof t.szCardNo);
        snprintf(t.szCardNo, sizeof t.szCardNo, "%.19s", pan);
    } else {
        if (!has57) return -2;
        char cardNo[sizeof t.szCardNo] = {};
        if (ExtractTrackPan(cardNo, PosCom.szTrack2, "") != 0 || !cardNo[0]) return -3;
        strcpy(t.szCardNo, cardNo);
    }
    uint8_t value[256];
    int n = 0;
    // A separate flag is needed because 0 is a valid sequence number.
    t.bPanSeqPresent = 0;
    if (EmvLib_GetTLV(0x5F34, value, &n) == 0 && n == 1) {
        t.ucPanSeqNo = value[0];
        t.bPanSeqPresent = 1;
    }
    char expiry[16] = {};
    // 5F24 is YYMMDD and only YYMM is kept: 251231 becomes 2512. When the number came from track 2
    // the expiry is not set here.
    if (fromPan && TagHexText(0x5F24, expiry, sizeof expiry) && strlen(expiry) >= 4) {
        memcpy(t.szExpDate, expiry, 4);
        t.szExpDate[4] = 0;
    }
    memset(t.szAppLabel, 0, sizeof t.szAppLabel);
    memset(t.szAppName, 0, sizeof t.szAppName);
    if (EmvLib_GetTLV(0x50, value, &n) == 0) memcpy(t.szAppLabel, value, static_cast<size_t>(n < 16 ? n : 16));
    if (EmvLib_GetTLV(0x9F12, value, &n) == 0) memcpy(t.szAppName, value, static_cast<size_t>(n < 16 ? n : 16));
    if (glLogOff <= 0) {
        DebugLogA("GetEmvTrackData --APPLAB: %s", t.szAppLabel);
        DebugLogA("GetEmvTrackData --APPNAME: %s", t.szAppName);
    }
    bool hasAid = ReadAid();
    // Types 1, 2 and 9 may go on without an AID, and for them the card organisation is not set
    // here.
    if (!In(stTemp.iTransNo, {1, 2, 9})) {
        if (!hasAid) return -4;
        GetCardOrg();
    }
    return 0;
}

// Prepares a contact card up to the point where ProcEmvTran can run. Returns 0 when ready, 91 when
// the chip cannot be used, 1 for a cancel, and other codes for a refusal.
int InsertCardProc() {
    if (glLogOff <= 0) DebugLogA("***************插卡开始***********");
    EmvLib_TransInit();
    glWentOnline = 0;
    // Once a chip read has set this flag, later calls return 91 without trying the chip again.
    if (PosCom.ucFallBack == 1) return 91;
    PosCom.ucCardInput = 0;
    int type = stTemp.iTransNo;
    DispTransTitle();
    ShowIccProcessing();
    EmvLib_GetParam(&stEmvParam);
    stEmvParam.ucReaderMode = 2;
    // This applies to application selection and card reading; ProcEmvTran sets ForceOnline again
    // by its own rule, so type 67 has 0 here and 1 there.
    stEmvParam.ForceOnline = In(type, {2, 9, 68, 69, 70, 71, 75, 76}) ? 1 : 0;
    if (type == 1 || type == 9) stEmvParam.ucCheckLimit = 0;
    EmvLib_SetParam(&stEmvParam);
    // Types 68 and 69 need the amount before the application is selected; type 70 asks for it
    // further down, after the card number has been shown.
    if (type == 68 || type == 69) {
        int r = AppCheckGetAmount();
        if (r != 0) return r;
        EmvLib_CoreGetAmt();
    }
    if (glLogOff <= 0)
        DebugLogA("插卡处理InsertCardProc--EmvLib_AppSel Slot:%d, lNowTraceNo:%d", 1, stTermParams.lNowTraceNo);
    int r = EmvLib_AppSel(1, static_cast<unsigned long>(stTermParams.lNowTraceNo));
    Log("插卡处理InsertCardProc--EmvLib_AppSel ret:%d", r);
    PosCom.ucAppPath = static_cast<uint8_t>(EmvLib_GetPath());
    Log("插卡处理InsertCardProc--EmvLib_GetPath:%d", PosCom.ucAppPath);
    DispTransTitle();
    // These results switch to fallback. The card must be taken out before 91 is returned.
    if (r == -1 || r == -3 || r == -6 || r == -19 || r == -20) {
        PosCom.ucFallBack = 1;
        ScreenClearLines(2, 13);
        ScreenShowLine(r == -3 ? "无此AID" : "读芯片卡失败", 3, 1, 0);
        ScreenShowLine("请取出卡", 5, 1, 0);
        WaitIccRemoved();
        return 91;
    }
    if (r == -4 || r == -5) return 1;
    if (r == -21) {
        Notice("    卡被锁定", 4, 1);
        return 29;
    }
    if (r == -2) {
        Notice("    应用锁定", 4, 2);
        return 32;
    }
    if (r == -27) return 30;
    if (r != 0) return 2;
    if (!In(type, {67, 68, 70, 71, 72, 73})) {
        if (!ReadAid()) return 25;
        if (glLogOff <= 0) DebugLogA("InsertCardProc--AID: %s", PosCom.stTrans.szAID);
        if (IsPureEcash()) {
            ScreenClearLines(2, 13);
            ScreenShowLine("纯电子现金卡", 4, 0, 0);
            ScreenShowLine("无法做此交易", 6, 0, 0);
            WaitKeyOrTimeout(1);
            return 2;
        }
    }
    if (type == 66 || type == 67) {
        if (!ReadAid()) return 25;
        // Only an AID with the e-cash prefix has its balance checked before the transaction.
        if (IsPureEcash() && BalanceTooLow()) {
            Notice("余额不足", 4, 1);
            return 2;
        }
    }
    SetAidPinCapability();
    ShowIccProcessing();
    r = EmvLib_ReadAppData();
    Log("插卡处理InsertCardProc--EmvLib_ReadAppData ret:%d", r);
    if (r == -4 || r == -5) return 1;
    // Unlike the same results from EmvLib_AppSel, which return 29 and 32, these two only add a
    // notice and still return 2.
    if (r == -21) Notice("    卡被锁定", 4, 1);
    if (r == -2) Notice("    应用锁定", 4, 1);
    if (r != 0) return 2;
    SetTransTypeTag();
    r = GetEmvTrackData();
    Log("插卡处理InsertCardProc--GetEmvTrackData ret:%d", r);
    if (r == -1) return 24;
    if (r < 0) return 2;
    // Kept apart because the next GetEmvTrackData call overwrites szCardNo and szTrack2.
    if (type == 95) {
        strcpy(PosCom.stTrans.szTransferCardNo, PosCom.stTrans.szCardNo);
        snprintf(PosCom.stTrans.szTransferTrack2, sizeof PosCom.stTrans.szTransferTrack2, "%.50s", PosCom.szTrack2);
        snprintf(PosCom.stTrans.szTransferTrack3, sizeof PosCom.stTrans.szTransferTrack3, "%.120s", PosCom.szTrack3);
    }
    if (type == 66 || type == 67) {
        r = CheckBlackList();
        Log("插卡处理InsertCardProc--CheckBlackList ret:%d", r);
        if (r != 0) {
            Notice("该卡被列入黑名单", 4, 1);
            return 28;
        }
    }
    if (DispCardNumber(PosCom.stTrans.szCardNo) != 0) return 1;
    if (type == 70) {
        r = AppCheckGetAmount();
        if (r != 0) return r;
        EmvLib_CoreGetAmt();
        r = EnterPIN(0);
        if (r != 0) return r;
    }
    strcpy(PosCom.stTrans.szInCardNo, PosCom.stTrans.szCardNo);
    if (type == 3 || type == 23 || type == 4) {
        if (glLogOff <= 0) DebugLogA("插卡处理InsertCardProc--GetOrignTxnDate start");
        if (type == 4) memcpy(PosCom.stTrans.szOldDate, "0000", 5);
        if ((r = EnterOrigDate()) != 0) return r;
        if ((r = EnterAuthCode()) != 0) return r;
    } else if (type == 7) {
        if (glLogOff <= 0) DebugLogA("插卡处理InsertCardProc--GetSysRefNo start");
        if ((r = EnterOrigRefNo()) != 0) return r;
        if ((r = EnterOrigDate()) != 0) return r;
    }
    // The listed types either asked for their amount above or skip this step. The others take the
    // amount the program was started with, and sAmount must be filled before EmvLib_CoreGetAmt is
    // called.
    if (!In(type, {5, 6, 9, 67, 68, 69, 70, 71, 74, 76, 79, 80, 95})) {
        if (glLogOff <= 0) DebugLogA("插卡处理InsertCardProc--AppCheckGetAmount start");
        char digits[13];
        snprintf(digits, sizeof digits, "%012ld", DigitsToLong(szInvokeAmount, 12));
        AsciiToBcd(PosCom.stTrans.sAmount, digits, 12);
        EmvLib_CoreGetAmt();
    }
    // A limit of 0 means no limit. With 50000, an amount of 50000 passes and 50001 is refused.
    if (type == 7 && stTermParams.lRefundLimit != 0 &&
        BcdToLong(PosCom.stTrans.sAmount, 6) > static_cast<unsigned long>(stTermParams.lRefundLimit)) {
        ScreenClearLines(2, 13);
        ScreenShowLine("输入金额无效", 2, 0, 0);
        ShowNotice("超退货额度", 2);
        return 39;
    }
    if (In(type, {1, 2, 9, 67, 68, 69, 70, 71, 75, 77, 78, 81})) {
        r = EmvLib_CardAuth();
        Log("插卡处理InsertCardProc--EmvLib_CardAuth ret:%d", r);
        if (r == -21) Notice("    卡被锁定", 4, 1);
        if (r == -2) Notice("    应用锁定", 4, 1);
        if (r != 0) return 2;
    }
    // Zeroed at the start and set to 2 only here, after the steps above have passed.
    PosCom.ucCardInput = 2;
    PosCom.stTrans.ucCardInputSave = 2;
    return 0;
}

// Selects twice: the first selection lets types 66 and 67 read AID and balance, so a card with too
// little money is turned away before the real selection.
int CLCardProc() {
    glWentOnline = 0;
    ShowIccProcessing();
    int r = EmvLib_AppSelForLog(2);
    Log("CLCardProc--EmvLib_AppSelForLog ret:%d", r);
    int type = stTemp.iTransNo;
    if (type == 66 || type == 67) {
        if (!ReadAid()) return 25;
        if (IsPureEcash() && BalanceTooLow()) {
            Notice(" 余额不足 ", 4, 1);
            return 39;
        }
    }
    r = EmvLib_AppSel(2, static_cast<unsigned long>(stTermParams.lNowTraceNo));
    if (r == -28) return 27;
    if (r != 0) return 26;
    PosCom.ucAppPath = static_cast<uint8_t>(EmvLib_GetPath());
    // The blacklist check needs the card number, so the tags are read here and once more after
    // EmvLib_CardAuth, when the kernel may hold more of them.
    r = GetEmvTrackData();
    Log("CLCardProc--GetEmvTrackData ret:%d", r);
    if ((type == 66 || type == 67) && CheckBlackList() != 0) {
        Notice("该卡被列入黑名单", 4, 1);
        ShowNoticeCentred("交易拒绝", 2);
        RemovePiccCard();
        return 39;
    }
    if (EmvLib_ReadAppData() != 0) return 2;
    // The customer may take the card away from here on; a new step that needs the card belongs
    // above this prompt.
    ScreenShowLine("   请移开IC卡   ", 4, 0, 0);
    Beep();
    if (EmvLib_CardAuth() != 0) return 2;
    GetEmvTrackData();
    PosCom.ucCardInput = PosCom.ucCardSource;
    return 0;
}

// Runs the kernel's transaction and settles what is stored. Returns 0 when it stands, 1 for kernel
// results -4 and -5, 39 when it was terminated, or the code from FailCode.
int ProcEmvTran() {
    int type = stTemp.iTransNo;
    EmvLib_GetParam(&stEmvParam);
    // Together with the test for 66 below, types 1 and 66 may finish offline, while the others are
    // forced online.
    stEmvParam.ForceOnline = type == 1 ? 0 : 1;
    Log("stEmvParam.ForceOnline:%d", stEmvParam.ForceOnline);
    if (type == 66) stEmvParam.ForceOnline = 0;
    EmvLib_SetParam(&stEmvParam);
    strcpy(PosCom.szRspCode, "00");
    PosCom.stTrans.iTransNo = stTemp.iTransNo;
    glHostApproved = 0;
    int r;
    if (PosCom.ucAppPath == 1) {
        r = EmvLib_ProcCLTrans();
        // A contactless decline is recorded at once, under a new trace number and marked as
        // failed. SaveFailEmvData is skipped for path 1 further down.
        if (r == EMV_ERR_DECLINED) {
            SetIccData(TAGS_C);
            StepTrace();
            PosCom.stTrans.bTxnFailed = 1;
            UpperCardOrg();
            SaveRecordOrWarn(nullptr);
            AddTotalLimit();
        }
    } else {
        r = EmvLib_ProcTrans();
        Log("EmvLib_ProcTrans iRet:%d", r);
    }
    if (r == -4 || r == -5) return 1;
    if (r == -20) {
        ShowNoticeCentred("交易终止", 2);
        return 39;
    }
    if (r == 0) {
        // Must come before the script checks: it calls SaveScriptAdvice, which puts the script
        // result into tag DF31 that is read below.
        SaveEmvTranData();
        uint8_t result[128];
        int n = 0;
        if (EmvLib_GetScriptResult(result, &n) != 0) {
            File_Remove("dup_file");
            return 0;
        }
        uint8_t df31[256];
        int len = 0;
        if (EmvLib_GetTLV(0xDF31, df31, &len) != 0 || len < 1) return 2;
        // A first byte of 0x20 counts as a script that was carried out, so the pending reversal in
        // dup_file is dropped; another value keeps it.
        if (df31[0] == 0x20) {
            File_Remove("dup_file");
            return 0;
        }
        // The sale stands but the issuer's script did not run: the pending
        // reversal stays, now carrying the script result, so a card left in an
        // inconsistent state can still be put right by the host.
        static ST_POS_COM live;
        // SaveReversalIccData loads the stored reversal and turns response code 00 into 06, so the
        // finished sale is copied first and put back afterwards. The copy is static to keep it off
        // the stack.
        live = PosCom;
        SaveReversalIccData();
        PosCom = live;
        if (type == 68 || type == 69 || type == 70) return 2;
        return 0;
    }
    Log("PosCom.ucAppPath:%d", PosCom.ucAppPath);
    Log("PosCom.bOnlineTxn:%d", PosCom.bOnlineTxn);
    if (PosCom.ucAppPath != 1) SaveFailEmvData();
    // Both reversal saves may set the response code to 06; the code from this transaction is
    // restored before returning.
    char rsp[3];
    memcpy(rsp, PosCom.szRspCode, sizeof rsp);
    // The host approved but the transaction failed at the card, so the host has to undo it. The
    // reversal is written first because SaveReversalIccData only adds card data to one that
    // exists.
    if (glHostApproved && NeedReversal(type)) {
        if (glLogOff <= 0) DebugLogA("ProcEmvTran--SaveReversalData");
        strcpy(PosCom.szRspCode, "06");
        SaveReversalData();
    }
    SaveReversalIccData();
    memcpy(PosCom.szRspCode, rsp, sizeof rsp);
    return FailCode(r);
}

void SaveEmvTranData() {
    ST_TRANS_RECORD& t = PosCom.stTrans;
    int type = stTemp.iTransNo;
    bool online = PosCom.bOnlineTxn != 0;
    if (online && type == 66) {
        SetIccData(TAGS_C);
        StepTrace();
    }
    // Only the record is turned into type 1 here; stTemp.iTransNo stays 66 or 67. The offline type
    // 1 below changes both to 57.
    if ((type == 66 || type == 67) && online) t.iTransNo = 1;
    if (!online && type == 1) {
        stTemp.iTransNo = t.iTransNo = 57;
        SetIccData(TAGS_D);
        StepTrace();
    }
    if (!online && (type == 66 || type == 67)) {
        SetIccData(TAGS_C);
        StepTrace();
    }
    if (online && (type == 1 || type == 2)) SetIccData(TAGS_A);
    if (type >= 68 && type <= 71) EmvLib_GetBalance(t.sCardBalance);
    uint8_t value[256];
    int n = 0;
    // Bytes 10 to 14 of 9F10 hold the balance, hence the minimum of 15. A leading zero byte fills
    // it up to six: 00 00 01 23 45 becomes 00 00 00 01 23 45.
    if (type == 67 && EmvLib_GetTLV(0x9F10, value, &n) == 0 && n >= 15) {
        t.sCardBalance[0] = 0;
        memcpy(t.sCardBalance + 1, value + 10, 5);
    }
    if (type == 66 && EmvLib_GetTLV(0x9F5D, value, &n) == 0 && n == 6) memcpy(t.sCardBalance, value, 6);
    if (type == 66 || type == 67) {
        // The e-cash data block: unpredictable number, AIP, PAN sequence, issuer data.
        ReadTag(0x9F37, t.sUnpredictNo, 4);
        ReadTag(0x82, t.sAIP, 2);
        if (EmvLib_GetTLV(0x5F34, value, &n) == 0 && n == 1) t.ucCardSeqNo = value[0];
        memset(t.szIssuerAppData, 0, sizeof t.szIssuerAppData);
        // 9F10 is at most 32 bytes on a card; only what fits the record's text is kept.
        if (EmvLib_GetTLV(0x9F10, value, &n) == 0 && n > 0) {
            int digits = 2 * n < static_cast<int>(sizeof t.szIssuerAppData) - 1 ? 2 * n
                                                                               : static_cast<int>(sizeof t.szIssuerAppData) - 1;
            BcdToAsciiZ(t.szIssuerAppData, value, digits);
        }
    }
    SaveCardResults();
    SaveScriptAdvice();
}

void SaveFailEmvData() {
    Log("保存SaveFailEmvData--PosCom.bOnlineTxn:%d", PosCom.bOnlineTxn);
    Log("保存SaveFailEmvData--PosCom.stTrans.iTransNo:%d", PosCom.stTrans.iTransNo);
    int type = stTemp.iTransNo;
    // Only offline failures of these types get a record. It is stored as type 57 with the declined
    // flag, under a new trace number.
    if (PosCom.bOnlineTxn || !In(type, {1, 66, 67})) return;
    stTemp.iTransNo = PosCom.stTrans.iTransNo = 57;
    PosCom.stTrans.bOfflineDeclined = 1;
    SetIccData(TAGS_D);
    StepTrace();
    SaveCardResults();
    SaveScriptAdvice();
    UpperCardOrg();
    SaveRecordOrWarn("保存SaveFailEmvData--SaveLogFile ret:%d");
}

int SaveReversalIccData() {
    if (PosCom.bUploadingOffline == 0) SaveScriptAdvice();
    // File_Exist gives 0 when the file is there; without a pending reversal there is nothing to
    // add to.
    if (File_Exist("dup_file") != 0) return 0;
    uint8_t buffer[sizeof PosCom.sRevIccData];
    int n = 0;
    int type = stTemp.iTransNo;
    // Packed into a local buffer and copied in after ReadReversalData, so loading the stored
    // reversal cannot overwrite the fresh card data.
    if (PackTagList(type >= 68 && type <= 71 ? TAGS_F : TAGS_E, buffer, &n, sizeof buffer) != 0) return 2;
    if (ReadReversalData() != 0) return 2;
    memcpy(PosCom.sRevIccData, buffer, static_cast<size_t>(n));
    PosCom.iRevIccDataLen = n;
    // An empty or approving code becomes 06; another code already in the reversal is kept.
    if (PosCom.szRspCode[0] == 0 || strcmp(PosCom.szRspCode, "00") == 0) strcpy(PosCom.szRspCode, "06");
    SaveReversalData();
    return 0;
}

int SaveScriptAdvice() {
    uint8_t result[128];
    int n = 0;
    if (EmvLib_GetScriptResult(result, &n) != 0) return 0;
    // Set before packing so the tag list can pick it up; ProcEmvTran reads the same tag
    // afterwards.
    EmvLib_SetTLV(0xDF31, result, n);
    int len = 0;
    if (PackTagList(TAGS_G, PosCom.sScriptData, &len, sizeof PosCom.sScriptData) != 0) return 2;
    PosCom.iScriptDataLen = len;
    // The request just used is stored with the script result, because SendScriptAdvice builds its
    // message from it.
    memcpy(PosCom.stSendPackSave, &glSendPack, sizeof glSendPack);
    return SaveIccScript();
}

// Sends a stored script result as a 0620 message between other transactions. The current context,
// type and request are put aside first and put back at the end, so the caller's transaction can go
// on. Returns 0 when nothing is stored and 13 when it cannot be loaded.
int SendScriptAdvice() {
    if (File_Exist("iccscript") != 0) return 0;
    if (glLogOff <= 0) DebugLogA("脚本通知上送");
    ScreenShowLine("脚本通知上送", 4, 0, 0);
    SaveTransContext();
    ISO8583_MSG request;
    memcpy(&request, &glSendPack, sizeof request);
    if (LoadIccScript() != 0) {
        RestoreTransContext();
        return 13;
    }
    int savedType = stTemp.iTransNo;
    stTemp.iTransNo = 56;
    ISO8583_MSG saved;
    memcpy(&saved, PosCom.stSendPackSave, sizeof saved);
    // Starts from the original request, so fields not set or cleared below go out with their old
    // values.
    memcpy(&glSendPack, &saved, sizeof glSendPack);
    strcpy(glSendPack.szMsgCode, "0620");
    snprintf(glSendPack.sField11, sizeof glSendPack.sField11, "%06ld", static_cast<long>(stTermParams.lNowTraceNo % 1000000));
    snprintf(glSendPack.sField32, sizeof glSendPack.sField32, "%.11s", PosCom.stTrans.szAcqInstId);
    snprintf(glSendPack.sField37, sizeof glSendPack.sField37, "%.12s", PosCom.stTrans.szRefNo);
    snprintf(glSendPack.sField38, sizeof glSendPack.sField38, "%.6s", PosCom.stTrans.szAuthNo);
    int n = PosCom.iScriptDataLen;
    if (n < 0 || n > static_cast<int>(sizeof PosCom.sScriptData)) n = 0;
    // The length goes in front as two bytes, high byte first: 300 becomes 01 2C.
    glSendPack.sField55[0] = static_cast<uint8_t>(n >> 8);
    glSendPack.sField55[1] = static_cast<uint8_t>(n);
    memcpy(glSendPack.sField55 + 2, PosCom.sScriptData, static_cast<size_t>(n));
    char keep[3] = {};
    // Digits 11 and 12 of the old field 60 are carried over: 22000123000601 gives 60, and with
    // current batch 124 the new field is 0000012495160.
    if (strlen(saved.sField60) >= 13) memcpy(keep, saved.sField60 + 11, 2);
    snprintf(glSendPack.sField60, sizeof glSendPack.sField60, "00%06ld951%s", static_cast<long>(stTermParams.lNowBatchNo),
             keep);
    char batch[7] = {};
    if (strlen(saved.sField60) >= 8) memcpy(batch, saved.sField60 + 2, 6);
    char monthDay[5] = {};
    if (strlen(PosCom.stTrans.szDate) >= 8) memcpy(monthDay, PosCom.stTrans.szDate + 4, 4);
    // Points the host to the original transaction by batch, trace number and MMDD: batch 000123,
    // trace 000045 and date 20240315 give 0001230000450315.
    snprintf(glSendPack.sField61, sizeof glSendPack.sField61, "%s%.6s%s", batch, saved.sField11, monthDay);
    // For type 70 the card number is taken from field 62 of the saved request instead of its field
    // 2.
    if (savedType == 70 || PosCom.stTrans.iTransNo == 70)
        snprintf(glSendPack.sField2, sizeof glSendPack.sField2, "%.19s", saved.sField62);
    memset(glSendPack.sField64, 0, sizeof glSendPack.sField64);
    if (IsMacTxn(56)) glSendPack.sField64[1] = 8;
    // These came along with the copied request, tracks and PIN block among them, and do not belong
    // in the advice.
    glSendPack.sField14[0] = glSendPack.sField25[0] = glSendPack.sField26[0] = 0;
    glSendPack.sField35[0] = glSendPack.sField36[0] = glSendPack.sField48[0] = 0;
    memset(glSendPack.sField52, 0, sizeof glSendPack.sField52);
    glSendPack.sField53[0] = glSendPack.sField62[0] = 0;
    int r = SendRecvPacket();
    Log("SendRecvPacket ucRet=%d", r);
    // Removed whatever the send returned, so each stored script result is tried once.
    File_Remove("iccscript");
    RestoreTransContext();
    stTemp.iTransNo = savedType;
    memcpy(&glSendPack, &request, sizeof glSendPack);
    return r;
}
