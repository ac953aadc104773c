/*
 * Composes receipts, reprints, detail lists and totals as lines of text and prints them page by
 * page. A report calls Prn_Init, adds lines to PrintLineBuffer through Prn_Printf, and then calls
 * PrintData, which sends the buffer to the printer, after a logo page for receipts, and deals with
 * missing paper and other errors. The receipt functions read the current record in PosCom.stTrans,
 * so the reprint functions copy a log record there before they call PrtTicket. The lists and
 * totals work mainly from the log and the global totals. The reports share one buffer, so only one
 * page can be composed at a time.
 */
#include "PayPrint.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "CardPayDlg.h"
#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayRecords.h"
#include "PayScreens.h"
#include "PayShell.h"
#include "oslayer/payment.h"
#include "oslayer/printer.h"

std::vector<std::string> PrintLineBuffer;

namespace {

constexpr int kLineHeight = 27;
constexpr int kPageWidth = 512;
constexpr int kFontSize = 24;
// An ASCII character in size 24 is 12 dots wide, so 42 of them take 504 of the 512 dots and a 43rd
// would not fit. A GBK character takes two columns.
constexpr int kPaperColumns = 42;  // ASCII columns of a 512-dot line in size 24
const char kDashes[] = "------------------------------------------\n";

bool In(int v, std::initializer_list<int> set) {
    for (int x : set)
        if (x == v) return true;
    return false;
}

// The output needs 2 * n + 1 bytes, for two upper-case digits per byte and the terminator: the
// bytes 0x0A 0xF3 become "0AF3".
void Hex(const uint8_t* bytes, int n, char* out) {
    for (int i = 0; i < n; ++i) sprintf(out + 2 * i, "%02X", bytes[i]);
    out[2 * n] = '\0';
}

long Amount(const uint8_t* bcd6) { return static_cast<long>(BcdToLong(bcd6, 6)); }

std::string AmountText(long fen) {
    char text[32];
    // The sign is written by hand and the positive value converted behind it, so AmountToText is
    // not handed a negative amount.
    if (fen < 0) {
        text[0] = '-';
        AmountToText(text + 1, -fen);
    } else {
        AmountToText(text, fen);
    }
    return text;
}

std::string Rmb(const std::string& amount) { return "RMB" + amount; }

// A GBK text as lines of at most `width` bytes, never splitting a character.
void PrintWrapped(const char* text, int width) {
    const char* p = text;
    while (*p) {
        int n = GbkSafeLength(p, width);
        // A length of zero would leave p where it is and the loop would not end, so at least one
        // byte is taken in each round.
        if (n <= 0) n = 1;
        Prn_Printf("%.*s\n", n, p);
        p += n;
    }
}

// The merchant name: 32 bytes on the first line, the rest on a second.
void PrintMerchantName() {
    const char* name = stTermParams.szMerchantName;
    int first = GbkSafeLength(name, 32);
    Prn_Printf("%.*s\n", first, name);
    // A name that fits on the first line leaves name[first] at the terminator, and no empty second
    // line is printed.
    if (name[first]) Prn_Printf("%s\n", name + first);
}

// The waybill: its own lines split at line feeds and at the paper's width.
void PrintWaybill(const char* waybill) {
    Prn_Printf("运单号:\n");
    // The field is read up to 257 bytes even if it has no terminator, and the copy gives the
    // search below a definite end.
    std::string text(waybill, strnlen(waybill, 257));
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Both LF and CR LF endings are accepted, and empty lines are dropped: "A1\r\n\r\nB2"
        // prints as the two lines "A1" and "B2".
        if (!piece.empty() && piece.back() == '\r') piece.pop_back();
        if (!piece.empty()) PrintWrapped(piece.c_str(), kPaperColumns);
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

// Returns the heading for a transaction type, or nullptr for a type without a row, in which case
// ReceiptHead prints no type line. A text with a line feed in the middle takes two lines on the
// paper. Each text must end in a line feed, or Prn_Printf would not keep its last piece.
const char* TypeText(int type) {
    struct Row {
        std::initializer_list<int> types;
        const char* text;
    };
    static const Row rows[] = {
        {{1, 57}, "消费/SALE\n"},
        {{2}, "   预授权/AUTH\n"},
        {{3}, "  预授权完成(请求)/AUTH COMPLETE\n"},
        {{4}, "   预授权撤销/CANCEL\n"},
        {{5}, "   预授权完成撤销/COMPLETE VOID\n"},
        {{6}, "消费撤销/VOID\n"},
        {{7}, "   退货/REFUND\n"},
        {{8}, "   追加预授权/ADD-AUTH\n"},
        {{20}, "   离线结算/OFFLINE\n"},
        {{21, 22}, "   结算调整/ADJUST\n"},
        {{23}, "预授权完成(通知)/AUTH SETTLEMENT\n"},
        {{66, 67}, " 电子现金消费/EC SALE\n"},
        {{68}, " 电子现金现金充值/\nEC LOAD\n"},
        {{69}, " 电子现金指定账户圈存/\nEC LOAD\n"},
        {{70}, " 电子现金非指定账户圈存\n/EC LOAD\n"},
        {{71}, " 电子现金现金充值撤销/\nEC VOID\n"},
        {{74}, " 电子现金退货/REFUND\n"},
        {{75}, " 分期付款消费/\nINSTALLMENT\n"},
        {{76}, " 分期付款消费撤销/\nINSTALLMENT VOID\n"},
        {{77, 78}, " 积分消费/BONUS\n"},
        {{79, 80}, " 积分消费撤销/VOID\n"},
        {{82}, " 联盟积分退货/REFUND\n"},
        {{83}, " 预约消费/RESERVATION SALE\n"},
        {{84}, " 预约消费撤销/VOID\n"},
        {{85}, " (订购)消费/MOTO SALE\n"},
        {{86}, " (订购)消费撤销/MOTO VOID\n"},
        {{87}, " (订购)退货/MOTO REFUND\n"},
        {{88}, " (订购)预授权/MOTO AUTH\n"},
        {{89}, " (订购)预授权撤销/MOTO VOID\n"},
        {{90}, " (订购)预授权完成请求/\nMOTO AUTH COMPLETE\n"},
        {{91}, " (订购)预授权完成撤销/\nMOTO COMPLETE VOID\n"},
        {{92}, " (订购)预授权完成通知/\nMOTO AUTH SETTLEMENT\n"},
        {{93, 94}, " 磁条卡现金充值/\nACCOUNT LOAD\n"},
        {{95}, " 磁条卡账户充值/\nACCOUNT LOAD\n"},
        {{97}, " 消费/SALE\n"},
        {{98}, " 消费撤销/VOID\n"},
        {{99}, " 预授权/\nAUTH\n"},
        {{100}, " 预授权撤销/\nAUTH VOID\n"},
        {{101}, " 预授权完成请求/\nAUTH COMPLETE\n"},
        {{102}, " 预授权完成通知/\nAUTH SETTLEMENT\n"},
        {{104}, " 预授权完成撤销/\nCOMPLETE VOID\n"},
        {{106}, " 退货/REFUND\n"},
    };
    for (const Row& row : rows)
        if (In(type, row.types)) return row.text;
    return nullptr;
}

// Types whose receipt shows the whole card number; the others go through MaskPan. PrintDetails has
// a shorter list of its own, without 88 and 99, so a change here does not reach the detail list.
bool FullCardNumber(int type) { return In(type, {2, 8, 20, 21, 57, 66, 67, 88, 99}); }

// The buffer behind out must hold 32 bytes, the limit given to snprintf.
void CardNumberFor(const ST_TRANS_RECORD& r, bool full, char* out) {
    if (full)
        snprintf(out, 32, "%s", r.szCardNo);
    else
        MaskPan(r.szCardNo, out);
}

// A digit text of a record field, or blanks when it does not begin with one.
std::string AmountField(const char* field) {
    if (field[0] < '0' || field[0] > '9') return "";
    char text[32];
    // The precision stops the copy after 12 characters, so a fixed-width field needs no
    // terminator.
    snprintf(text, sizeof text, "%.12s", field);
    InsertDecimalPoint(text);
    return Rmb(text);
}

// Prints the chip data lines, but only for the type and entry mode pairs in wanted. Types 66, 67
// and 70 qualify with any entry mode, type 1 by chip or contactless, and the rest of the list by
// chip only.
void PrintEmvLines(const ST_TRANS_RECORD& r) {
    bool chip = strncmp(r.szEntryMode, "05", 2) == 0;
    bool contactless = strncmp(r.szEntryMode, "07", 2) == 0;
    int t = r.iTransNo;
    bool wanted = (chip && In(t, {1, 2, 57, 68, 69, 71, 75, 77, 78, 83})) || In(t, {66, 67, 70}) ||
                  (contactless && t == 1);
    if (!wanted) return;
    char hex[80];
    Hex(r.sAppCrypt, 8, hex);
    // The same 8 bytes are labelled by how the transaction ran: ARQC for a contactless type 1 and
    // for a chip transaction that went online, TC otherwise. The contactless tests come first, so
    // bOnlineTxn matters only for chip entries.
    if (contactless && t == 1)
        Prn_Printf("ARQC: %s\n", hex);
    else if (contactless && t == 66)
        Prn_Printf("TC: %s\n", hex);
    else if (chip && PosCom.bOnlineTxn)
        Prn_Printf("ARQC: %s\n", hex);
    else
        Prn_Printf("TC: %s\n", hex);
    Hex(r.sTVR, 5, hex);
    Prn_Printf("TVR: %s\n", hex);
    Prn_Printf("AID: %.32s\n", r.szAID);
    Hex(r.sTSI, 2, hex);
    Prn_Printf("TSI: %s\n", hex);
    Hex(r.sATC, 2, hex);
    Prn_Printf("ATC: %s\n", hex);
    Prn_Printf("APPLAB: %.16s\n", r.szAppLabel);
    Prn_Printf("APPNAME:%.16s\n", r.szAppName);
    Hex(r.sTermCap, 3, hex);
    Prn_Printf("Capability:%s\n", hex);
    DebugLogA("APPLAB:%.16s", r.szAppLabel);
    DebugLogA("APPNAME:%.16s", r.szAppName);
}

// The lines of one copy up to the amount section's end.
void ReceiptHead(int mode, int copy) {
    const ST_TRANS_RECORD& r = PosCom.stTrans;
    int t = r.iTransNo;
    if (mode == 2) Prn_Printf("***故障报告单,非凭证联***\n");
    static const char* const heads[] = {"商户存根联                 请妥善保管\n", "银行存根                   请妥善保管\n",
                                        "持卡人存根联               请妥善保管\n"};
    Prn_Printf("%s", heads[copy]);
    Prn_Printf("%s", kDashes);
    Prn_Printf("商户名称:\n");
    PrintMerchantName();
    Prn_Printf("商户编号:%.15s\n", PosCom.szMerchantNo);
    Prn_Printf("终端编号:%.8s      操作员:%.2s\n", r.szTermId, r.szOperNo + 1);
    char issuer[64], acquirer[64];
    GetBankName(r.szIssuerId, issuer);
    GetBankName(r.szAcquirerId, acquirer);
    Prn_Printf("发卡行:%s  收单行:%s\n", issuer, acquirer);
    // The expiry is stored as YYMM, so "2612" prints as "2026/12". A missing or short value and
    // "0000" both count as no expiry and take the other branch.
    if (strnlen(r.szExpDate, sizeof r.szExpDate) == 4 && strcmp(r.szExpDate, "0000") != 0) {
        char expiry[8];
        snprintf(expiry, sizeof expiry, "20%.2s/%.2s", r.szExpDate, r.szExpDate + 2);
        Prn_Printf("卡号:             有效期:%.7s\n", expiry);
    } else {
        Prn_Printf("%s", kDashes);
        Prn_Printf("卡号:                        有效期:\n");
    }
    char card[32];
    CardNumberFor(r, FullCardNumber(t), card);
    // The entry letter stands right after the card number. The two formats differ only in their
    // indent.
    Prn_Printf(FullCardNumber(t) ? "   %s %c\n" : "     %s %c\n", card, GetEntryLetter());
    if (const char* text = TypeText(t)) Prn_Printf("%s", text);
    Prn_Printf("批次号:%06ld      凭证号:%06ld\n", static_cast<long>(r.lBatchNo), static_cast<long>(r.lTraceNo));
    // The date is stored as YYYYMMDD and the time as HHMMSS without separators, so the pieces are
    // cut out by offset and precision: "090507" prints as 09:05:07.
    Prn_Printf("授权码:%-6.6s  %.4s%.2s%.2s %.2s:%.2s:%.2s\n", r.szAuthNo, r.szDate, r.szDate + 4, r.szDate + 6,
               r.szTime, r.szTime + 2, r.szTime + 4);
    Prn_Printf("交易参考号:%.12s\n", r.szRefNo);
    char amount[32];
    BcdAmountToText(r.sAmount, amount);
    Prn_Printf("金额:               RMB%s\n", amount);
    PrintWaybill(r.szWaybillNo);
    // For type 22 the amount printed above does not include the tip, which is in sOtherAmount. The
    // total is their sum: 10000 fen and a tip of 1500 fen give 11500 fen. PrintDetails adds the
    // two in the same way.
    if (t == 22 && !IsAllZero(r.sOtherAmount, 6)) {
        long tip = Amount(r.sOtherAmount);
        Prn_Printf("小费(TIPS)  :");
        Prn_Printf("%15s\n", Rmb(AmountText(tip)).c_str());
        Prn_Printf("总计(TOTAL) :");
        Prn_Printf("%15s\n", Rmb(AmountText(Amount(r.sAmount) + tip)).c_str());
    }
    Prn_Printf("%s", kDashes);
}

// The remarks section of a receipt (not of a fault report).
void ReceiptRemarks(int mode, int copy) {
    const ST_TRANS_RECORD& r = PosCom.stTrans;
    int t = r.iTransNo;
    Prn_Printf("备注\n");
    if (t == 8 && !IsAllZero(r.sOtherAmount, 6)) {
        Prn_Printf("累计:");
        Prn_Printf("%15s\n", Rmb(AmountText(Amount(r.sOtherAmount))).c_str());
    }
    if (In(t, {5, 6, 71, 76, 79, 80, 84, 86, 91, 98, 104})) Prn_Printf("原凭证号:%.6s\n", r.szOldTraceNo);
    // Completions show the code of the pre-authorization they complete, while cancellations and
    // voids show the same field, szOldAuthNo, under the label of the original code.
    if (In(t, {3, 90, 101}))
        Prn_Printf("预授权码(AUTH NO):%.6s\n", r.szOldAuthNo);
    else if (In(t, {4, 5, 89, 91, 100, 104}))
        Prn_Printf("原授权码(AUTH NO):%.6s\n", r.szOldAuthNo);
    if (In(t, {7, 82, 87, 106})) {
        Prn_Printf("原参考号(REFER NO): %.12s\n", r.szOldRefNo);
        Prn_Printf("原交易日期(ORG DATE):%.2s/%.2s\n", r.szOldDate, r.szOldDate + 2);
    }
    if (t == 74) {
        Prn_Printf("终端号(TERMD NO):\n");
        Prn_Printf(" %.8s\n", r.szOldTermId);
        Prn_Printf("原交易批次号(BATCH NO):\n");
        Prn_Printf(" %06ld\n", static_cast<long>(r.lOldBatchNo));
        Prn_Printf("原交易流水号(TRACE NO):\n");
        Prn_Printf(" %06ld\n", static_cast<long>(r.lOldTraceNo));
    }
    if (t >= 66 && t <= 71) {
        char balance[32];
        BcdAmountToText(r.sCardBalance, balance);
        Prn_Printf("卡片余额 : ");
        Prn_Printf("%s\n", Rmb(balance).c_str());
    }
    if (t == 95 || t == 70) {
        Prn_Printf("转入卡号(CARD NO):\n");
        Prn_Printf(" %.20s\n", t == 95 ? r.szTransferInCardNo : r.szInCardNo);
    }
    if (t == 75 || t == 76) {
        Prn_Printf("分期付款期数(Installment Period) :%d\n", r.ucInstalPeriods);
        Prn_Printf("分期付款首期金额(Initial Installment Payment) :");
        std::string first = AmountField(r.szInstalFirstPay);
        // AmountField returns "RMB" directly followed by the figures. The first three characters
        // are cut off here and put back with a space, and an empty result stays empty.
        Prn_Printf("%15s\n", first.empty() ? "" : ("RMB " + first.substr(3)).c_str());
        Prn_Printf("分期付款还款币种 :%.3s\n", r.szInstalCurrency);
        // The fee mode decides which fee fields are printed: '0' one fee and the bonus points, '1'
        // the first fee and the fee per period. With another value no fee lines appear.
        if (r.cFeeMode == '0') {
            Prn_Printf("持卡人手续费(Installment Charge) :");
            Prn_Printf("%15s\n", AmountField(r.szInstalFee).c_str());
            Prn_Printf("奖励积分 :");
            Prn_Printf("%ld\n", DigitsToLong(r.szBonusPoints, 12));
        } else if (r.cFeeMode == '1') {
            Prn_Printf("持卡人首期手续费 :");
            Prn_Printf("%15s\n", AmountField(r.szFirstFee).c_str());
            Prn_Printf("持卡人每期手续费 :");
            Prn_Printf("%15s\n", AmountField(r.szFeePerPeriod).c_str());
        }
    }
    if (t == 77 || t == 78) {
        Prn_Printf("商品代码 :");
        Prn_Printf("%.30s\n", r.szGoodsCode);
        Prn_Printf("兑换积分(Exchange Points) :");
        Prn_Printf("%ld\n", DigitsToLong(r.szExchangedPoints, 10));
        Prn_Printf("积分余额(Points Balance) :");
        Prn_Printf("%ld\n", DigitsToLong(r.szPointsBalance, 12));
        Prn_Printf("自付金额(Outstanding) :");
        Prn_Printf("%s\n", AmountField(r.szAmountToPay).c_str());
    }
    if (t == 79 || t == 80) {
        Prn_Printf("兑换积分(Exchange Points) :");
        Prn_Printf("%15s\n", AmountField(r.szExchangedPoints).c_str());
        Prn_Printf("自付金额(Outstanding) :");
        Prn_Printf("%15s\n", AmountField(r.szAmountToPay).c_str());
    }
    if (t == 83) {
        // MaskPhone leaves its output untouched when the text is too long, so the buffer must
        // start out zeroed. Such a number then prints as an empty line.
        char phone[32] = {};
        MaskPhone(r.szTelephone, phone);
        Prn_Printf("手机号码(Phone Numbers) :\n");
        Prn_Printf("%s\n", phone);
    }
    // Each text is read up to 20 bytes, with or without a terminator. An empty text and one of
    // exactly ten blanks are skipped, so an unused field takes no line.
    for (const char* text : {r.szPrnText1, r.szPrnText2, r.szPrnText3}) {
        std::string s(text, strnlen(text, 20));
        if (!s.empty() && s != "          ") Prn_Printf("%s\n", s.c_str());
    }
    if (t == 66 || t == 67) {
        char hex[80];
        Hex(r.sUnpredictNo, 4, hex);
        Prn_Printf("UN: %s\n", hex);
        Hex(r.sAIP, 2, hex);
        Prn_Printf("AIP: %s\n", hex);
        Prn_Printf("IAD: %.32s\n", r.szIssuerAppData);
        Hex(&r.ucCardSeqNo, 1, hex);
        Prn_Printf("SeqN: %s\n", hex);
    }
    PrintEmvLines(r);
    if (mode == 1) Prn_Printf("重打印凭证\n");
    Prn_Printf("%s", kDashes);
    // The cardholder's own copy, number 2, has no signature space; the merchant and bank copies
    // do.
    if (copy != 2) {
        Prn_Printf("持卡人签名\n\n\n");
        Prn_Printf("%s", kDashes);
        Prn_Printf("本人确认此交易,同意记入本卡帐户\n");
    }
    // The number comes from the record and not from the running counter, so all copies and later
    // reprints of a transaction show the same one. The remainder keeps it to three digits.
    Prn_Printf("Q7100-D310001A130507        -%03d\n\n\n\n", static_cast<int>(r.lPrintNo % 1000));
}

// Waits for Enter, beeping every 500 ms.
void WaitEnterBeeping() {
    // Keys pressed before the screen appeared are dropped, so that an earlier Enter cannot dismiss
    // the message unseen.
    KbFlush();
    CCardPayDlg* d = glKeyInput.dialog;
    // The guard's destructor takes the waiter count back on whichever way the function is left, so
    // the dialog is not left with a count that is too high. Without a dialog neither step is done.
    struct Waiter {
        CCardPayDlg* d;
        ~Waiter() {
            if (d) --d->m_keyWaiters;
        }
    } waiter{d};
    if (d) ++d->m_keyWaiters;
    for (;;) {
        Beep();
        // The keyboard is polled five times between beeps, 80 ms apart, so Enter is noticed sooner
        // than the next beep. Other keys are read and dropped, and there is no timeout.
        for (int i = 0; i < 5; ++i) {
            if (KbHit() == 0 && GetKey() == KEY_ENTER) return;
            WorkerSleep(80);
        }
    }
}

struct Bank {
    const char* code;
    const char* name;
};
const Bank kBanks[] = {
    {"01020000", "工商银行"}, {"01030000", "农业银行"}, {"01040000", "中国银行"}, {"01050000", "建设银行"},
    {"01000000", "邮储银行"}, {"03010000", "交通银行"}, {"03020000", "中信银行"}, {"03030000", "光大银行"},
    {"03040000", "华夏银行"}, {"03050000", "民生银行"}, {"03060000", "广发银行"}, {"03070000", "深发银行"},
    {"03080000", "招商银行"}, {"03090000", "兴业银行"}, {"03100000", "浦发银行"}, {"01000001", "邮政储蓄"},
    {"04478210", "兰州商行"}, {"00010000", "银联中心"}, {"14105200", "武汉信合"}, {"04325260", "宜昌商行"},
    {"04145210", "武汉商行"}, {"05075210", "武汉商行"}, {"04030000", "平安银行"}, {"03110000", "北京银行"},
    {"04010000", "上海银行"}, {"05075210", "武汉商行"},
};

int RecordCount() { return stTransCtrl.iTransNum > 0 ? stTransCtrl.iTransNum : 0; }

// Newest record not declined offline: its index, -1 when none, -13 on a read failure.
int NewestPrintable(ST_TRANS_RECORD* record) {
    for (int i = RecordCount() - 1; i >= 0; --i) {
        if (ReadLogRecord(i, record) != 0) return -13;
        if (!record->bOfflineDeclined) return i;
    }
    return -1;
}

// Writes the result text of a reprinted sale or void as name:value fields, each closed by an @.
// The amount is written as the 12 digits of the BCD field, without the decimal point that the
// receipt shows. ReprintLastTicket calls it only for types 1 and 6, so "not 6" means a sale here.
void WriteReprintResult(const ST_TRANS_RECORD& r) {
    char amount[13];
    BcdToAsciiZ(amount, r.sAmount, 12);
    char bank[64];
    GetBankName(r.szIssuerId, bank);
    char text[1024];
    snprintf(text, sizeof text,
             "交易结果:成功@交易类型:%s@终端号:%.8s@卡号:%.20s@交易时间:%.4s-%.2s-%.2s %.2s:%.2s:%.2s@终端流水:%06ld@"
             "银联流水:%.12s@运单号:%.256s@金额:%s@商户号:%.15s@开户行:%s@打印结果:已打@",
             r.iTransNo == 6 ? "消费撤消" : "消费", r.szTermId, r.szCardNo, r.szDate, r.szDate + 4, r.szDate + 6,
             r.szTime, r.szTime + 2, r.szTime + 4, static_cast<long>(r.lTraceNo), r.szRefNo, r.szWaybillNo, amount,
             PosCom.szMerchantNo, bank);
    WriteTxnResult(text);
}

// Decides which records the settlement detail list shows. Voided records are left out, and so are
// adjusted ones unless their adjustment is still pending. Types that are not listed, such as the
// pre-authorization 2, do not appear.
bool CountsAtSettlement(const ST_TRANS_RECORD& r) {
    if (!In(r.iTransNo, {1, 3, 7, 20, 21, 22, 23, 57, 66, 67, 68, 93})) return false;
    if (r.bVoided) return false;
    if (r.bAdjusted && !r.bAdjustPending) return false;
    return true;
}

// Each type that CountsAtSettlement accepts has a letter here, so the blank cannot appear in the
// settlement list. A type added there needs a letter here too.
char SettlementLetter(int type) {
    if (In(type, {1, 22, 57})) return 'S';
    if (type == 3) return 'P';
    if (type == 7) return 'R';
    if (In(type, {20, 21})) return 'L';
    if (type == 23) return 'C';
    if (In(type, {66, 67})) return 'E';
    if (In(type, {68, 93})) return 'Q';
    return ' ';
}

// The amounts are indexed through BatchAmountSlot, while the counts in iCount are indexed by the
// bucket itself. The two indexes must not be mixed up.
std::string BucketAmount(const ST_BATCH_TOTALS& totals, int bucket) {
    char text[32];
    BcdAmountToText(totals.sAmount[BatchAmountSlot(bucket)], text);
    return text;
}

long BucketFen(const ST_BATCH_TOTALS& totals, int bucket) { return Amount(totals.sAmount[BatchAmountSlot(bucket)]); }

void NowText(char* out, size_t size) {
    SYSTEMTIME st;
    GetLocalTime(&st);
    // The remainders keep each number within its field width, so the text is 19 characters long
    // and fits the caller's 32 bytes.
    snprintf(out, size, "%04d-%02d-%02d %02d:%02d:%02d", st.wYear % 10000, st.wMonth % 100, st.wDay % 100,
             st.wHour % 100, st.wMinute % 100, st.wSecond % 100);
}

}  // namespace

// Must come before the first line of each page. Printing does not empty the buffer, so without
// this call the next report would start with the lines of the last one.
int Prn_Init() {
    PrintLineBuffer.clear();
    return 0;
}

int Prn_Printf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return 0;
    // On truncation vsnprintf returns the length the full text would have had, so n is limited to
    // the 511 bytes that are really in the buffer.
    std::string s(text, static_cast<size_t>(std::min<int>(n, sizeof text - 1)));
    size_t start = 0;
    for (;;) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos) break;
        // Only text in front of a line feed is stored, and nothing is carried over to the next
        // call: "a\n\nb" stores "a" and an empty line, but not "b".
        PrintLineBuffer.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return 0;
}

