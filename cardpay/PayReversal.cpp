/*
 * Keeps a pending reversal in dup_file and sends it until the host settles it. SaveReversalData
 * stores an image of PosCom, UpdateReversalReason amends the reason in it, and ReverseProc loads
 * it back, has BuildReversalMsg turn the saved packet into a 0400 and sends that. The global
 * PosCom is both the source and the target of the file, so loading replaces the current
 * transaction. The file's existence alone marks a reversal as due.
 */
#include "PayReversal.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayOnline.h"
#include "PayResult.h"
#include "PayScreens.h"
#include "oslayer/payment.h"

namespace {
bool In(int v, std::initializer_list<int> set) {
    for (int x : set)
        if (x == v) return true;
    return false;
}
}  // namespace

int NeedReversal(int id) {
    return In(id, {1, 2, 3, 4, 5, 6, 8, 10, 66, 68, 69, 70, 71, 75, 76, 77, 78, 79, 80, 83, 84, 85, 86, 88, 89, 90,
                   91, 97, 98, 99, 100, 101, 103, 104})
               ? 1
               : 0;
}

int SaveReversalData() {
    // The record never holds track data or the PIN block: the 0400 sends
    // neither, so they are left out of the image.
    static ST_POS_COM image;
    // Editing a copy keeps the track data and PIN block in PosCom for the transaction in progress.
    // The copy is static, so calls must not overlap, and it is wiped after the write.
    image = PosCom;
    memset(image.szTrack2, 0, sizeof image.szTrack2);
    memset(image.szTrack3, 0, sizeof image.szTrack3);
    memset(image.sPinBlock, 0, sizeof image.sPinBlock);
    image.bPinEntered = 0;
    auto* saved = reinterpret_cast<ISO8583_MSG*>(image.stSendPackSave);
    memset(saved->sField35, 0, sizeof saved->sField35);
    memset(saved->sField36, 0, sizeof saved->sField36);
    memset(saved->sField52, 0, sizeof saved->sField52);
    int h = File_Open("dup_file", 3);
    bool ok = h >= 0;
    if (ok) ok = File_Seek(h, 0, 1) >= 0 && File_Write(h, &image, sizeof image) == static_cast<int>(sizeof image);
    if (h >= 0 && File_Close(h) < 0) ok = false;
    memset(&image, 0, sizeof image);
    return ok ? 0 : 13;
}

// Replaces the whole of PosCom once the file opens; if it doesn't open, PosCom is unchanged.
int ReadReversalData() {
    int h = File_Open("dup_file", 1);
    if (h < 0) return 13;
    memset(&PosCom, 0, sizeof PosCom);
    int n = File_Read(h, &PosCom, sizeof PosCom);
    File_Close(h);
    return n == static_cast<int>(sizeof PosCom) ? 0 : 13;
}

// Returns code unchanged, so it can sit in a return path. Only 7 and 22 touch the file, stored as
// reason 98 and A0.
int UpdateReversalReason(int code) {
    if ((code != 7 && code != 22) || File_Exist("dup_file") < 0) return code;
    char auth[7] = {};
    snprintf(auth, sizeof auth, "%.6s", glSendPack.sField38);
    if (ReadReversalData() != 0) return code;
    if (auth[0]) memcpy(PosCom.stTrans.szAuthNo, auth, sizeof auth);
    if (code == 22 && (stTemp.iTransNo == 3 || stTemp.iTransNo == 4 || PosCom.stTrans.iTransNo == 5))
        snprintf(PosCom.stTrans.szOldDate, sizeof PosCom.stTrans.szOldDate, "%.4s", glRecvPack.sField13);
    strcpy(PosCom.szRspCode, code == 7 ? "98" : "A0");
    SaveReversalData();
    return code;
}

