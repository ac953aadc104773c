/*
 * Sends stored records from pos.log to the host in two ways. UploadGroup makes repeated passes
 * over offline records and writes each outcome back as uploaded, failed or rejected, so that later
 * passes leave the record out. posBatchUp runs its steps in a fixed order and closes with a
 * message that carries the number of records counted. A step selects records by type and flags,
 * rebuilds PosCom and glSendPack for each message, and sets bBatchUploaded after the exchange, so
 * a repeated run sends just what is left. Those globals are shared, so messages must go out one
 * after another.
 */
#include "PayUpload.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "DailyLog.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayOnline.h"
#include "PayRecords.h"
#include "PayResult.h"
#include "PayScreens.h"
#include "PayTrans.h"
#include "TxnTable.h"
#include "oslayer/payment.h"

namespace {

void Frame() { LcdDrawRect(0, 0, 128, 112); }

bool IsCup(const ST_TRANS_RECORD& r) { return strncmp(r.szCardOrg, "CUP", 3) == 0; }

// Mode 1 selects CUP cards, 2 all other cards and 3 both. Other values match nothing, so mode 0
// makes the steps that use this test pass over every record.
bool InMode(const ST_TRANS_RECORD& r, int mode) {
    bool cup = IsCup(r);
    return mode == 3 || (mode == 1 && cup) || (mode == 2 && !cup);
}

// 94 is the ISO 8583 code for a duplicate transmission. Treating it like 00 marks the record
// uploaded instead of rejected.
bool Accepted() { return strcmp(glRecvPack.szRspCode, "00") == 0 || strcmp(glRecvPack.szRspCode, "94") == 0; }

// Binary fields carry a two-byte length, high byte first, ahead of the data: 255 bytes give 00 FF,
// 260 would give 01 04. The slot needs room for length + 2 bytes.
void PutBinary(uint8_t* slot, const uint8_t* data, int length) {
    slot[0] = static_cast<uint8_t>(length >> 8);
    slot[1] = static_cast<uint8_t>(length & 0xFF);
    memcpy(slot + 2, data, static_cast<size_t>(length));
}

// Field 61 of an offline record: original batch, voucher, date and the
// original authorisation mode and institution.
void OriginalData(const ST_TRANS_RECORD& r) {
    // The remainders hold batch and voucher to six digits each, so batch 12 and voucher 345 start
    // the field with "000012000345". The precisions stop the text items at their field widths.
    snprintf(glSendPack.sField61, sizeof glSendPack.sField61, "%06lu%06lu%.4s%.2s%.11s",
             static_cast<unsigned long>(r.lOldBatchNo % 1000000), static_cast<unsigned long>(r.lOldTraceNo % 1000000),
             r.szOldDate, r.szOldAuthMode, r.szOldAuthInst);
}

// The screen before each offline record, with the one point where the
// operator can stop the upload.
bool OfflineScreen(const char* title, int count, bool processing) {
    ScreenClearLines(2, 13);
    ScreenShowLine(title, 2, 1, 0);
    char line[32];
    snprintf(line, sizeof line, "第[%d]笔", count);
    ScreenShowLine(line, 4, 1, 0);
    ScreenShowLine("请稍候", 6, 1, 0);
    if (processing) ScreenShowLine(" 处理中,稍候", 2, 0, 0);
    Frame();
    return WaitKeyOrTimeout(1) == KEY_CANCEL;
}

// One exchange of a stored record; the reversal record an exchange may
// leave is of no use for an upload.
int SendStored() {
    // The flag is raised for this one exchange and lowered before the result is returned, whether
    // or not the exchange succeeded.
    PosCom.bUploadingOffline = 1;
    int r = SendRecvPacket();
    PosCom.bUploadingOffline = 0;
    File_Remove("dup_file");
    return r;
}

// Each of the three outcome flags takes a record out of the selection, which is how a later pass
// skips what an earlier one finished.
bool AdjustSelected(const ST_TRANS_RECORD& r) {
    return !r.bUploaded && !r.bUploadFailed && !r.bUploadRejected &&
           (r.iTransNo == 20 || r.iTransNo == 21 || r.iTransNo == 22);
}

bool IccOfflineSelected(const ST_TRANS_RECORD& r) {
    bool type = r.iTransNo == 57 || r.iTransNo == 67 || (r.iTransNo == 66 && r.bTxnFailed != 1);
    return r.bOfflineDeclined != 1 && type && !r.bVoided && !r.bUploaded && !r.bUploadFailed && !r.bUploadRejected;
}

// The order matters: ResetPosCom clears the context, then the stored record replaces the fresh
// stTrans, so the message carries the record's own trace and batch numbers rather than the current
// ones.
int SendAdjustRecord(const ST_TRANS_RECORD& rec) {
    ResetPosCom();
    stTemp.iTransNo = rec.iTransNo;
    PosCom.stTrans = rec;
    PosCom.ucCardInput = rec.ucCardInputSave;
    int r = SetTxnFields("0220", "000000");
    if (r != 0) return r;
    snprintf(glSendPack.sField38, sizeof glSendPack.sField38, "%.6s", rec.szAuthNo);
    OriginalData(rec);
    snprintf(glSendPack.sField63, sizeof glSendPack.sField63, "%.3s", rec.szCardOrg);
    if (rec.szRefNo[0]) snprintf(glSendPack.sField37, sizeof glSendPack.sField37, "%.12s", rec.szRefNo);
    // Ends field 60 after its first eight characters for these records; the others keep what
    // SetTxnFields built.
    if (rec.ucCardInputSave == 1 || rec.iTransNo == 20) glSendPack.sField60[8] = '\0';
    return SendStored();
}

int SendIccRecord(const ST_TRANS_RECORD& rec) {
    ResetPosCom();
    stTemp.iTransNo = rec.iTransNo;
    // This follows ResetPosCom, which sets the card input back to 0.
    PosCom.ucCardInput = rec.iTransNo == 66 ? 16 : 2;
    PosCom.stTrans = rec;
    int r = SetTxnFields("0200", "000000");
    if (r != 0) return r;
    int n = rec.ucIccDataLen;  // at most the 255 bytes of sIccData
    // A record without chip data leaves field 55 as SetTxnFields left it, rather than sending a
    // zero length.
    if (n > 0) PutBinary(glSendPack.sField55, rec.sIccData, n);
    snprintf(glSendPack.sField63, sizeof glSendPack.sField63, "%.3s", rec.szCardOrg);
    return SendStored();
}

}  // namespace