// Prints the buffer as one page and leaves it as it was, so PrintData can call this again for the
// same page. Zero means success; otherwise the result of the page setup or of the print is
// returned, and the printer is closed in either case.
int Prn_Start() {
    Prn_Open();
    int lines = static_cast<int>(PrintLineBuffer.size());
    // The two extra lines are the top and bottom margins. Ten lines make a page of 12 * 27 = 324
    // dots, with the first line at y = 27 and the last at y = 270.
    int r = Prn_PageSetup(kPageWidth, (lines + 2) * kLineHeight);
    if (r == 0) {
        Prn_PageClear();
        int y = kLineHeight;
        for (const std::string& line : PrintLineBuffer) {
            wchar_t wide[600];
            AnsiToWide(line.c_str(), wide, 600);
            Prn_DrawText(wide, 0, y, L"宋体", kFontSize, 0, 0, 0, 0, 0, 0);
            y += kLineHeight;
        }
        r = Prn_PagePrint(0);
    }
    Prn_Close();
    return r;
}

int Prn_Logo() {
    Prn_Open();
    int r = Prn_PageSetup(400, 80);
    if (r == 0) {
        Prn_PageClear();
        // The size stays zero when there is no bitmap or GetObject fails, and the drawing call
        // then falls back to a source of 400 by 80.
        BITMAP info{};
        if (glLogoBitmap) GetObject(glLogoBitmap, sizeof info, &info);
        r = Prn_DrawBitmap(glLogoBitmap, 0, 0, 400, 80, 0, 0, info.bmWidth ? info.bmWidth : 400,
                           info.bmHeight ? info.bmHeight : 80, 0xFFFFFF);
        if (r == 0) r = Prn_PagePrint(0);
    }
    Prn_Close();
    return r;
}

