/*
 * Settles the current batch with the host and then closes it on the terminal. posSettlement first
 * runs the pending reversal, shows the totals and asks for confirmation, then sends offline
 * transactions, the 0500 and any batch upload, and at last prints and calls CloseBatch. The steps
 * share stBatchTotals, which QueryTotals has to fill through SumBatchTotals before field 48 is
 * built. The batch number moves on in one of two places, chosen by cAutoLogoff, and CloseBatch
 * depends on which one it was.
 */
#include "PaySettle.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayEmv.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayLogon.h"
#include "PayOnline.h"
#include "PayPrint.h"
#include "PayRecords.h"
#include "PayReversal.h"
#include "PayScreens.h"
#include "PayTrans.h"
#include "oslayer/payment.h"

namespace {

void Frame() { LcdDrawRect(0, 0, 128, 112); }

// Counts are indexed by the bucket itself, but amounts sit in another order, so BatchAmountSlot
// has to translate the index first.
std::string Amount(int bucket) {
    char text[32];
    BcdAmountToText(stBatchTotals.sAmount[BatchAmountSlot(bucket)], text);
    return text;
}

// Twelve digits unpacked from six BCD bytes, plus the terminator, fill the 13-byte buffer exactly.
std::string Digits(int bucket) {
    char text[13];
    BcdToAsciiZ(text, stBatchTotals.sAmount[BatchAmountSlot(bucket)], 12);
    return text;
}

// Returns 39 when the operator cancels and 0 for any other outcome of the wait.
int TotalsPage(const char* countTitle, const char* amountTitle, int bucket) {
    ScreenClearLines(2, 13);
    ScreenShowLine(countTitle, 2, 0, 0);
    ScreenPrintAt(40, 4, 1, "%03d", stBatchTotals.iCount[bucket]);
    ScreenShowLine(amountTitle, 6, 0, 0);
    ScreenPrintAt(40, 8, 1, "%s", Amount(bucket).c_str());
    return WaitKeyOrCancel(stTermParams.ucTimeOut) == KEY_CANCEL ? 39 : 0;
}

// Field 48 of the settlement: debit and credit totals of both card groups.
void SettlementTotals(char* out, size_t size) {
    // Each card group takes 31 characters: 12 amount digits and 3 count digits for debit, the same
    // for credit, then a literal 0. Both groups make 62. The modulo keeps a count at three digits,
    // so 1005 is sent as 005 and the later positions do not shift.
    snprintf(out, size, "%s%03d%s%03d0%s%03d%s%03d0", Digits(BT_CUP_DEBIT).c_str(),
             stBatchTotals.iCount[BT_CUP_DEBIT] % 1000, Digits(BT_CUP_CREDIT).c_str(),
             stBatchTotals.iCount[BT_CUP_CREDIT] % 1000, Digits(BT_FRN_DEBIT).c_str(),
             stBatchTotals.iCount[BT_FRN_DEBIT] % 1000, Digits(BT_FRN_CREDIT).c_str(),
             stBatchTotals.iCount[BT_FRN_CREDIT] % 1000);
}

}  // namespace

// Cancelling either page returns 39, and posSettlement passes that on, so leaving the totals
// display also abandons the settlement. A failed sum returns its own code before any page is
// drawn.
int QueryTotals() {
    LcdClear();
    if (stTemp.iTransNo != 15) ShowTitle("查询总计");
    int r = SumBatchTotals();
    if (r != 0) return r;
    if (TotalsPage("内卡借记笔数：", "内卡借记总额：", BT_CUP_DEBIT) != 0) return 39;
    if (TotalsPage("内卡贷记笔数：", "内卡贷记总额：", BT_CUP_CREDIT) != 0) return 39;
    ScreenClearLines(2, 13);
    ScreenShowLine("显示完毕", 6, 1, 0);
    WaitKeyOrCancel(1);
    return 0;
}

// Expects stTemp to hold the settlement's date and time and, with cAutoLogoff '1', the batch
// number to be advanced already. The totals are copied with the number just settled: a current 124
// gives 123, and a current 1 gives 999999.
void CloseBatch() {
    memset(glTotalLimit, 0, sizeof glTotalLimit);
    SaveTotalLimit();
    stLastTotals = stBatchTotals;
    // With the sign-off the batch number was already advanced.
    stLastTotals.lSettleBatchNo = stTermParams.cAutoLogoff == '1'
                                      ? (stTermParams.lNowBatchNo > 1 ? stTermParams.lNowBatchNo - 1 : 999999)
                                      : stTermParams.lNowBatchNo;
    if (stTermParams.cAutoLogoff == '1') {
        stTransCtrl.bSignedOn = 0;
        memcpy(stTransCtrl.szCurOper, "\x01\x01\x01", 4);
    } else {
        // Runs after the settled number was stored above, since it overwrites that number. The
        // modulo wraps 999999 to 1, so 0 is never produced.
        stTermParams.lNowBatchNo = stTermParams.lNowBatchNo % 999999 + 1;
    }
    snprintf(stLastTotals.szSettleDateTime, sizeof stLastTotals.szSettleDateTime, "%.8s%.6s", stTemp.szDate,
             stTemp.szTime);
    SaveLastTotal();
    // The configuration keeps the number as six digits with leading zeros, so 124 is stored as
    // 000124.
    char batch[8];
    snprintf(batch, sizeof batch, "%06ld", static_cast<long>(stTermParams.lNowBatchNo % 1000000));
    SetConfigItem("批次号", batch);
}

