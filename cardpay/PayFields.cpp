/*
 * Fills the outgoing ISO 8583 message from the current transaction record, the card data and the
 * table row of the transaction type. SetTxnFields clears the message and builds it in one pass,
 * calling SetPinFields near the end for the fields that depend on PIN and tracks. The online
 * callback calls SetPinFields again after a PIN entry, so that function changes only its own
 * fields. Entry mode is shared through the record: the input method sets its first two digits, the
 * PIN state its third.
 */
#include "PayFields.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "DailyLog.h"
#include "PayConvert.h"
#include "PayGlobals.h"
#include "PayScreens.h"
#include "PaySecure.h"
#include "TxnTable.h"

namespace {

bool In(int v, std::initializer_list<int> set) {
    for (int x : set)
        if (x == v) return true;
    return false;
}

bool Between(int v, int low, int high) { return v >= low && v <= high; }

void Put(char* slot, size_t size, const char* text) {
    snprintf(slot, size, "%s", text);
}

// The first matching test wins, so their order matters. Input 8 is decided before anything else;
// type 3 with input 1 gets "50" because its list comes ahead of the range 1 to 28, which would
// give "501".
const char* Field60Suffix(int id, int input) {
    if (input == 8) return In(id, {2, 3, 4, 5, 9, 21, 22, 23, 27, 28, 57, 58, 59, 60, 67}) ? "52" : "521";
    if (id == 9) return "50";
    if (In(id, {2, 3, 4, 5, 21, 22, 23, 27, 28, 57, 58, 59, 60, 67})) return "50";
    if (input != 2 && input != 4 && (Between(id, 1, 28) || id == 75 || id == 76)) return "501";
    if (id == 81 || id == 82) return "501065";
    if (id == 77 || id == 79) return "501048";
    if (id == 78 || id == 80) return "501065";
    if (Between(id, 83, 86) || In(id, {93, 94, 96})) return "501";
    if (Between(id, 88, 92) || Between(id, 68, 71)) return "50";
    if (id == 95) return "";
    if (id == 97) return "601";
    if (id == 66) return "60";
    if (Between(id, 98, 106)) return "50";
    if (input == 16) return "60";
    return "501";
}

}  // namespace

int GetTxnTableIndex(int transNo) {
    for (int i = 0; i < 80; ++i)
        if (static_cast<int>(TxnTable[i].id) == transNo) return i;
    SysError("取交易表失败!");
    // 255 lies outside the 80 rows and marks an unknown type; SetTxnFields turns it into error 4.
    return 255;
}

int IsMacTxn(int id) {
    return Between(id, 1, 11) || Between(id, 20, 23) || id == 56 || id == 57 || Between(id, 66, 71) ||
                   Between(id, 74, 106)
               ? 1
               : 0;
}

// Expects the first two digits of the entry mode to be set already. The third becomes 1 with a PIN
// and 2 without, so chip entry "05" with a PIN gives "0510" in field 22.
void SetPinFields() {
    ISO8583_MSG& m = glSendPack;
    char* mode = PosCom.stTrans.szEntryMode;
    int id = stTemp.iTransNo;
    bool tracks = PosCom.szTrack2[0] || PosCom.szTrack3[0];
    if (!PosCom.bPinEntered && !tracks) {
        mode[2] = '2';
        mode[3] = '\0';
        if (id != 83 && id != 84) snprintf(m.sField22, sizeof m.sField22, "%.3s0", mode);
        return;
    }
    // Field 53 starts as 16 zeros and gets up to three leading digits. A PIN and a track for type
    // 1 give "2010000000000000" with key type '1' and "2610000000000000" with another.
    char f53[17];
    memset(f53, '0', 16);
    f53[16] = '\0';
    char keyDigit = stTermParams.cKeyType == '1' ? '0' : '6';
    if (PosCom.bPinEntered) {
        mode[2] = '1';
        Put(m.sField26, sizeof m.sField26, "12");
        // Binary fields carry a two-byte length in front, here 8 for the PIN block.
        m.sField52[0] = 0;
        m.sField52[1] = 8;
        memcpy(m.sField52 + 2, PosCom.sPinBlock, 8);
        f53[0] = (id == 83 || id == 97) ? '1' : '2';
        f53[1] = keyDigit;
    } else {
        mode[2] = '2';
    }
    if (tracks) {
        f53[1] = keyDigit;
        f53[2] = (id == 97 || id == 69) ? '0' : '1';
    }
    mode[3] = '\0';
    Put(m.sField53, sizeof m.sField53, f53);
    // Replaces the first two digits in the record itself, not only in field 22.
    if (id == 83 || id == 84) memcpy(mode, "92", 2);
    snprintf(m.sField22, sizeof m.sField22, "%.3s0", mode);
}