const char* PrintErrorText(int code) {
    switch (code) {
    case -4008: return "数据包过长";
    case -4007: return "打印机未装字库";
    case -4006: return "打印未完成";
    case -4005: return "打印机过热";
    case -4004: return "打印机故障";
    case -4003: return "打印资料包格式错";
    case -4002: return "打印机缺纸";
    default: return "其他错误";
    }
}

void ShowPrintError(int code) {
    ScreenClearLines(2, 13);
    ScreenShowLine("打印失败", 4, 1, 0);
    ScreenShowLine(PrintErrorText(code), 6, 1, 0);
    ScreenShowLine("按Ent键继续", 10, 0, 0);
    WaitEnterBeeping();
}

// Prints the composed page, after the logo if asked, and repeats while the paper is out and the
// operator agrees. The text is printed only if the logo went through, and a repeat starts with the
// logo again. Other errors are shown until Enter is pressed and then returned. Declining the
// repeat returns the paper error without that screen.
int PrintData(int withLogo) {
    for (;;) {
        ScreenClearLines(2, 13);
        ScreenShowLine("正在打印中", 4, 1, 0);
        int r;
        if (withLogo) {
            r = Prn_Logo();
            DebugLogA("PrintData--Prn_Logo ret:%d", r);
            if (r == 0) {
                r = Prn_Start();
                DebugLogA("PrintData--Prn_Start ret:%d", r);
            }
        } else {
            r = Prn_Start();
            DebugLogA("PrintData--Prn_Start ret:%d", r);
        }
        if (r == 0) return 0;
        if (r != PRN_ERR_NO_PAPER) {
            ShowPrintError(r);
            return r;
        }
        LcdClear();
        if (SelectOneOfTwo("缺纸是否重打印", "是", "否") != '1') return PRN_ERR_NO_PAPER;
    }
}