// Returns 0 when settled, 39 when cancelled, 254 when the reversal fails, or the code of the
// failing step. The early returns come before this function advances the batch number or calls
// CloseBatch.
int posSettlement() {
    KbFlush();
    LcdClear();
    ShowTitle("批  结");
    InterlockedExchange(&glTxnBusy, 1);
    if (ReverseProc(0) == 2) {
        if (glLogOff <= 0) DebugLogA("冲正失败");
        return 254;
    }
    if (glLogOff <= 0) DebugLogA("结算开始");
    // Set before QueryTotals, which tests for 15 to tell a settlement from a plain totals query.
    stTemp.iTransNo = 15;
    int r = QueryTotals();
    if (r != 0) return r;
    LcdClear();
    ShowTitle("批  结");
    ScreenShowLine("是否批结算？", 4, 0, 0);
    LcdMoveTo(0, 48);
    LcdPrintf("%s", "按确认键继续\n其他键取消");
    if (WaitKeyOrCancel(stTermParams.ucTimeOut) != KEY_ENTER) return 39;
    ScreenClearLines(2, 13);
    ScreenShowLine(" 正上送离线交易 ", 6, 1, 0);
    Frame();
    SendScriptAdvice();
    // The setting counts the first attempt too, so 3 becomes 2 resends. The results of both
    // offline sends are logged and do not stop the settlement.
    int resends = static_cast<int>(stTermParams.ucResendTimes) - 1;
    r = SendIccOffLineTrans(0, resends);
    if (glLogOff <= 0) DebugLogA("SendIccOffLineTrans ret:%d", r);
    r = SendOffLineAdjustTrans(0, resends);
    if (glLogOff <= 0) DebugLogA("SendOffLineAdjustTrans ret:%d", r);
    ScreenClearLines(2, 13);
    ScreenShowLine("正在批结算", 6, 1, 0);
    ScreenShowLine("请稍候", 8, 1, 0);
    Frame();
    ResetPosCom();
    if (glLogOff <= 0) DebugLogA("结算数据处理");
    SetTransDateTime();
    PosCom.stTrans.iTransNo = 15;
    stTemp.iTransNo = 15;
    PosCom.stTrans.lTraceNo = static_cast<uint32_t>(stTermParams.lNowTraceNo);
    r = SetTxnFields("0500", nullptr);
    if (r != 0) return r;
    SettlementTotals(glSendPack.sField48, sizeof glSendPack.sField48);
    strcpy(glSendPack.sField49, "156");
    // Always three characters: the operator text without its first character, padded with spaces
    // or cut. With no operator the field is three spaces.
    snprintf(glSendPack.sField63, sizeof glSendPack.sField63, "%-3.3s",
             stTransCtrl.szCurOper[0] ? stTransCtrl.szCurOper + 1 : "");
    r = CommProc();
    if (r != 0) return r;
    memcpy(stTemp.szDate, PosCom.stTrans.szDate, sizeof stTemp.szDate);
    memcpy(stTemp.szTime, PosCom.stTrans.szTime, sizeof stTemp.szTime);
    // Both flags '1' mean no upload, unless cEmvEnabled turns that into mode 4. One '2' beside a
    // '1' selects mode 1 or 2, and every other combination falls to mode 3.
    char cup = stTemp.cSettleFlagCup, frn = stTemp.cSettleFlagFrn;
    int mode = 3;
    if (cup == '1' && frn == '1') mode = stTermParams.cEmvEnabled == '1' ? 4 : 0;
    else if (cup == '2' && frn == '1') mode = 1;
    else if (cup == '1' && frn == '2') mode = 2;
    stTransCtrl.ucBatchUpMode = static_cast<uint8_t>(mode);
    if (mode >= 1 && mode <= 4) {
        // Saved as '2' before the upload and set back to '0' after it succeeds, so a failed upload
        // leaves both the status and its mode behind.
        stTransCtrl.cBatchUpStatus = '2';
        if (glLogOff <= 0) DebugLogA("结算批上送开始");
        SaveCtrl();
        r = posBatchUp(mode);
        if (r != 0) return r;
        stTransCtrl.cBatchUpStatus = '0';
        SaveCtrl();
    }
    // Stays 0 when the number is not advanced here; otherwise it keeps the old number for the
    // printout, because lNowBatchNo already names the next batch.
    long settledBatch = 0;
    if (stTermParams.cAutoLogoff == '1') {
        settledBatch = stTermParams.lNowBatchNo;
        stTermParams.lNowBatchNo = stTermParams.lNowBatchNo % 999999 + 1;
        PosLogoff(1);
        SaveCtrl();
    }
    LcdClear();
    ShowTitle("批  结");
    SumBatchTotals();
    SaveCtrl();
    r = PrtTotal(1, settledBatch);
    if (glLogOff <= 0) DebugLogA("PrtTotal ret:%d", r);
    CloseBatch();
    if (stTermParams.cPrintDetail == '1') {
        KbFlush();
        int key = SelectZeroOne("批  结", "是否打印明细？", "否", "是");
        if (key == '1' || key == KEY_ENTER) {
            r = PrintDetails(0);
            if (glLogOff <= 0) DebugLogA("PrintDetails ret:%d", r);
        }
    }
    return 0;
}