// With flag 1 the record is read afresh from the file, so bBatchUploaded is the one thing that
// changes and `record` may be null. With flag 0 the caller's record replaces the stored one whole.
int RewriteLogRecord(int index, ST_TRANS_RECORD* record, int flag) {
    ST_TRANS_RECORD r;
    if (flag == 1) {
        if (ReadLogRecord(index, &r) != 0) return 13;
        r.bBatchUploaded = 1;
        record = &r;
    }
    int h = File_Open("pos.log", 1);
    if (h < 0) return 13;
    // Records have a fixed size of 1884 bytes, so index 3 starts at byte 5652. A change to the
    // size of ST_TRANS_RECORD has to be matched here, and existing files would no longer line up.
    bool ok = File_Seek(h, static_cast<long>(index) * 1884, 1) >= 0 &&
              File_Write(h, record, 1884) == 1884;
    // A failed close also counts as a failed write, because data may not have reached the file.
    if (File_Close(h) < 0) ok = false;
    return ok ? 0 : 13;
}

// Magnetic-card online financial records, eight entries a message.
int BatchMagOnLineTrans(int* total, int mode) {
    if (mode == 4) return 0;
    ResetPosCom();
    int pending[8];
    int count = 0;
    // Sends the collected entries as one message and empties the buffer. An empty buffer returns 0
    // without sending, so the final call needs no check of its own.
    auto flush = [&]() -> int {
        if (count == 0) return 0;
        stTemp.iTransNo = 16;
        PosCom.stTrans.iTransNo = 16;
        PosCom.stTrans.lTraceNo = static_cast<uint32_t>(stTermParams.lNowTraceNo);
        char head[3];
        snprintf(head, sizeof head, "%02d", count);
        // Two bytes are copied without the terminator, which would otherwise overwrite the first
        // character of the first entry.
        memcpy(PosCom.szBatchDetail, head, 2);
        // Two count digits plus 40 characters an entry: three entries give 122, a full message of
        // eight gives 322.
        PosCom.iBatchDetailLen = count * 40 + 2;
        int r = SetTxnFields("0320", nullptr);
        if (r != 0) return r;
        snprintf(glSendPack.sField48, sizeof glSendPack.sField48, "%.*s", PosCom.iBatchDetailLen, PosCom.szBatchDetail);
        r = SendRecvPacket();
        if (r != 0) return r;
        // Records are marked after the exchange has returned 0. If marking stops halfway, the
        // unmarked ones are sent again by the next run.
        for (int i = 0; i < count; ++i)
            if (RewriteLogRecord(pending[i], nullptr, 1) != 0) return 13;
        count = 0;
        memset(PosCom.szBatchDetail, 0, sizeof PosCom.szBatchDetail);
        return 0;
    };
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        ST_TRANS_RECORD r;
        if (ReadLogRecord(i, &r) != 0) return 13;
        int type = r.iTransNo;
        // Chip records belong to other steps. Type 6 stays here even when its entry mode starts
        // with "05".
        bool chip = strncmp(r.szEntryMode, "05", 2) == 0 && type != 6;
        bool excluded = type == 2 || type == 4 || type == 7 || type == 8 || (type >= 20 && type <= 23) || type == 66 ||
                        type == 69 || type == 70;
        if (chip || excluded || !InMode(r, mode) || r.bOfflineDeclined || (r.sTVR[4] & 0x40)) continue;
        // Counting comes before the uploaded test, so the total in the closing message covers the
        // whole selection even when a run resumes an earlier one.
        ++*total;
        if (r.bBatchUploaded) continue;
        // One '0', the card group digit, six trace digits, 20 card digits and 12 amount digits
        // make 40 characters, plus the terminator.
        char entry[41];
        std::string number(r.szCardNo, strnlen(r.szCardNo, 20));
        // Card numbers are filled with zeros on the left, so 16 digits get four zeros. The limit
        // of 20 in strnlen keeps the subtraction from going below zero.
        std::string card = std::string(20 - number.size(), '0') + number;
        char amount[13];
        BcdToAsciiZ(amount, r.sAmount, 12);
        snprintf(entry, sizeof entry, "0%c%06lu%.20s%.12s", strncmp(r.szCardOrg, "CUP", 3) == 0 ? '0' : '1',
                 static_cast<unsigned long>(r.lTraceNo % 1000000), card.c_str(), amount);
        memcpy(PosCom.szBatchDetail + 2 + count * 40, entry, 40);
        pending[count++] = i;
        // The buffer is sent as soon as it is full; flush sets count back to 0, so `pending` is
        // not indexed past its eight places.
        if (count == 8) {
            int x = flush();
            if (x != 0) return x;
        }
    }
    return flush();
}