int PrtTicket(int mode) {
    char copies = stTermParams.cVoucherCopies;
    if (copies == '0') return 1;
    DebugLogA("---------------打印开始---------------");
    // The setting '1' gives the merchant copy, '2' adds the cardholder copy and '3' adds the bank
    // copy as well, in the order merchant, bank, cardholder. A setting of '0' has already returned
    // 1 above, for fault reports too.
    int wanted[3] = {1, copies == '3', copies == '2' || copies == '3'};
    if (mode == 2) wanted[1] = wanted[2] = 0;
    for (int copy = 0; copy < 3; ++copy) {
        if (!wanted[copy]) continue;
        if (mode != 2) {
            ScreenClearLines(2, 13);
            ScreenShowLine("打印凭单中", 4, 1, 0);
        }
        Prn_Init();
        ReceiptHead(mode, copy);
        if (mode == 2) {
            Prn_Printf("冲正不成功,请人工处理\n");
            Prn_Printf("***故障单,非凭证联***\n\n\n\n\n");
            int r = PrintData(1);
            // A printed fault report returns -1 instead of 0, so a caller can tell it from a
            // printed receipt.
            return r == 0 ? -1 : r;
        }
        ReceiptRemarks(mode, copy);
        int r = PrintData(1);
        if (r != 0) return r;
        // The counter moves on once per new receipt, as soon as its first copy is printed, even if
        // a later copy fails. Reprints leave it alone. It runs from 1 to 999 and then starts again
        // at 1, and it is saved at once as three digits.
        if (copy == 0 && mode == 0) {
            stTermParams.lPrintNo = stTermParams.lPrintNo >= 999 ? 1 : stTermParams.lPrintNo + 1;
            char number[12];
            snprintf(number, sizeof number, "%03d", static_cast<int>(stTermParams.lPrintNo));
            SetConfigItem("打印号", number);
        }
    }
    DebugLogA("---------------打印结束---------------");
    ScreenClearLines(2, 13);
    ScreenShowLine("打印完成", 4, 1, 0);
    BeepTimes(3);
    WaitKeyOrTimeout(2);
    return 0;
}