// Returns 0 when the message is ready and 4 when the table row is missing or track encryption
// fails. Because it starts by clearing the message, whatever a caller adds, such as field 55, has
// to come afterwards. A null `processingCode` leaves field 3 empty.
int SetTxnFields(const char* msgType, const char* processingCode) {
    ISO8583_MSG& m = glSendPack;
    ST_TRANS_RECORD& t = PosCom.stTrans;
    memset(&m, 0, sizeof m);
    if (glLogOff <= 0) DebugLogA("处理银联数据开始");
    int id = stTemp.iTransNo;
    int input = PosCom.ucCardInput;
    Put(m.szMsgCode, sizeof m.szMsgCode, msgType);
    if (processingCode) Put(m.sField3, sizeof m.sField3, processingCode);
    snprintf(m.sField41, sizeof m.sField41, "%.8s", t.szTermId);
    snprintf(m.sField42, sizeof m.sField42, "%.15s", PosCom.szMerchantNo);
    if (id == 84) Put(m.sField2, sizeof m.sField2, t.szCardNo);
    if (!(In(id, {13, 17, 18, 19}) || Between(id, 47, 55))) {
        snprintf(m.sField11, sizeof m.sField11, "%06lu", static_cast<unsigned long>(t.lTraceNo % 1000000));
        if (glLogOff <= 0) DebugLogA("流水号:%s", m.sField11);
    }
    int index = GetTxnTableIndex(id);
    if (glLogOff <= 0) DebugLogA("GetTxnTableIndex ucIndex: %d", index);
    if (index == 255) return 4;
    const TxnTableRow& row = TxnTable[index];
    // Batch number 42 appears as "000042" between the row's two parts, followed by the suffix for
    // type and input method.
    snprintf(m.sField60, sizeof m.sField60, "%s%06lu%s%s", row.field60_1, static_cast<unsigned long>(t.lBatchNo % 1000000),
             row.field60_3, Field60Suffix(id, input));
    if (id == 58 || id == 59) return 0;
    if (id == 13) {
        if (TrackEncrypt() != 0) return 4;
        Put(m.sField22, sizeof m.sField22, "0220");
        snprintf(m.sField35, sizeof m.sField35, "%.37s", PosCom.szTrack2);
        snprintf(m.sField36, sizeof m.sField36, "%.104s", PosCom.szTrack3);
        Put(m.sField53, sizeof m.sField53, "0610000000000000");
    }
    // These types use the terminal's current batch number instead of the record's, take no suffix,
    // and return before amounts and card data are added.
    if (Between(id, 12, 19) || Between(id, 47, 55)) {
        long batch = stTermParams.lNowBatchNo % 1000000;
        if (id == 12 && stTermParams.cKeyType == '0')
            snprintf(m.sField60, sizeof m.sField60, "00%06ld004", batch);
        else
            snprintf(m.sField60, sizeof m.sField60, "%s%06ld%s", row.field60_1, batch, row.field60_3);
        return 0;
    }
    int recordId = t.iTransNo;
    // For these record types field 4 is the sum of both amounts: 100.00 and 5.00 give
    // "000000010500". The addition works on a copy, so the record keeps its own amount.
    if (recordId == 22 || recordId == 26) {
        uint8_t sum[6];
        memcpy(sum, t.sAmount, 6);
        BcdAdd(sum, t.sOtherAmount, 6);
        BcdToAsciiZ(m.sField4, sum, 12);
    } else if (!IsAllZero(t.sAmount, 6)) {
        BcdToAsciiZ(m.sField4, t.sAmount, 12);
    }
    strcpy(t.szEntryMode, "000");
    // Encryption has to come before the switch, which copies the tracks into fields 35 and 36.
    if (!PosCom.bUseStoredTrack && id != 97 && TrackEncrypt() != 0) return 4;
    auto tracks = [&](bool withThree) {
        snprintf(m.sField35, sizeof m.sField35, "%.37s", PosCom.szTrack2);
        if (withThree) snprintf(m.sField36, sizeof m.sField36, "%.104s", PosCom.szTrack3);
    };
    auto cardAndExpiry = [&] {
        snprintf(m.sField2, sizeof m.sField2, "%.19s", t.szCardNo);
        snprintf(m.sField14, sizeof m.sField14, "%.4s", t.szExpDate);
    };
    auto sequence = [&] {
        // Hex output keeps the digits of a BCD byte: 0x12 becomes "012".
        if (t.bPanSeqPresent) snprintf(m.sField23, sizeof m.sField23, "%03X", t.ucPanSeqNo);
    };
    switch (input) {
    case 16:
        memcpy(t.szEntryMode, "07", 2);
        tracks(false);
        cardAndExpiry();
        sequence();
        break;
    case 32:
        memcpy(t.szEntryMode, "96", 2);
        tracks(true);
        cardAndExpiry();
        break;
    case 8:
        memcpy(t.szEntryMode, "02", 2);
        tracks(true);
        PosCom.ucFallBack = 1;
        break;
    case 1:
        // Input 1 without any track data is reported as "01", the same mode as input 4.
        if (PosCom.szTrack2[0] || PosCom.szTrack3[0]) {
            memcpy(t.szEntryMode, "02", 2);
            tracks(true);
        } else {
            memcpy(t.szEntryMode, "01", 2);
        }
        break;
    case 2:
        memcpy(t.szEntryMode, "05", 2);
        tracks(false);
        cardAndExpiry();
        sequence();
        break;
    case 4:
        memcpy(t.szEntryMode, "01", 2);
        cardAndExpiry();
        break;
    default:
        break;
    }
    // Must follow the switch, since it completes the entry mode chosen there and writes field 22
    // from it.
    SetPinFields();
    Put(m.sField25, sizeof m.sField25, row.field25);
    Put(m.sField49, sizeof m.sField49, "156");
    if (In(recordId, {20, 21, 22, 24, 25, 26}) && !IsAllZero(t.sOtherAmount, 6)) BcdToAsciiZ(m.sField48, t.sOtherAmount, 12);
    if (IsMacTxn(id)) {
        // Reserves field 64 with its length prefix of 8 and zero bytes; no MAC is computed here.
        m.sField64[0] = 0;
        m.sField64[1] = 8;
        memset(m.sField64 + 2, 0, 8);
    }
    return 0;
}