// The two-stage scheme of both offline groups: a first send of every
// selected record, then `resends` + 1 passes over what is still selected.
namespace {

enum class Group { Adjust, Icc };

// Returns 0 when the passes are through, even if some records were rejected or given up; those
// results are found in the record flags.
int UploadGroup(Group group, int resends) {
    bool adjust = group == Group::Adjust;
    // With `resends` 2 there are four passes, the first send and three more. A negative value
    // still leaves at least the first send.
    int passes = resends + 2;
    if (passes < 1) passes = 1;
    for (int pass = 0; pass < passes; ++pass) {
        bool first = pass == 0, last = pass == passes - 1;
        int count = 0;
        for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
            ST_TRANS_RECORD rec;
            // Each pass reads the record again, so the flags written by the pass before decide
            // whether it is still selected.
            if (ReadLogRecord(i, &rec) != 0) return 13;
            if (!(adjust ? AdjustSelected(rec) : IccOfflineSelected(rec))) continue;
            ++count;
            const char* title = first ? "正在上送离线交易" : "正在重发离线交易";
            // Cancelling returns before this record is sent. Records handled earlier keep the
            // flags already written.
            if (OfflineScreen(title, count, !adjust && !first)) return 1;
            int r = adjust ? SendAdjustRecord(rec) : SendIccRecord(rec);
            if (glLogOff <= 0) DebugLogA("离线上送 记录:%d ret:%d", i, r);
            if (r != 0) {
                // A failed exchange stays for the next pass; after the last
                // resend it is given up.
                if (first || !last) continue;
                rec.bUploadFailed = 1;
            } else {
                if (adjust && strcmp(glRecvPack.szRspCode, "00") != 0) ShowHostError(1);
                if (Accepted()) {
                    rec.bUploaded = 1;
                    // PosCom.stTrans began as a copy of this record, so a value the exchange did
                    // not change is copied back as it was.
                    const ST_TRANS_RECORD& t = PosCom.stTrans;
                    memcpy(rec.szRefNo, t.szRefNo, sizeof rec.szRefNo);
                    // The stored authorisation number is replaced just when the answer carried
                    // field 38.
                    if (glRecvPack.sField38[0]) memcpy(rec.szAuthNo, t.szAuthNo, sizeof rec.szAuthNo);
                    if (adjust) {
                        memcpy(rec.szIssuerId, t.szIssuerId, sizeof rec.szIssuerId);
                        memcpy(rec.szAcquirerId, t.szAcquirerId, sizeof rec.szAcquirerId);
                    }
                } else {
                    // An answer with another response code is final: the record is not sent again
                    // in later passes, unlike one whose exchange failed.
                    rec.bUploadRejected = 1;
                }
            }
            // Written after each record, so a cancel or a record-file error later in the pass does
            // not lose this outcome.
            if (RewriteLogRecord(i, &rec, 0) != 0) return 13;
        }
    }
    return 0;
}

}  // namespace