// Only the first four characters are compared and the first matching row wins, so "01029999" gives
// the name in the "01020000" row. An unknown code is returned as its own first 11 characters, and
// a null code gives an empty name.
void GetBankName(const char* code, char* name) {
    name[0] = '\0';
    if (!code) return;
    for (const Bank& bank : kBanks)
        if (strncmp(code, bank.code, 4) == 0) {
            strcpy(name, bank.name);
            return;
        }
    snprintf(name, 12, "%.11s", code);
}

char GetEntryLetter() {
    const ST_TRANS_RECORD& r = PosCom.stTrans;
    if (r.iTransNo == 83 || r.iTransNo == 84) return 'N';
    if (r.ucCardInputSave == 8) return 'S';  // a chip card read by its stripe
    switch (r.szEntryMode[1]) {
    case '1': return 'M';
    case '2': return 'S';
    case '5': return 'I';
    case '7': return 'C';
    case '6': return r.szEntryMode[0] == '9' ? 'C' : ' ';
    default: return ' ';
    }
}

// Keeps the first six and last four digits: "6222021234567890" becomes "622202******7890".
// Characters that are not digits are copied and not counted, and a number of fewer than ten digits
// stays unmasked. The output needs 21 bytes.
void MaskPan(const char* pan, char* out) {
    size_t n = strnlen(pan, 20);
    memcpy(out, pan, n);
    out[n] = '\0';
    size_t digits = 0;
    for (size_t i = 0; i < n; ++i)
        if (pan[i] >= '0' && pan[i] <= '9') ++digits;
    if (digits < 10) return;
    size_t seen = 0;
    for (size_t i = 0; i < n; ++i) {
        if (pan[i] < '0' || pan[i] > '9') continue;
        if (seen >= 6 && seen < digits - 4) out[i] = '*';
        ++seen;
    }
}

