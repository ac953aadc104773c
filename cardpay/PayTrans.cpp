/*
 * Prepares and preserves the shared context that one transaction works in. ResetTxnState clears
 * stTemp and then calls ResetPosCom, which rebuilds PosCom from the terminal parameters and
 * current operator. SaveTransContext and RestoreTransContext bracket a nested exchange, with
 * PosCom carrying the send packet along. There is one save area, so a second save before the
 * restore overwrites the first.
 */
#include "PayTrans.h"

#include <cstdio>
#include <cstring>

#include "PayConfig.h"
#include "PayConvert.h"
#include "PayGlobals.h"

void ResetTxnState() {
    memset(&stTemp, 0, sizeof stTemp);
    stTemp.iTransNo = 999;
    stTemp.bOldUploaded = 1;
    stTemp.ucPinRetry = 1;
    ResetPosCom();
}

void ResetPosCom() {
    memset(&PosCom, 0, sizeof PosCom);
    memcpy(PosCom.szMerchantNo, stTermParams.szMerchantNo, 15);
    memcpy(PosCom.stTrans.szTermId, stTermParams.szTerminalNo, 8);
    strcpy(PosCom.stTrans.szEntryMode, "022");
    char text[16];
    // Trace numbers have six digits; a value outside 1 to 999999 restarts at 1 and is stored at
    // once as "000001".
    if (stTermParams.lNowTraceNo < 1 || stTermParams.lNowTraceNo > 999999) {
        stTermParams.lNowTraceNo = 1;
        snprintf(text, sizeof text, "%06ld", static_cast<long>(stTermParams.lNowTraceNo));
        SetConfigItem("凭证号", text);
    }
    if (stTermParams.lNowBatchNo < 1 || stTermParams.lNowBatchNo > 999999) {
        stTermParams.lNowBatchNo = 1;
        snprintf(text, sizeof text, "%06ld", static_cast<long>(stTermParams.lNowBatchNo));
        SetConfigItem("批次号", text);
    }
    PosCom.stTrans.lTraceNo = static_cast<uint32_t>(stTermParams.lNowTraceNo);
    PosCom.stTrans.lBatchNo = static_cast<uint32_t>(stTermParams.lNowBatchNo);
    memcpy(PosCom.stTrans.szOperNo, stTransCtrl.szCurOper, 3);
    PosCom.stTrans.szOperNo[3] = '\0';
    memset(stTemp.szRspHeader, 0, sizeof stTemp.szRspHeader);
    if (stTermParams.lPrintNo < 1 || stTermParams.lPrintNo > 999) {
        stTermParams.lPrintNo = 1;
        snprintf(text, sizeof text, "%03d", static_cast<int>(stTermParams.lPrintNo));
        SetConfigItem("打印号", text);
    }
    PosCom.ucCardInput = 0;
    PosCom.bPinEntered = 0;
    PosCom.bOnlineTxn = 0;
    PosCom.bEmvAfterOnline = 0;
    PosCom.stTrans.bSwiped = 0;
}

void SaveTransContext() {
    PosCom.stTrans.iTransNo = stTemp.iTransNo;
    // The packet must enter PosCom before PosCom is copied, or the restore would bring back an
    // older packet.
    memcpy(PosCom.stSendPackSave, &glSendPack, sizeof glSendPack);
    glPosComSave = PosCom;
}

void RestoreTransContext() {
    PosCom = glPosComSave;
    memcpy(&glSendPack, PosCom.stSendPackSave, sizeof glSendPack);
    stTemp.iTransNo = PosCom.stTrans.iTransNo;
    // The trace number comes from the live counter, since an exchange made after the save may have
    // advanced it.
    PosCom.stTrans.lTraceNo = static_cast<uint32_t>(stTermParams.lNowTraceNo);
}

void SetTransDateTime() {
    GetDateTime(stTemp.szDate, stTemp.szTime);
    memcpy(PosCom.stTrans.szDate, stTemp.szDate, sizeof PosCom.stTrans.szDate);
    memcpy(PosCom.stTrans.szTime, stTemp.szTime, sizeof PosCom.stTrans.szTime);
}