// Starts from the original request and overrides what differs. The type comes from the saved
// record, because ReverseProc has already set stTemp.iTransNo to 11.
void BuildReversalMsg() {
    ISO8583_MSG& m = glSendPack;
    memcpy(&m, PosCom.stSendPackSave, sizeof m);
    if (glLogOff <= 0) DebugLogA("处理冲正数据");
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    int type = t.iTransNo;
    strcpy(m.szMsgCode, "0400");
    snprintf(m.sField38, sizeof m.sField38, "%.6s", t.szAuthNo);
    snprintf(m.szRspCode, sizeof m.szRspCode, "%.2s", PosCom.szRspCode);
    memset(m.sField35, 0, sizeof m.sField35);
    memset(m.sField36, 0, sizeof m.sField36);
    memset(m.sField52, 0, sizeof m.sField52);
    memset(m.sField26, 0, sizeof m.sField26);
    memset(m.sField53, 0, sizeof m.sField53);
    memset(m.sField55, 0, sizeof m.sField55);
    int len = std::min<int>(PosCom.iRevIccDataLen, 128);
    if (len > 0 && (((t.szEntryMode[1] == '5' || t.szEntryMode[1] == '7') && In(type, {1, 2, 66})) ||
                    In(type, {68, 69, 70, 71}))) {
        // The field begins with a two-byte length. The cap of 128 above keeps that length within
        // the single byte used here.
        m.sField55[0] = 0;
        m.sField55[1] = static_cast<uint8_t>(len);
        memcpy(m.sField55 + 2, PosCom.sRevIccData, static_cast<size_t>(len));
    }
    snprintf(m.sField11, sizeof m.sField11, "%06lu", static_cast<unsigned long>(t.lTraceNo % 1000000));
    // Original batch and trace number, six digits each: batch 12 and trace 345 give
    // "000012000345".
    snprintf(m.sField61, sizeof m.sField61, "%06lu%06lu", static_cast<unsigned long>(t.lOldBatchNo % 1000000),
             static_cast<unsigned long>(t.lOldTraceNo % 1000000));
    if (In(type, {1, 2, 8, 66, 68, 69, 70, 75, 77, 78, 85, 88})) memset(m.sField61, 0, sizeof m.sField61);
    if (In(type, {5, 6, 71, 76, 79, 80, 86})) memset(m.sField37, 0, sizeof m.sField37);
    if (In(type, {3, 4, 5, 6, 76, 79, 80, 86, 89})) {
        char head[16];
        snprintf(head, sizeof head, "%06ld%06lu", static_cast<long>(stTermParams.lNowBatchNo % 1000000),
                 static_cast<unsigned long>(t.lTraceNo % 1000000));
        size_t old = strlen(m.sField61);
        // Puts the current batch and trace over the first twelve characters. Text beyond them
        // stays, and a terminator is needed only if the field was shorter.
        memcpy(m.sField61, head, 12);
        if (old < 12) m.sField61[12] = '\0';
    }
    if (In(type, {3, 4, 5, 89})) {
        bool a0 = strncmp(PosCom.szRspCode, "A0", 2) == 0 && In(type, {3, 4, 5});
        // Characters 13 to 16 carry the old date when the reason is A0, otherwise "0000"; type 89
        // gets "0000" in either case.
        memcpy(m.sField61 + 12, a0 ? t.szOldDate : "0000", 4);
        m.sField61[16] = '\0';
    }
    if (In(type, {75, 77, 78, 88})) memset(m.sField62, 0, sizeof m.sField62);
    m.sField64[0] = 0;
    m.sField64[1] = 8;
    memset(m.sField64 + 2, 0, 8);
}

// Returns 1 when nothing is pending, 0 when the host settled the reversal, 13 when the file can't
// be read and 2 when every attempt failed.
uint8_t ReverseProc(int keepOnFailure) {
    if (File_Exist("dup_file") < 0) return 1;
    if (glLogOff <= 0) DebugLogA("冲正开始");
    ScreenClearLines(2, 13);
    ScreenShowLine(" 自动冲正..", 4, 0, 0);
    LcdDrawRect(0, 0, 128, 112);
    WorkerSleep(500);
    // The first send isn't a repeat, so a setting of 2 gives three attempts.
    int attempts = stTermParams.ucResendTimes + 1;
    for (int i = 0; i < attempts; ++i) {
        // Read again on each pass, since the exchange puts the host's answer into PosCom.
        int r = ReadReversalData();
        if (glLogOff <= 0) DebugLogA("ReadReversalData ucRet = %d", r);
        if (r != 0) return 13;
        stTemp.iTransNo = 11;
        BuildReversalMsg();
        int x = SendRecvPacket();
        if (x == 0) {
            const char* code = PosCom.szRspCode;
            // These three codes end the reversal; 12 and 25 are still shown to the operator.
            if (strncmp(code, "00", 2) == 0 || strncmp(code, "12", 2) == 0 || strncmp(code, "25", 2) == 0) {
                File_Remove("dup_file");
                if (strncmp(code, "00", 2) != 0) ShowHostError(1);
                return 0;
            }
            ShowHostError(1);
            // Brings back the stored image before the new reason is set, so the answer just
            // received isn't saved with it. The next attempt sends 06 after a refusal and 98 after
            // a failed exchange.
            ReadReversalData();
            strcpy(PosCom.szRspCode, "06");
            SaveReversalData();
        } else {
            ShowResultMsg(x, 1);
            ReadReversalData();
            strcpy(PosCom.szRspCode, "98");
            SaveReversalData();
        }
    }
    // With keepOnFailure the file stays, so a later call finds the reversal still pending.
    if (!keepOnFailure) File_Remove("dup_file");
    ScreenClearLines(2, 13);
    ScreenShowLine("冲正不成功", 4, 1, 0);
    if (!keepOnFailure) {
        ScreenShowLine("请联系发卡行", 6, 1, 0);
        ErrorBeep();
        WaitKeyOrCancel(3);
    } else {
        BeepUntilEnter();
    }
    return 2;
}