// Keeps three digits at each end of the text up to the first blank: "12345678901" becomes
// "123*****901". Six or fewer characters stay unmasked, and a text of 12 or more leaves the output
// untouched.
void MaskPhone(const char* text, char* out) {
    size_t n = strnlen(text, 12);
    if (n >= 12) return;
    size_t cut = strcspn(text, " ");
    if (cut > n) cut = n;
    memcpy(out, text, cut);
    out[cut] = '\0';
    if (cut > 6)
        for (size_t i = 3; i < cut - 3; ++i) out[i] = '*';
}

// Reprints the newest record after asking. It returns 3 without a printable record, 13 on a read
// failure, 1 when the operator declines, and otherwise what PrtTicket returns.
int ReprintLastTicket() {
    if (RecordCount() == 0) {
        ShowNoticeCentred("无交易记录", 3);
        return 3;
    }
    LcdClear();
    ShowTitle("重打凭单");
    ST_TRANS_RECORD r;
    int index = NewestPrintable(&r);
    // The read failure must be tested before the general negative case, or it would be reported as
    // "no record".
    if (index == -13) return 13;
    if (index < 0) return 3;
    if (SelectOneOfTwo(r.bPrinted ? "已打,是否重打印" : "未打,是否打印", "是", "否") != '1') return 1;
    // The receipt functions read PosCom.stTrans, so the log record has to replace the current one
    // before printing.
    PosCom.stTrans = r;
    int result = PrtTicket(1);
    // Only a printed sale or void is marked in the log and written to the result file. If marking
    // fails the operator sees a notice, but the result is still written.
    if (result == 0 && (r.iTransNo == 1 || r.iTransNo == 6)) {
        PosCom.stTrans.bPrinted = 1;
        if (MarkRecordPrinted(index) != 0) ShowNoticeCentred("文件操作失败", 2);
        WriteReprintResult(PosCom.stTrans);
    }
    return result;
}