int SendOffLineAdjustTrans(int mode, int resends) {
    (void)mode;
    return UploadGroup(Group::Adjust, resends);
}

int SendIccOffLineTrans(int mode, int resends) {
    (void)mode;
    return UploadGroup(Group::Icc, resends);
}

namespace {

// Steps 2 to 6 leave out records the card declined offline or whose issuer
// authentication failed.
bool Skipped(const ST_TRANS_RECORD& r) { return (r.sTVR[4] & 0x40) || r.bOfflineDeclined; }

// Sends one record of a batch-upload step and marks it uploaded; an
// already uploaded record only counts.
template <typename Fill>
int BatchRecord(int index, const ST_TRANS_RECORD& rec, int* total, Fill fill) {
    ++*total;
    if (rec.bBatchUploaded) return 0;
    ResetPosCom();
    PosCom.stTrans = rec;
    int r = fill();
    if (r != 0) return r;
    r = SendRecvPacket();
    if (r != 0) return r;
    return RewriteLogRecord(index, nullptr, 1);
}

// Fields 2, 4, 22, 23 and 55 of the chip records.
void ChipFields(const ST_TRANS_RECORD& rec) {
    ISO8583_MSG& m = glSendPack;
    snprintf(m.sField2, sizeof m.sField2, "%.19s", rec.szCardNo);
    BcdToAsciiZ(m.sField4, rec.sAmount, 12);
    // Three characters of entry mode and a fixed 0: "051" becomes "0510".
    snprintf(m.sField22, sizeof m.sField22, "%.3s0", rec.szEntryMode);
    // The sequence number is a BCD byte, so hexadecimal output shows its digits: 0x12 becomes
    // "012". Without the number the field is left alone.
    if (rec.bPanSeqPresent) snprintf(m.sField23, sizeof m.sField23, "%03X", rec.ucPanSeqNo);
    int n = rec.ucIccDataLen;  // at most the 255 bytes of sIccData
    if (n > 0) PutBinary(m.sField55, rec.sIccData, n);
}

// Field 62 of the chip records: tag, usage ("00" domestic, "01" other), the
// amount, currency and a reason.
void ChipField62(const ST_TRANS_RECORD& rec, const char* tag, const char* usage, const char* tail) {
    char amount[13];
    BcdToAsciiZ(amount, rec.sAmount, 12);
    snprintf(glSendPack.sField62, sizeof glSendPack.sField62, "%s%s%s%s%s", tag, IsCup(rec) ? "00" : "01", usage,
             amount, tail);
}

int ChipAdviceId(int mode) { return mode == 4 ? 58 : 59; }


}  // namespace

