/*
 * Signs the terminal on to the host and off again. Sign-on sends its request directly through
 * SendRecvPacket and takes over the reply in a fixed order: keys, clock, batch number, then the
 * saved signed-on state. Sign-off goes through CommProc, which also judges the response code.
 */
#include "PayLogon.h"

#include <cstdio>
#include <cstring>

#include "DailyLog.h"
#include "LcdScreen.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayDownload.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayOnline.h"
#include "PayRecords.h"
#include "PayResult.h"
#include "PayScreens.h"
#include "PaySecure.h"
#include "PayTrans.h"
#include "oslayer/payment.h"

int SD_UNPPosLogon() {
    if (glLogOff <= 0) DebugLogA("签到开始");
    LcdClear();
    ShowTitle("签    到");
    ScreenShowLine(" 正在连接服务器 ", 4, 0, 0);
    ScreenShowLine(" ,请稍候...     ", 6, 0, 0);
    ResetPosCom();
    GetDateTime(stTemp.szDate, stTemp.szTime);
    memcpy(PosCom.stTrans.szDate, stTemp.szDate, sizeof PosCom.stTrans.szDate);
    memcpy(PosCom.stTrans.szTime, stTemp.szTime, sizeof PosCom.stTrans.szTime);
    stTemp.iTransNo = 12;
    PosCom.stTrans.iTransNo = 12;
    SetTxnFields("0800", nullptr);
    // The two digits count the maker code and the model together: a model of 8 characters gives
    // 12. The cap of 20 keeps the count at two digits.
    size_t model = strnlen(stTermParams.szTermModel, 20);
    snprintf(glSendPack.sField62, sizeof glSendPack.sField62, "Sequence No%02zu%s%.*s", model + 4, POS_MAKER_CODE,
             static_cast<int>(model), stTermParams.szTermModel);
    // The operator number without its first character, padded or cut to exactly three.
    snprintf(glSendPack.sField63, sizeof glSendPack.sField63, "%-3.3s",
             stTransCtrl.szCurOper[0] ? stTransCtrl.szCurOper + 1 : "");
    int r = SendRecvPacket();
    if (glLogOff <= 0) DebugLogA("SendRecvPacket ucRet:%d", r);
    if (r != 0) {
        if (glLogOff <= 0) DebugLogA("签到失败");
        return r;
    }
    if (strncmp(PosCom.szRspCode, "00", 2) != 0) {
        ShowHostError(0);
        if (glLogOff <= 0) DebugLogA("签到失败");
        return 39;
    }
    // The field is binary, so it is copied by size and not as a string; the copy is wiped once the
    // keys are loaded.
    uint8_t block[60] = {};
    memcpy(block, glRecvPack.sField62, sizeof block);
    r = LogonDivKey(1, block);
    memset(block, 0, sizeof block);
    if (glLogOff <= 0) DebugLogA("LogonDivKey ucRet:%d", r);
    if (r != 0) {
        ShowKeyLoadError(r);
        if (glLogOff <= 0) DebugLogA("签到失败");
        return 39;
    }
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    if (CheckDate(t.szDate) == 0 && CheckTime(t.szTime) == 0) {
        char text[13];
        // Dropping the century leaves twelve digits, which pack into the six BCD bytes SetTime
        // gets.
        snprintf(text, sizeof text, "%.6s%.6s", t.szDate + 2, t.szTime);
        uint8_t bcd[6];
        AsciiToBcd(bcd, text, 12);
        SetTime(bcd);
    }
    stTermParams.lNowBatchNo = static_cast<int32_t>(t.lBatchNo);
    char batch[8];
    snprintf(batch, sizeof batch, "%06ld", static_cast<long>(stTermParams.lNowBatchNo % 1000000));
    SetConfigItem("批次号", batch);
    stTransCtrl.bSignedOn = 1;
    char date[9], time[7];
    // Read again after SetTime, so the sign-on date follows the corrected clock.
    GetDateTime(date, time);
    // Eight digits without a terminator; the layout of stTransCtrl must keep this date at byte 56.
    memcpy(reinterpret_cast<uint8_t*>(&stTransCtrl) + 56, date, 8);
    SaveCtrl();
    // Whatever the host asks for, then what is not loaded yet; none of it
    // changes the sign-on's result.
    DoHostDownloadRequest();
    if (!stTransCtrl.bEmvAppLoaded) DownLoadEmvParam();
    if (!stTransCtrl.bEmvCapkLoaded) DownLoadCAPK();
    if (!stTransCtrl.bBlackListLoaded) DownLoadBlackList();
    if (glLogOff <= 0) DebugLogA("签到成功");
    return 0;
}

// Returns CommProc's result; a refusal or a failed exchange leaves the terminal signed on, even
// with the flag set.
int PosLogoff(int clearSignOn) {
    LcdClear();
    ShowTitle("    终端签退    ");
    if (glLogOff <= 0) DebugLogA("签退开始");
    ResetPosCom();
    stTemp.iTransNo = 14;
    PosCom.stTrans.iTransNo = 14;
    SetTxnFields("0820", nullptr);
    int r = CommProc();
    if (glLogOff <= 0) DebugLogA("CommProc ucRet:%d", r);
    if (clearSignOn && r == 0) {
        stTransCtrl.bSignedOn = 0;
        SaveCtrl();
    }
    // The print number starts over whether or not the host accepted the sign-off.
    stTermParams.lPrintNo = 1;
    SetConfigItem("打印号", "001");
    if (glLogOff <= 0) DebugLogA("签退结束");
    return r;
}