// Does the same without asking, and neither marks the record nor writes a result.
int ReprintLast() {
    ST_TRANS_RECORD r;
    int index = NewestPrintable(&r);
    if (index == -13) return 13;
    if (index < 0) return 3;
    PosCom.stTrans = r;
    int result = PrtTicket(1);
    LcdClear();
    return result;
}

int ReprintByTrace() {
    LcdClear();
    ShowTitle("重打凭单");
    ScreenShowLine("输入凭证号", 2, 0, 0);
    char entry[8] = {};
    if (InputLine(entry, 0x21, 1, 6) != 0) return 1;
    long trace = DigitsToLong(entry, 6);
    for (int i = 0; i < RecordCount(); ++i) {
        ST_TRANS_RECORD r;
        if (ReadLogRecord(i, &r) != 0) return 13;
        if (static_cast<long>(r.lTraceNo) != trace) continue;
        // The first record with this trace number, counted from the oldest, ends the search. If it
        // was declined offline, the answer is 10, the same as for a number that is not found.
        if (r.bOfflineDeclined) return 10;
        PosCom.stTrans = r;
        return PrtTicket(1);
    }
    return 10;
}

// Mode 0 lists only the records that count at settlement, one line each with a type letter. Mode 1
// clears the screen and prints two lines per record with the type's name. Records declined offline
// or failed are left out in both.
int PrintDetails(int mode) {
    if (RecordCount() == 0) return 3;
    if (mode == 1) LcdClear();
    ScreenShowLine("打印明细", 6, 1, 0);
    Prn_Init();
    Prn_Printf("\n\n");
    Prn_Printf("    交易明细单\n");
    Prn_Printf("凭证号   类型   \n卡号              \n金额    授权码\n");
    Prn_Printf("%s", kDashes);
    int entries = 0, onPage = 0, pageLimit = 50;
    for (int i = 0; i < RecordCount(); ++i) {
        ST_TRANS_RECORD r;
        if (ReadLogRecord(i, &r) != 0) return 13;
        if (r.bOfflineDeclined || r.bTxnFailed) continue;
        if (mode == 0 && !CountsAtSettlement(r)) continue;
        char card[32];
        CardNumberFor(r, In(r.iTransNo, {2, 8, 20, 21, 57, 66, 67}), card);
        long fen = Amount(r.sAmount);
        if (r.iTransNo == 22) fen += Amount(r.sOtherAmount);
        std::string amount = AmountText(fen);
        if (mode == 1) {
            char name[64] = {};
            GetTxnName(r.iTransNo, name);
            Prn_Printf("%06ld  %s \n", static_cast<long>(r.lTraceNo), name);
            Prn_Printf("%s \n%-11s %6.6s\n", card, amount.c_str(), r.szAuthNo);
        } else {
            char head[16];
            snprintf(head, sizeof head, "%06ld  %c", static_cast<long>(r.lTraceNo), SettlementLetter(r.iTransNo));
            Prn_Printf("%s %19s %11s %6.6s\n", head, card, amount.c_str(), r.szAuthNo);
        }
        ++entries;
        // A page is printed after the first 50 entries and then after each further 100, which
        // keeps the buffer and the page height limited. With 120 entries the pages hold 50 and 70.
        // The column headings are only on the first page, because Prn_Init clears them.
        if (++onPage == pageLimit) {
            Prn_Printf("\n\n\n");
            int result = PrintData(0);
            if (result != 0) return result;
            Prn_Init();
            onPage = 0;
            pageLimit = 100;
            WorkerSleep(2000);
        }
    }
    // When the last entry has just completed a page, as with 50 or 150 entries, nothing is left
    // and a blank page is avoided.
    if (onPage == 0 && entries > 0 && PrintLineBuffer.empty()) return 0;
    Prn_Printf("\n\n\n\n");
    return PrintData(0);
}