int BatchSendOffTrans(int* total, int mode, int group) {
    if (mode == 4) return 0;
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        ST_TRANS_RECORD rec;
        if (ReadLogRecord(i, &rec) != 0) return 13;
        int type = rec.iTransNo;
        // Group 0 takes the types that UploadGroup sends as adjustments; group 1 takes types 7 and
        // 23, which need their stored tracks.
        bool wanted = group == 0 ? (type == 20 || type == 21 || type == 22) : (type == 7 || type == 23);
        if (!wanted || !InMode(rec, mode) || Skipped(rec)) continue;
        int r = BatchRecord(i, rec, total, [&]() -> int {
            ISO8583_MSG& m = glSendPack;
            long batch = static_cast<long>(rec.lBatchNo % 1000000);
            PosCom.ucCardInput = rec.ucCardInputSave;
            int id;
            const char* code;
            if (group == 0) {
                // The message type differs from the record type: 20, 21 and 22 map to 24, 25 and
                // 26, while 7 and 23 below map to 27 and 28.
                id = type == 20 ? 24 : type == 21 ? 25 : 26;
                code = "000000";
            } else {
                id = type == 7 ? 27 : 28;
                code = type == 7 ? "200000" : "000000";
                // Tracks are looked up by trace number. This has to follow the reset in
                // BatchRecord, which would wipe them, and a failure ends the step with nothing
                // sent for the record.
                int x = LoadTrackRecord(static_cast<long>(rec.lTraceNo));
                if (x != 0) return x;
                PosCom.bUseStoredTrack = 1;
            }
            stTemp.iTransNo = id;
            int x = SetTxnFields("0320", code);
            if (x != 0) return x;
            int row = GetTxnTableIndex(id);
            // Field 60 is written after SetTxnFields to replace its contents. Batch 12 gives
            // "30000012" for id 24 and "25000012000501" for id 27.
            if (id == 24)
                snprintf(m.sField60, sizeof m.sField60, "30%06ld", batch);
            else if (id == 25 || id == 26)
                snprintf(m.sField60, sizeof m.sField60, "%s%06ld%s50", TxnTable[row].field60_1, batch,
                         TxnTable[row].field60_3);
            else if (id == 27)
                snprintf(m.sField60, sizeof m.sField60, "25%06ld000501", batch);
            else
                snprintf(m.sField60, sizeof m.sField60, "24%06ld00050", batch);
            if (id == 25 || id == 26 || id == 27) snprintf(m.sField37, sizeof m.sField37, "%.12s", rec.szRefNo);
            // Type 20 records whose original authorisation mode starts with "02" go out with an
            // empty field 38.
            bool noAuth = type == 20 && strncmp(rec.szOldAuthMode, "02", 2) == 0;
            snprintf(m.sField38, sizeof m.sField38, "%.6s", noAuth ? "" : rec.szAuthNo);
            OriginalData(rec);
            if (id == 28)
                m.sField63[0] = '\0';
            else
                snprintf(m.sField63, sizeof m.sField63, "%3.3s", rec.szCardOrg);
            // Group 0 identifies the card by its number in field 2 and sends no track data.
            if (group == 0) {
                snprintf(m.sField2, sizeof m.sField2, "%.19s", rec.szCardNo);
                m.sField35[0] = '\0';
                m.sField36[0] = '\0';
            }
            return 0;
        });
        // The stored tracks do not stay in the context.
        memset(PosCom.szTrack2, 0, sizeof PosCom.szTrack2);
        memset(PosCom.szTrack3, 0, sizeof PosCom.szTrack3);
        // The result is tested after the tracks are cleared, so a failed record does not leave
        // them behind either.
        if (r != 0) return r;
    }
    return 0;
}

