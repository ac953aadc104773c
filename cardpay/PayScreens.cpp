#include "PayScreens.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayGlobals.h"
#include "oslayer/payment.h"

void ScreenFont(int big) { LcdSetFont(big ? 16 : 8, 16, 0); }

void ScreenGotoLine(int x, int line) { LcdMoveTo(x, 8 * line); }

void ScreenClearLines(int first, int last) { LcdClearRows(8 * first, 8 * last + 7); }

void ScreenPrintAt(int x, int line, int attribute, const char* format, ...) {
    char text[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through %s, so a percent sign in it is printed and not taken as a
    // format. The line number wraps at 32.
    LcdPrintAt(x, 8 * (line % 32), attribute, "%s", text);
}

// Alignment 1 centres, 2 puts the text at the right edge and other values leave it at the left.
// Null text counts as empty, which blanks the line.
void ScreenShowLine(const char* text, int line, int alignment, int invert) {
    KbFlush();
    LcdMoveTo(0, 8 * line);
    ScreenClearLines(line, line + 1);
    LcdMoveTo(0, 8 * line);
    LcdSetInvert(invert);
    LcdSetFont(16, 16, 0);
    std::string t = text ? text : "";
    if (alignment == 1) {
        // Centred text is cut to 16 bytes first, because the padding subtracts its size from 16
        // and size_t would wrap. Padding both sides also makes an inverted title a full-width bar.
        // Seven bytes get 4 spaces on the left and 5 on the right.
        t.resize(static_cast<size_t>(GbkSafeLength(t.c_str(), 16)));
        size_t pad = (16 - t.size()) / 2;
        t = std::string(pad, ' ') + t + std::string(16 - t.size() - pad, ' ');
    } else if (alignment == 2 && t.size() < 16) {
        t = std::string(16 - t.size(), ' ') + t;
    }
    LcdPrintf("%s", t.c_str());
    LcdSetFont(16, 16, 0);
    LcdSetInvert(0);
}

void ScreenShowCardNo(const char* card, int line, int alignment) {
    if (strlen(card) <= 16) {
        ScreenShowLine(card, line, alignment, 0);
        return;
    }
    // Longer than a line of the big font: the small one holds twenty.
    ScreenClearLines(line, line + 1);
    ScreenFont(0);
    ScreenPrintAt(0, line, 0, "%s", card);
    ScreenFont(1);
}

void ShowTitle(const char* text) { ScreenShowLine(text, 0, 1, 1); }

// Prints at the current cursor position and puts font and invert mode back as they were. Null text
// or an n outside 0 to 127 prints nothing.
void ScreenShowN(const char* text, int n) {
    if (!text || n < 0 || n >= 128) return;
    int narrow = glLcd.narrowCode, wide = glLcd.wideCode;
    LcdSetFont(16, 16, 0);
    int invert = LcdSetInvert(0);
    LcdPrintf("%.*s", GbkSafeLength(text, n), text);
    LcdSetInvert(invert);
    LcdSetFont(narrow, wide, 0);
}

void BeepTimes(int n) {
    for (int i = 0; i < n; ++i) Beep();
}

void ErrorBeep() {
    BeepTimes(6);
    WorkerSleep(200);
}

void Beep6() { BeepTimes(6); }

void SuccessBeep() {
    for (int i = 0; i < 3; ++i) {
        BeepTimes(3);
        WorkerSleep(100);
    }
}

namespace {
// A timeout of 0 waits without limit; otherwise running out of time comes back as KEY_NONE.
int WaitMenuKey(int timeoutSeconds) {
    KbFlush();
    if (timeoutSeconds) return WaitKeyOrTimeout(timeoutSeconds);
    return GetKey();
}
}  // namespace

// With titleFlag set, items[0] is the title and count includes it. The result is the pressed key,
// not an item index, so one item text can offer two keys. Keys from lowKey to highKey are accepted
// on every page, whichever page shows their item.
int SelectMenu(const char* const* items, int count, int titleFlag, int lowKey, int highKey, int timeoutSeconds) {
    int first = titleFlag ? 1 : 0;
    int perPage = titleFlag ? 6 : 7;
    int firstLine = titleFlag ? 2 : 0;
    int itemCount = count - first;
    if (itemCount < 0) itemCount = 0;
    // Rounds up to whole pages: a title and count 9 leave 8 items, and (8 + 6 - 1) / 6 gives 2. An
    // empty list still has one page, since the paging below divides by this number.
    int pages = itemCount == 0 ? 1 : (itemCount + perPage - 1) / perPage;
    int page = 0;
    if (titleFlag && count > 0) ShowTitle(items[0]);
    for (;;) {
        WorkerSleep(50);
        ScreenClearLines(firstLine, 13);
        for (int i = 0; i < perPage; ++i) {
            int index = first + page * perPage + i;
            if (index >= count) break;
            ScreenShowLine(items[index], firstLine + 2 * i, 0, 0);
        }
        int key = WaitMenuKey(timeoutSeconds);
        if (key == KEY_NONE || key == KEY_CANCEL) return key;
        if (key == KEY_ENTER || key == KEY_DOWN) {
            page = (page + 1) % pages;
        } else if (key == KEY_UP) {
            // Adding pages before subtracting keeps the value from going negative, so Up on page 0
            // lands on the last page.
            page = (page + pages - 1) % pages;
        } else if (key >= lowKey && key <= highKey) {
            return key;
        } else {
            Beep();
        }
    }
}

int ConfirmChoice(const char* title, int condition, const char* textIfTrue, const char* textIfFalse,
                  const char* option1, const char* option2, int timeoutSeconds) {
    LcdClear();
    ShowTitle(title);
    ScreenShowLine(condition ? textIfTrue : textIfFalse, 2, 0, 0);
    LcdMoveTo(0, 32);
    LcdSetFont(16, 16, 0);
    LcdPrintf("%s\n%s", option1, option2);
    KbFlush();
    for (;;) {
        int key = timeoutSeconds ? WaitKeyOrTimeout(timeoutSeconds) : GetKey();
        // Running out of time is reported as a cancel, so callers have one value less to handle.
        if (key == KEY_NONE) return KEY_CANCEL;
        if (key == '1' || key == '0' || key == KEY_ENTER || key == KEY_CANCEL) return key;
    }
}

// There is neither a cancel key nor a time limit: the screen stays until 1 or 2 is pressed.
int SelectOneOfTwo(const char* title, const char* option1, const char* option2) {
    KbFlush();
    ScreenClearLines(2, 13);
    ScreenShowLine(title, 2, 1, 0);
    char line[64];
    snprintf(line, sizeof line, " [1].%s", option1);
    ScreenShowLine(line, 4, 0, 0);
    snprintf(line, sizeof line, " [2].%s", option2);
    ScreenShowLine(line, 6, 0, 0);
    LcdDrawRect(0, 0, 128, 112);
    for (;;) {
        int key = GetKey();
        if (key == '1' || key == '2') return key;
    }
}

int SelectZeroOne(const char* title, const char* question, const char* option0, const char* option1) {
    KbFlush();
    LcdClear();
    ShowTitle(title);
    ScreenShowLine(question, 4, 1, 0);
    char line[64];
    snprintf(line, sizeof line, "0.%s  1.%s ", option0, option1);
    ScreenShowLine(line, 6, 1, 0);
    LcdDrawRect(0, 0, 128, 112);
    for (;;) {
        int key = GetKey();
        if (key == KEY_ENTER || key == KEY_CANCEL || key == '0' || key == '1') return key;
    }
}

// Repeats the error beep until a key is waiting or the time is up; 0 means no limit. Both are
// looked at between rounds, so the return can lag by one round of beeps. With a limit, timer 5 is
// taken and must not be in use by the caller.
int BeepUntilKey(int timeoutSeconds) {
    KbFlush();
    // The timer counts hundredths of a second: 30 seconds are 3000. The 16-bit count holds up to
    // 655 seconds.
    if (timeoutSeconds) Set_Timer(5, static_cast<unsigned short>(timeoutSeconds * 100));
    while (KbHit() != 0) {
        ErrorBeep();
        WorkerSleep(50);
        if (timeoutSeconds && Check_Timer(5) == 0) return KEY_CANCEL;
    }
    return GetKey();
}

namespace {
// The result is 255 whatever ends the wait, which lets a caller show a notice and return its
// result in one statement.
int Notice(const char* text, int waitSeconds, int alignment) {
    ScreenClearLines(2, 13);
    ScreenShowLine(text, 4, alignment, 0);
    LcdDrawRect(0, 0, 128, 112);
    ErrorBeep();
    WaitKeyOrCancel(waitSeconds);
    return 255;
}
}  // namespace

int ShowNoticeCentred(const char* text, int waitSeconds) { return Notice(text, waitSeconds, 1); }
int ShowNotice(const char* text, int waitSeconds) { return Notice(text, waitSeconds, 0); }

int SysError(const char* message) {
    KbFlush();
    LcdClear();
    Beep6();
    ShowTitle("系统错误");
    ScreenShowLine(message, 4, 0, 0);
    return GetKey();
}

int InputLine(char* buffer, int mode, int minLength, int maxLength) {
    return GetInputString(buffer, mode, minLength, maxLength, stTermParams.ucTimeOut, 7);
}

// Asks again until exactly 12 characters are entered or the entry is cancelled. The number goes
// into both szRefNo and szOldRefNo; a cancel leaves them as they were.
int EnterOrigRefNo() {
    ScreenClearLines(2, 13);
    for (;;) {
        ScreenShowLine("请输入原参考号", 2, 0, 0);
        char entry[13] = {};
        if (InputLine(entry, 0x10, 1, 12) != 0) return 1;
        if (strlen(entry) == 12) {
            snprintf(PosCom.stTrans.szRefNo, sizeof PosCom.stTrans.szRefNo, "%.12s", entry);
            memcpy(PosCom.stTrans.szOldRefNo, PosCom.stTrans.szRefNo, sizeof PosCom.stTrans.szOldRefNo);
            return 0;
        }
        ScreenClearLines(2, 13);
        ScreenShowLine("位数不足,请重输:", 2, 0, 0);
        WaitKeyOrCancel(10);
        ScreenClearLines(2, 13);
    }
}

int EnterOrigVoucherNo() {
    ScreenClearLines(2, 13);
    ScreenShowLine("输入原凭证号", 4, 0, 0);
    ScreenShowLine("按Esc取消", 8, 2, 0);
    char entry[7] = {};
    if (InputLine(entry, 0x20, 1, 6) != 0) return 1;
    // The number is kept twice, as a value and as six digits: an entry of 123 gives 123 and
    // "000123".
    PosCom.stTrans.lOldTraceNo = static_cast<uint32_t>(DigitsToLong(entry, 6));
    snprintf(PosCom.stTrans.szOldTraceNo, sizeof PosCom.stTrans.szOldTraceNo, "%06ld",
             static_cast<long>(PosCom.stTrans.lOldTraceNo % 1000000));
    return 0;
}

int EnterOrigDate() {
    ScreenClearLines(2, 13);
    for (;;) {
        ScreenShowLine("请输入原交易日期(月月日日)", 2, 0, 0);
        char entry[5] = {};
        if (InputLine(entry, 0x20, 1, 4) != 0) return 1;
        if (strlen(entry) != 4) {
            ScreenClearLines(2, 13);
            ScreenShowLine("位数不足,请重输:", 2, 0, 0);
            WaitKeyOrCancel(10);
            ScreenClearLines(2, 13);
            continue;
        }
        char date[9];
        // The entry has no year, so the first four characters of stTemp.szDate go in front of it
        // for the check; just the month and day are stored.
        snprintf(date, sizeof date, "%.4s%.4s", stTemp.szDate, entry);
        if (CheckDate(date) != 0) {
            Beep6();
            ScreenClearLines(2, 13);
            ScreenShowLine("日期格式错", 4, 0, 0);
            WaitKeyOrCancel(2);
            ScreenClearLines(2, 13);
            continue;
        }
        memcpy(PosCom.stTrans.szOldDate, entry, 5);
        return 0;
    }
}

int EnterAuthCode() {
    ScreenClearLines(2, 13);
    ScreenShowLine("请输入授权码:", 2, 0, 0);
    char entry[7] = {};
    if (InputLine(entry, 0x10, 2, 6) != 0) return 1;
    // Shorter codes are filled with spaces to six characters: AB12 gets two behind it.
    snprintf(PosCom.stTrans.szAuthNo, sizeof PosCom.stTrans.szAuthNo, "%-6s", entry);
    memcpy(PosCom.stTrans.szOldAuthNo, PosCom.stTrans.szAuthNo, sizeof PosCom.stTrans.szOldAuthNo);
    return 0;
}

// Kind 0 asks for the amount, 1 for a tip and 2 for an adjusted amount. The result is 0 when
// stored, 1 when cancelled, 39 for a tip above the limit, and 92, with nothing asked, for kind 0
// when ucCardInput is 2. Before a tip is asked, sAmount must hold the amount it is measured
// against.
int EnterAmount(int maxLength, int kind) {
    if (kind == 0 && PosCom.ucCardInput == 2) return 92;
    static const char* const prompts[] = {"请输入金额：", "请输入小费金额:", "输入调整后金额:"};
    if (kind < 0 || kind > 2) kind = 0;
    if (maxLength > 12) maxLength = 12;
    for (;;) {
        char entry[32] = {};
        long value = 0;
        do {
            ScreenClearLines(2, 13);
            ScreenShowLine(prompts[kind], 2, 0, 0);
            ScreenShowLine("输错请按[退格]键", 6, 0, 0);
            if (GetInputString(entry, 2, 1, maxLength, 60, 5) != 0) return 1;
            value = DigitsToLong(entry, 12);
        } while (value == 0 && kind != 1);
        ScreenClearLines(2, 3);
        uint8_t bcd[6];
        char digits[13];
        // Filled to twelve digits so that each pair makes one byte: 1050 becomes 000000001050 and
        // then 00 00 00 00 10 50.
        snprintf(digits, sizeof digits, "%012ld", value);
        AsciiToBcd(bcd, digits, 12);
        if (kind == 1) {
            // The limit is a percentage of the amount, rounded down: 10000 at a rate of 15 allows
            // up to 1500. A larger tip leaves before sOtherAmount is touched.
            unsigned long limit = BcdToLong(PosCom.stTrans.sAmount, 6) * stTermParams.ucTipRate / 100;
            if (static_cast<unsigned long>(value) > limit) {
                ScreenShowLine("输入金额无效", 2, 1, 0);
                ShowNoticeCentred("超小费额度", 2);
                return 39;
            }
            memcpy(PosCom.stTrans.sOtherAmount, bcd, 6);
        } else {
            memcpy(PosCom.stTrans.sAmount, bcd, 6);
        }
        int id = stTemp.iTransNo;
        // Just these transaction numbers go on to a confirmation. The amount is already stored by
        // then, and a new entry after Cancel overwrites it.
        if (id != 7 && id != 23 && id != 74 && id != 82 && id != 87 && id != 92 && id != 102 && id != 106) return 0;
        char text[32];
        BcdAmountToText(bcd, text);
        ScreenClearLines(2, 13);
        ScreenShowLine("请确认金额：", 2, 0, 0);
        ScreenShowLine(text, 4, 2, 0);
        ScreenShowLine("按[取消]键修改", 6, 0, 0);
        int key = 0;
        // A timeout gives neither key, so the wait starts again until the question is answered.
        do key = WaitKeyOrTimeout(30);
        while (key != KEY_ENTER && key != KEY_CANCEL);
        // Cancel goes back to the entry, as the screen offers.
        if (key == KEY_ENTER) return 0;
    }
}

namespace {
struct TxnName {
    int id;
    const char* name;
};
// Numbers may share a text, as 1 and 57 do, so a text cannot be turned back into its number.
constexpr TxnName kTxnNames[] = {
    {1, "消费"}, {57, "消费"}, {2, "预授权"}, {3, "预授权完成(请求)"}, {4, "预授权撤销"},
    {5, "预授权完成撤销"}, {6, "消费撤销"}, {7, "退货"}, {8, "追加预授权"}, {9, "查余额"},
    {10, "查止付"}, {20, "离线结算"}, {21, "结算调整"}, {22, "结算调整"}, {23, "预授权完成(通知)"},
    {66, "电子现金消费"}, {67, "电子现金消费"}, {68, "EC现金充值"}, {69, "EC指定账户圈存"},
    {70, "EC非指定账户圈存"}, {71, "EC现金充值撤销"}, {75, "分期消费"}, {76, "分期消费撤销"},
    {77, "积分消费"}, {78, "积分消费"}, {80, "联盟积分消费撤销"}, {83, "预约消费"}, {84, "预约消费撤销"},
    {85, "订购消费"}, {88, "订购预授权"}, {89, "订购预授权撤销"}, {90, "订购完成请求"},
    {91, "订购完成撤销"}, {93, "磁条卡现金充值"}, {95, "磁条卡账户充值"}, {97, "手机芯片消费"},
    {98, "手机芯片消费撤销"}, {99, "手机芯片预授权"}, {100, "手机预授权撤销"}, {101, "手机预授权完成请求"},
    {102, "手机预授权完成通知"}, {104, "手机预授权完成撤销"}, {106, "手机芯片退货"},
};
}  // namespace

// The buffer's size is not passed, so it must fit the longest name, 18 bytes in GBK, and the
// terminator. An unknown number yields four spaces.
void GetTxnName(int transNo, char* out) {
    for (const auto& row : kTxnNames)
        if (row.id == transNo) {
            strcpy(out, row.name);
            return;
        }
    strcpy(out, "    ");
}