// Prints the totals as they stand in stBatchTotals, and the time in stTemp, without counting the
// log again. Both must be up to date before the call.
int PrintBatchTotals() {
    if (RecordCount() == 0) return 3;
    ScreenShowLine("打印总计...", 3, 0, 0);
    Prn_Init();
    Prn_Printf("\n\n");
    Prn_Printf("    交 易 总 计 单\n");
    Prn_Printf("商户名称:\n");
    PrintMerchantName();
    Prn_Printf("商户编号:%.15s\n", PosCom.szMerchantNo);
    Prn_Printf("终端编号: %.8s   \n", PosCom.stTrans.szTermId);
    Prn_Printf("操作员号:%.2s\n", stTransCtrl.szCurOper + 1);
    Prn_Printf("批次号:%06ld\n", static_cast<long>(stTermParams.lNowBatchNo));
    Prn_Printf("日期时间:%.4s/%.2s/%.2s %.2s:%.2s:%.2s\n", stTemp.szDate, stTemp.szDate + 4, stTemp.szDate + 6,
               stTemp.szTime, stTemp.szTime + 2, stTemp.szTime + 4);
    Prn_Printf("类型         笔数          金额\n");
    Prn_Printf("%s", kDashes);
    Prn_Printf("内卡借记    %3d   %12s\n", stBatchTotals.iCount[BT_CUP_DEBIT],
               BucketAmount(stBatchTotals, BT_CUP_DEBIT).c_str());
    Prn_Printf("内卡贷记    %3d   %12s\n", stBatchTotals.iCount[BT_CUP_CREDIT],
               BucketAmount(stBatchTotals, BT_CUP_CREDIT).c_str());
    Prn_Printf("%s", kDashes);
    Prn_Printf("\n\n\n\n");
    return PrintData(0);
}

// At settlement it prints the running totals and needs at least one record. As a reprint it prints
// the kept totals even when the log is empty, and ignores batchNo.
int PrtTotal(int atSettlement, long batchNo) {
    if (atSettlement && RecordCount() == 0) return 3;
    // A reprint shows the totals kept at the last settlement.
    const ST_BATCH_TOTALS& totals = atSettlement ? stBatchTotals : stLastTotals;
    ScreenClearLines(2, 13);
    ScreenShowLine("正在打印结算单", 4, 1, 0);
    ScreenShowLine("请稍候", 6, 1, 0);
    Prn_Init();
    Prn_Printf("\n\n\n\n");
    Prn_Printf("    结 算 总 计 单\n");
    Prn_Printf("%s", kDashes);
    Prn_Printf("商户名称:\n");
    PrintMerchantName();
    Prn_Printf("商户编号:%.15s\n", stTermParams.szMerchantNo);
    Prn_Printf("终端编号:%.8s\n", stTermParams.szTerminalNo);
    // A batch number passed in wins over the current one at settlement, and zero means "use the
    // current one". A reprint takes the number kept with its totals.
    long batch = atSettlement ? (batchNo ? batchNo : stTermParams.lNowBatchNo) : totals.lSettleBatchNo;
    Prn_Printf("批次号:%06ld\n", batch);
    char now[32];
    NowText(now, sizeof now);
    Prn_Printf(atSettlement ? "结算时间:%s\n" : "日期时间:%s\n", now);
    Prn_Printf("类型         笔数          金额\n");
    Prn_Printf("%s", kDashes);
    if (!atSettlement)
        Prn_Printf("内卡:\n");
    else if (stTemp.cSettleFlagCup == '1')
        Prn_Printf("内卡: 对帐平\n");
    else if (stTemp.cSettleFlagCup == '2')
        Prn_Printf("内卡: 对帐不平\n");
    else if (stTemp.cSettleFlagCup == '3')
        Prn_Printf("内卡: 对帐错\n");
    // The amounts are in fen and voids are stored as positive values, so they are subtracted in
    // the total: sales of 10000, voids of 3000 and electronic cash of 500 give 7500. The count in
    // the total line adds all three, voids included.
    long sale = BucketFen(totals, BT_CUP_SALE), voided = BucketFen(totals, BT_CUP_VOID),
         ecash = BucketFen(totals, BT_CUP_ECASH);
    int nSale = totals.iCount[BT_CUP_SALE], nVoid = totals.iCount[BT_CUP_VOID], nEcash = totals.iCount[BT_CUP_ECASH];
    // A row with a zero amount is left out, but its count still goes into the total line.
    if (sale != 0) Prn_Printf("消费         %3d  %12s\n", nSale, AmountText(sale).c_str());
    if (voided != 0) {
        std::string text = "-";
        text += AmountText(voided);
        Prn_Printf("撤销类      %3d  %12s\n", nVoid, text.c_str());
    }
    if (ecash != 0) Prn_Printf("电子现金消费 %3d  %12s\n", nEcash, AmountText(ecash).c_str());
    // More voided than sold gives a negative total, printed with its sign.
    Prn_Printf("总计         %3d  %12s\n", nSale + nVoid + nEcash, AmountText(sale - voided + ecash).c_str());
    Prn_Printf("\n\n\n\n");
    return PrintData(0);
}