int BatchSendICCOffLineTrans(int* total, int mode) {
    if (mode == 4) return 0;
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        ST_TRANS_RECORD rec;
        if (ReadLogRecord(i, &rec) != 0) return 13;
        int type = rec.iTransNo;
        // The card group is not tested here, so modes 1, 2 and 3 select the same records.
        if (!(type == 57 || type == 67 || (type == 66 && !rec.bTxnFailed)) || Skipped(rec)) continue;
        int r = BatchRecord(i, rec, total, [&]() -> int {
            stTemp.iTransNo = 60;
            PosCom.ucCardInput = type == 66 ? 16 : 2;
            int x = SetTxnFields("0320", "000000");
            if (x != 0) return x;
            int n = rec.ucIccDataLen;  // at most the 255 bytes of sIccData
            if (n > 0) PutBinary(glSendPack.sField55, rec.sIccData, n);
            snprintf(glSendPack.sField63, sizeof glSendPack.sField63, "%.3s", rec.szCardOrg);
            // Type 66 gets its own field 60, "3600001200060" for batch 12; types 57 and 67 keep
            // the one SetTxnFields built.
            if (type == 66)
                snprintf(glSendPack.sField60, sizeof glSendPack.sField60, "36%06lu00060",
                         static_cast<unsigned long>(rec.lBatchNo % 1000000));
            return 0;
        });
        if (r != 0) return r;
    }
    return 0;
}

int BatchSendICCOnLineTrans(int* total, int mode) {
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        ST_TRANS_RECORD rec;
        if (ReadLogRecord(i, &rec) != 0) return 13;
        int type = rec.iTransNo;
        // The second character of the entry mode tells chip entry, as in "051". Unlike the steps
        // before it, this one also runs in mode 4.
        if (rec.szEntryMode[1] != '5' || !(type == 1 || type == 2 || type == 68) || Skipped(rec)) continue;
        int r = BatchRecord(i, rec, total, [&]() -> int {
            stTemp.iTransNo = ChipAdviceId(mode);
            int x = SetTxnFields("0320", nullptr);
            if (x != 0) return x;
            ChipFields(rec);
            ChipField62(rec, "61", "00", "156");
            return 0;
        });
        if (r != 0) return r;
    }
    return 0;
}

int BatchSendICCAdviceOffTrans(int* total, int mode) {
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        ST_TRANS_RECORD rec;
        if (ReadLogRecord(i, &rec) != 0) return 13;
        int type = rec.iTransNo;
        bool entry = rec.szEntryMode[1] == '5' || rec.szEntryMode[1] == '7';
        // The reverse of the usual selection: records are taken because the card declined them or
        // the transaction failed.
        if (!entry || !(type == 57 || type == 66) || !(rec.bOfflineDeclined || rec.bTxnFailed)) continue;
        int r = BatchRecord(i, rec, total, [&]() -> int {
            stTemp.iTransNo = ChipAdviceId(mode);
            int x = SetTxnFields("0320", nullptr);
            if (x != 0) return x;
            ChipFields(rec);
            ChipField62(rec, "71", "11", "15610");
            // The settlement flags live in stTemp and survive because BatchRecord calls
            // ResetPosCom; ResetTxnState would zero them. A flag of '2' gives 206, other values
            // 204.
            char flag = IsCup(rec) ? stTemp.cSettleFlagCup : stTemp.cSettleFlagFrn;
            snprintf(glSendPack.sField60, sizeof glSendPack.sField60, "00%06lu%s%s",
                     static_cast<unsigned long>(rec.lBatchNo % 1000000), flag == '2' ? "206" : "204",
                     type == 66 ? "60" : "50");
            return 0;
        });
        if (r != 0) return r;
    }
    return 0;
}

