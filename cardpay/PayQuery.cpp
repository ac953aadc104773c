/*
 * Shows logged transactions on the terminal's small screen, either one found by voucher number or
 * a walk from the newest record back. QueryMenu loops over the choices and turns non-zero results
 * into messages. Both searches read pos.log through ReadLogRecord, bounded by
 * stTransCtrl.iTransNum, and share ShowTxnRecord for the display. That function waits for a key
 * between its two pages but not after the second, so its caller has to wait.
 */
#include "PayQuery.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayPrint.h"
#include "PayRecords.h"
#include "PayResult.h"
#include "PayScreens.h"
#include "PaySettle.h"

namespace {

void Frame() { LcdDrawRect(0, 0, 128, 112); }

// The first match wins, so the order sets the priority: a record both uploaded and voided is
// labelled as voided.
const char* StatusLabel(const ST_TRANS_RECORD& r) {
    if (r.bVoided == 1) return "(已撤销)";
    if (r.bUploaded == 1) return "(已上送)";
    if (r.bUploadFailed == 1) return "(上送失败)";
    if (r.bUploadRejected == 1) return "(上送被拒)";
    if (r.bAdjusted == 1) return "(已调整)";
    if (r.bTxnFailed == 1) return "(交易失败)";
    if (r.bOfflineDeclined == 1) return "(脱机拒绝)";
    return "";
}

bool ShownUnmasked(int type) {
    return type == 2 || type == 8 || type == 20 || type == 21 || type == 57 || type == 66 || type == 67 ||
           type == 88;
}

}  // namespace

void ShowTxnRecord(const ST_TRANS_RECORD* record) {
    const ST_TRANS_RECORD& r = *record;
    char line[64];
    LcdClear();
    char name[64] = {};
    GetTxnName(r.iTransNo, name);
    ScreenShowLine(name, 0, 0, 0);
    ScreenShowLine(StatusLabel(r), 2, 0, 0);
    snprintf(line, sizeof line, "凭证号:%06ld", static_cast<long>(r.lTraceNo % 1000000));
    ScreenShowLine(line, 5, 1, 0);
    snprintf(line, sizeof line, "授权号:%.6s", r.szAuthNo);
    ScreenShowLine(line, 7, 1, 0);
    GetKey();

    LcdClear();
    uint8_t amount[6];
    // BcdAdd sums in place, so the total for type 22 is built in a copy and the record stays as
    // read.
    memcpy(amount, r.sAmount, 6);
    if (r.iTransNo == 22) BcdAdd(amount, r.sOtherAmount, 6);
    char text[32];
    BcdAmountToText(amount, text);
    snprintf(line, sizeof line, "金额:%s", text);
    ScreenShowLine(line, 2, 1, 0);
    ScreenShowLine("时间:  ", 4, 1, 0);
    // szDate + 4 skips the four-digit year to reach month and day. A szTime of "093005" shows as
    // 09:30:05.
    snprintf(line, sizeof line, " %.2s/%.2s %.2s:%.2s:%.2s", r.szDate + 4, r.szDate + 6, r.szTime, r.szTime + 2,
             r.szTime + 4);
    ScreenShowLine(line, 6, 1, 0);
    char card[32];
    if (ShownUnmasked(r.iTransNo)) {
        snprintf(card, sizeof card, "%.20s", r.szCardNo);
    } else {
        char masked[32];
        MaskPan(r.szCardNo, masked);
        snprintf(card, sizeof card, "%.20s", masked);
    }
    ScreenShowCardNo(card, 8, 1);
    snprintf(line, sizeof line, "批次号 :%06ld", static_cast<long>(r.lBatchNo % 1000000));
    ScreenShowLine(line, 10, 1, 0);
}

int QueryOneTxn() {
    LcdClear();
    ShowTitle("查询交易");
    if (stTransCtrl.iTransNum == 0) return 3;
    ScreenShowLine("输入凭证号", 4, 0, 0);
    ScreenShowLine("按Esc取消", 8, 2, 0);
    char entry[8] = {};
    if (InputLine(entry, 0x20, 1, 6) != 0) return 1;
    // Compared as numbers, so entering 12 finds the voucher displayed as 000012.
    long trace = DigitsToLong(entry, 6);
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        ST_TRANS_RECORD r;
        int x = ReadLogRecord(i, &r);
        if (x != 0) return x;
        if (static_cast<long>(r.lTraceNo) != trace) continue;
        // A record declined offline is reported like one that doesn't exist, and the search ends
        // there.
        if (r.bOfflineDeclined == 1) return 10;
        ShowTxnRecord(&r);
        WaitKeyOrCancel(stTermParams.ucTimeOut);
        LcdClear();
        ShowTitle("查询交易");
        return 0;
    }
    return 10;
}

// Starts at the newest record; Down or Enter goes to the older one and Up to the newer. Returns 3
// for an empty log, 1 on cancel, 39 once the oldest has been passed, or the read error.
int QueryTxnDetails() {
    LcdClear();
    ShowTitle("查询明细");
    if (stTransCtrl.iTransNum == 0) return 3;
    int index = stTransCtrl.iTransNum - 1;
    for (;;) {
        ST_TRANS_RECORD r;
        int x = ReadLogRecord(index, &r);
        if (x != 0) {
            LcdClear();
            return x;
        }
        // Stays true for a record declined offline, which is passed over without being shown.
        bool older = true;
        if (r.bOfflineDeclined != 1) {
            ShowTxnRecord(&r);
            int key = WaitKeyOrCancel(stTermParams.ucTimeOut);
            if (key == KEY_CANCEL) {
                LcdClear();
                return 1;
            }
            if (key == KEY_UP) {
                // At the newest record the index stays put and the same record is drawn again, as
                // after a key with no meaning here.
                if (index < stTransCtrl.iTransNum - 1) ++index;
                older = false;
            } else if (key != KEY_DOWN && key != KEY_ENTER) {
                older = false;
            }
        }
        if (!older) continue;
        if (--index < 0) {
            LcdClear();
            ScreenShowLine("显示完毕", 6, 1, 0);
            Frame();
            WaitKeyOrCancel(1);
            return 39;
        }
    }
}

int QueryMenu() {
    static const char* const items[] = {"    查阅界面   ", " 1.查询指定交易", " 2.查询交易明细", " 3.查询合计"};
    for (;;) {
        LcdClear();
        int key = SelectMenu(items, 4, 1, '1', '3', stTermParams.ucTimeOut);
        int r = 0;
        if (key == '1') r = QueryOneTxn();
        else if (key == '2') r = QueryTxnDetails();
        else if (key == '3') r = QueryTotals();
        else return 0;
        // Cancelling a query returns 1, so it also passes through the message display before the
        // menu returns.
        if (r != 0) ShowResultMsg(r, 0);
    }
}