int BatchSendICCAdviceARPCTrans(int* total, int mode) {
    for (int i = 0; i < stTransCtrl.iTransNum; ++i) {
        ST_TRANS_RECORD rec;
        if (ReadLogRecord(i, &rec) != 0) return 13;
        // Takes the type 1 chip records that Skipped keeps out of the other steps because the
        // issuer authentication bit is set.
        if (rec.szEntryMode[1] != '5' || rec.iTransNo != 1 || !(rec.sTVR[4] & 0x40)) continue;
        int r = BatchRecord(i, rec, total, [&]() -> int {
            stTemp.iTransNo = ChipAdviceId(mode);
            int x = SetTxnFields("0320", nullptr);
            if (x != 0) return x;
            ChipFields(rec);
            ChipField62(rec, "71", "05", "15622");
            snprintf(glSendPack.sField60, sizeof glSendPack.sField60, "00%06lu20650",
                     static_cast<unsigned long>(rec.lBatchNo % 1000000));
            return 0;
        });
        if (r != 0) return r;
    }
    return 0;
}

// The first step that fails ends the run without the closing message. Calling it again recounts
// all selected records and sends those not yet marked.
int posBatchUp(int mode) {
    LcdClear();
    ShowTitle("批上送");
    int total = 0;
    // The step runs while the arguments are evaluated, and `total` is captured by reference, so
    // the log shows the count after the step.
    auto logged = [&](const char* name, int r) {
        if (glLogOff <= 0) DebugLogA("%s ucRet:%d,iTotalNum:%d", name, r, total);
        return r;
    };
    int r;
    if ((r = logged("BatchSendOffTrans", BatchSendOffTrans(&total, mode, 0))) != 0) return r;
    if ((r = logged("BatchSendICCOffLineTrans", BatchSendICCOffLineTrans(&total, mode))) != 0) return r;
    if ((r = logged("BatchMagOnLineTrans", BatchMagOnLineTrans(&total, mode))) != 0) return r;
    if ((r = logged("BatchSendOffTrans", BatchSendOffTrans(&total, mode, 1))) != 0) return r;
    if ((r = logged("BatchSendICCOnLineTrans", BatchSendICCOnLineTrans(&total, mode))) != 0) return r;
    if ((r = logged("BatchSendICCAdviceOffTrans", BatchSendICCAdviceOffTrans(&total, mode))) != 0) return r;
    if ((r = logged("BatchSendICCAdviceARPCTrans", BatchSendICCAdviceARPCTrans(&total, mode))) != 0) return r;
    if (glLogOff <= 0) DebugLogA("结算批上送结束");
    // Removes the last record's data before the closing message, which is sent under type 16 with
    // the current trace number.
    ResetPosCom();
    PosCom.stTrans.iTransNo = 16;
    stTemp.iTransNo = 16;
    PosCom.stTrans.lTraceNo = static_cast<uint32_t>(stTermParams.lNowTraceNo);
    r = SetTxnFields("0320", nullptr);
    if (r != 0) return r;
    // Four digits, so 12 records give "0012"; the remainder keeps larger totals within the width.
    snprintf(glSendPack.sField48, sizeof glSendPack.sField48, "%04d", total % 10000);
    // Overwrites characters 8 to 10, just after the eight of type and batch. The length test keeps
    // the copy within the text already there.
    if (strlen(glSendPack.sField60) >= 11) memcpy(glSendPack.sField60 + 8, mode == 4 || mode == 0 ? "207" : "202", 3);
    return SendRecvPacket();
}
