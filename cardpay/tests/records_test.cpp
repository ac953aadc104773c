/*
 * Saves the terminal's data files through its own routines, then checks them by loading them back
 * or through a separate Python program that decodes the bytes on its own. A test fills the global
 * PosCom, stTemp or totals, calls a save routine and asks Reader for named fields as text. The
 * expected file sizes pin the stored layouts, so a changed structure shows up here. SetUp clears
 * the globals, since the save routines take their input from them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PayConvert.h"
#include "PayRecords.h"
#include "PayTestSupport.h"
#include "PayTrans.h"
#include "oslayer/payment.h"

namespace {

// What the independent reader makes of the working folder.
std::map<std::string, std::string> Reader(const std::vector<std::string>& paths) {
    // The shell gets the interpreter, the script, the folder and one argument for each field. The
    // single quotes keep a path with spaces in one piece.
    std::string command = std::string(CARDPAY_PYTHON3) + " " + CARDPAY_RECORD_READER + " '" +
                          oslayer::payment::WorkingFolder() + "'";
    for (const auto& p : paths) command += " '" + p + "'";
    std::map<std::string, std::string> out;
    FILE* pipe = popen(command.c_str(), "r");
    // Without a pipe the map is empty, so each lookup gives an empty string and the comparisons
    // with real values fail.
    if (!pipe) return out;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string l = line;
        if (!l.empty() && l.back() == '\n') l.pop_back();
        // Only the first equals sign splits the line, so a value may contain more:
        // dup_file.track2=6222=2512 gives the value 6222=2512.
        size_t eq = l.find('=');
        if (eq != std::string::npos) out[l.substr(0, eq)] = l.substr(eq + 1);
    }
    pclose(pipe);
    return out;
}

// Clears the control block, the context and the working fields before each test, so the record
// count starts from 0.
class PayRecordFiles : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        memset(&stTransCtrl, 0, sizeof stTransCtrl);
        memset(&PosCom, 0, sizeof PosCom);
        memset(&stTemp, 0, sizeof stTemp);
    }
    void Record(int type, uint32_t trace, const char* amount12, const char* org = "CUP", uint8_t declined = 0) {
        // Clears the record alone. The tracks and other fields of PosCom keep what an earlier step
        // put there.
        memset(&PosCom.stTrans, 0, sizeof PosCom.stTrans);
        PosCom.stTrans.bOfflineDeclined = declined;
        PosCom.stTrans.iTransNo = type;
        PosCom.stTrans.lTraceNo = trace;
        AsciiToBcd(PosCom.stTrans.sAmount, amount12, 12);
        strcpy(PosCom.stTrans.szCardOrg, org);
        strcpy(PosCom.stTrans.szDate, "20261227");
        strcpy(PosCom.stTrans.szCardNo, "6222021234567890123");
        ASSERT_EQ(SaveLogFile(), 0);
    }
};

TEST_F(PayRecordFiles, LogRecordsReadBackByTheIndependentReader) {
    memset(&PosCom.stTrans, 0, sizeof PosCom.stTrans);
    ST_TRANS_RECORD& t = PosCom.stTrans;
    // szCardOrg is left empty on purpose, to show what SaveLogFile stores in its place.
    t.iTransNo = 1;
    t.lTraceNo = 123;
    t.lBatchNo = 7;
    AsciiToBcd(t.sAmount, "000000012345", 12);
    strcpy(t.szTermId, "12345678");
    strcpy(t.szCardNo, "6222021234567890123");
    strcpy(t.szDate, "20261227");
    strcpy(t.szTime, "091500");
    strcpy(t.szRefNo, "123456789012");
    strcpy(t.szEntryMode, "021");
    strcpy(t.szWaybillNo, "运单A-1");
    ASSERT_EQ(SaveLogFile(), 0);
    Record(7, 124, "000000000100", "VIS");
    PosCom.stTrans.iTransNo = 7;
    auto r = Reader({"pos_log_size", "pos_log.0.trans_no", "pos_log.0.trace_no", "pos_log.0.batch_no",
                     "pos_log.0.amount", "pos_log.0.card_no", "pos_log.0.card_org", "pos_log.0.term_id",
                     "pos_log.0.date", "pos_log.0.time", "pos_log.0.ref_no", "pos_log.0.entry_mode",
                     "pos_log.0.waybill_no", "pos_log.1.trans_no", "pos_log.1.card_org", "ctrl.size",
                     "ctrl.trans_num", "ctrl.last_txn_date", "refnd_trk.0.trace_no", "refnd_trk.1.trace_no"});
    // Two records take 3768 bytes, or 1884 for each.
    EXPECT_EQ(r["pos_log_size"], "3768");
    EXPECT_EQ(r["pos_log.0.trans_no"], "1");
    EXPECT_EQ(r["pos_log.0.trace_no"], "123");
    EXPECT_EQ(r["pos_log.0.batch_no"], "7");
    EXPECT_EQ(r["pos_log.0.amount"], "000000012345");
    EXPECT_EQ(r["pos_log.0.card_no"], "6222021234567890123");
    EXPECT_EQ(r["pos_log.0.card_org"], "CUP");  // an empty organisation is stored as domestic
    EXPECT_EQ(r["pos_log.0.term_id"], "12345678");
    EXPECT_EQ(r["pos_log.0.date"], "20261227");
    EXPECT_EQ(r["pos_log.0.time"], "091500");
    EXPECT_EQ(r["pos_log.0.ref_no"], "123456789012");
    EXPECT_EQ(r["pos_log.0.entry_mode"], "021");
    EXPECT_EQ(r["pos_log.0.waybill_no"], paytest::U8(u8"运单A-1"));
    EXPECT_EQ(r["pos_log.1.trans_no"], "7");
    EXPECT_EQ(r["pos_log.1.card_org"], "VIS");
    EXPECT_EQ(r["ctrl.size"], "64");
    // Each SaveLogFile call counts one more transaction in the control file, and the date of the
    // record becomes the last transaction date.
    EXPECT_EQ(r["ctrl.trans_num"], "2");
    EXPECT_EQ(r["ctrl.last_txn_date"], "20261227");
    // A refund also stores its tracks; a sale does not.
    EXPECT_EQ(r["refnd_trk.0.trace_no"], "124");
    EXPECT_EQ(r["refnd_trk.1.trace_no"], "<missing>");

    ST_TRANS_RECORD back;
    // Log positions count from 0, so this is the record with trace number 123.
    ASSERT_EQ(ReadLogRecord(0, &back), 0);
    EXPECT_EQ(back.lTraceNo, 123u);
    ASSERT_EQ(MarkRecordPrinted(0), 0);
    EXPECT_EQ(Reader({"pos_log.0.printed"})["pos_log.0.printed"], "1");
    // Only positions 0 and 1 exist; reading past the end gives 13.
    EXPECT_EQ(ReadLogRecord(5, &back), 13);
}

TEST_F(PayRecordFiles, FirstRunFilesHaveTheirDefaults) {
    paytest::UseConfigFolder();
    ASSERT_EQ(WriteConfigTemplate(), 0);
    ASSERT_EQ(InitDataFiles(), 0);
    auto r = Reader({"ctrl.batch_up_status", "ctrl.last_txn_date", "ctrl.trans_num", "oper.size", "oper.entries.0.no",
                     "oper.entries.1.no", "oper.entries.5.no", "oper.entries.6.no", "total_lmt", "lasttotal.size",
                     "lasttotal.datetime"});
    EXPECT_EQ(r["ctrl.batch_up_status"], "0");
    // The value before any transaction; saving a log record replaces it with the date of that
    // record.
    EXPECT_EQ(r["ctrl.last_txn_date"], "99999999");
    EXPECT_EQ(r["ctrl.trans_num"], "0");
    EXPECT_EQ(r["oper.size"], "1717");
    EXPECT_EQ(r["oper.entries.0.no"], "30303000");
    EXPECT_EQ(r["oper.entries.1.no"], "30303100");
    EXPECT_EQ(r["oper.entries.5.no"], "30303500");
    EXPECT_EQ(r["oper.entries.6.no"], "01010100");
    // Four limits of twelve digits each, all zero. The raw string saves escaping the quotes that
    // the reader prints.
    EXPECT_EQ(r["total_lmt"], R"(["000000000000", "000000000000", "000000000000", "000000000000"])");
    EXPECT_EQ(r["lasttotal.size"], "220");
    EXPECT_EQ(r["lasttotal.datetime"], "00000000000000");
}

TEST_F(PayRecordFiles, FindingTheOriginalOfAVoid) {
    // An empty log gives 3, which differs from the 10 for a number not found among existing
    // records.
    EXPECT_EQ(FindRecordByTrace(5, nullptr), 3);
    Record(1, 5, "000000000500");
    Record(1, 6, "000000000600");
    // iOldRecIndex is a position in the log, so 1 means the second record, trace number 6. The 6
    // in iTransNo below is the transaction type of a void and only happens to be the same number.
    stTemp.iOldRecIndex = 1;
    stTemp.iTransNo = 6;
    ASSERT_EQ(UpdateOrigRecord(), 0);
    // The void has marked the original, so finding it again gives 11 instead of 0.
    EXPECT_EQ(FindRecordByTrace(6, nullptr), 11);
    EXPECT_EQ(FindRecordByTrace(99, nullptr), 10);
    // The same call with type 22 marks the first record as adjusted, and a search for trace number
    // 5 then gives 17.
    stTemp.iTransNo = 22;
    stTemp.iOldRecIndex = 0;
    ASSERT_EQ(UpdateOrigRecord(), 0);
    EXPECT_EQ(FindRecordByTrace(5, nullptr), 17);
}

TEST_F(PayRecordFiles, AdjustingANonOfflineOriginalChangesNothing) {
    Record(1, 5, "000000000500");
    // The whole file is kept as bytes, so a change to any field of the record would be noticed.
    std::string before = testsupport::ReadHostFile(oslayer::payment::WorkingFolder() + "pos.log");
    stTemp.iTransNo = 21;
    stTemp.iOldRecIndex = 0;
    // The original is a plain sale of type 1. Type 21 leaves it as it is, and the call still
    // reports success.
    EXPECT_EQ(UpdateOrigRecord(), 0);
    EXPECT_EQ(testsupport::ReadHostFile(oslayer::payment::WorkingFolder() + "pos.log"), before);
}

TEST_F(PayRecordFiles, BatchTotalsByBucket) {
    EXPECT_EQ(SumBatchTotals(), 3);
    Record(1, 1, "000000000100");
    Record(1, 2, "000000000250");
    Record(6, 3, "000000000100");
    Record(1, 4, "000000001000", "VIS");
    Record(7, 5, "000000000050");
    // If this record were counted, the domestic sales would be three and their amount far above
    // 3.50.
    Record(1, 6, "000000999999", "CUP", 1);  // declined offline: left out
    ASSERT_EQ(SumBatchTotals(), 0);
    // BatchAmountSlot turns a bucket into its place in sAmount, so a bucket must not be used there
    // directly. The text needs 12 digits and a terminator.
    auto amount = [](int bucket) {
        char text[13];
        BcdToAsciiZ(text, stBatchTotals.sAmount[BatchAmountSlot(bucket)], 12);
        return std::string(text);
    };
    EXPECT_EQ(stBatchTotals.iCount[BT_CUP_SALE], 2);
    EXPECT_EQ(amount(BT_CUP_SALE), "000000000350");
    EXPECT_EQ(stBatchTotals.iCount[BT_CUP_VOID], 1);
    // Credit gathers the void of 1.00 and the refund of 0.50: count 2, amount 1.50. Debit holds
    // the sales, 1.00 + 2.50 = 3.50.
    EXPECT_EQ(stBatchTotals.iCount[BT_CUP_CREDIT], 2);
    EXPECT_EQ(amount(BT_CUP_CREDIT), "000000000150");
    EXPECT_EQ(stBatchTotals.iCount[BT_CUP_REFUND], 1);
    EXPECT_EQ(stBatchTotals.iCount[BT_FRN_SALE], 1);
    EXPECT_EQ(amount(BT_FRN_SALE), "000000001000");
    EXPECT_EQ(amount(BT_FRN_DEBIT), "000000001000");
    EXPECT_EQ(amount(BT_CUP_DEBIT), "000000000350");
    // SaveLastTotal writes stLastTotals, so the sums must be copied there first.
    memcpy(&stLastTotals, &stBatchTotals, sizeof stLastTotals);
    ASSERT_EQ(SaveLastTotal(), 0);
    auto r = Reader({"lasttotal.counts", "lasttotal.amounts.104", "lasttotal.amounts.152"});
    EXPECT_EQ(r["lasttotal.amounts.104"], "000000000350");
    EXPECT_EQ(r["lasttotal.amounts.152"], "000000001000");
}

TEST_F(PayRecordFiles, TrackStoreAndAidList) {
    // No tracks are stored yet. That is not an error: the call gives 0 and track 2 stays empty.
    EXPECT_EQ(LoadTrackRecord(1), 0);
    EXPECT_STREQ(PosCom.szTrack2, "");
    strcpy(PosCom.szTrack2, "6222021234567890=2512");
    strcpy(PosCom.stTrans.szOldDate, "1227");
    // The trace number is the key under which the tracks are found again.
    PosCom.stTrans.lTraceNo = 77;
    ASSERT_EQ(SaveTrackRecord(), 0);
    // Cleared so that the values checked below can only come from the file.
    memset(&PosCom, 0, sizeof PosCom);
    ASSERT_EQ(LoadTrackRecord(77), 0);
    EXPECT_STREQ(PosCom.szTrack2, "6222021234567890=2512");
    EXPECT_STREQ(PosCom.stTrans.szOldDate, "1227");
    testsupport::WriteHostFile(oslayer::payment::WorkingFolder() + "termaid.lst", std::string(40, 'A'));
    ASSERT_EQ(LoadTermAidList(), 0);
    EXPECT_EQ(glTermAidCount, 2);
}

TEST_F(PayRecordFiles, BlacklistCountIsBoundedOnLoad) {
    memset(&glBlackList, 0, sizeof glBlackList);
    glBlackList.iCount = 2;
    strcpy(glBlackList.szVersion, "003");
    strcpy(glBlackList.entries[1].szCardNo, "622202123456");
    ASSERT_EQ(SaveBlackList(), 0);
    auto r = Reader({"blacklist.size", "blacklist.count", "blacklist.version", "blacklist.entries.1"});
    // The file has its full size although only two entries are counted.
    EXPECT_EQ(r["blacklist.size"], "5128");
    EXPECT_EQ(r["blacklist.version"], "003");
    EXPECT_EQ(r["blacklist.entries.1"], "622202123456");
    glBlackList.iCount = 100000;
    ASSERT_EQ(SaveBlackList(), 0);
    // The count in memory is still 100000, so it takes this load to bring it down to 256.
    ASSERT_EQ(LoadBlackList(), 0);
    EXPECT_EQ(glBlackList.iCount, 256);
}

TEST_F(PayRecordFiles, ContextImageRoundTrip) {
    memset(&PosCom, 0, sizeof PosCom);
    strcpy(PosCom.szRspCode, "98");
    strcpy(PosCom.szMerchantNo, "123456789012345");
    strcpy(PosCom.szTrack2, "6222=2512");
    PosCom.stTrans.lTraceNo = 42;
    AsciiToBcd(PosCom.stTrans.sAmount, "000000000042", 12);
    int h = File_Open("dup_file", 3);
    // Handle 0 is valid; only a negative value is a failure.
    ASSERT_GE(h, 0);
    // The context is written as one raw image, so its size in memory, 6420 bytes, is also the file
    // format.
    ASSERT_EQ(File_Write(h, &PosCom, sizeof PosCom), 6420);
    // Closed before the reader, a separate process, opens the file.
    ASSERT_EQ(File_Close(h), 0);
    auto r = Reader({"dup_file.size", "dup_file.rsp_code", "dup_file.merchant_no", "dup_file.track2",
                     "dup_file.record.trace_no", "dup_file.record.amount"});
    EXPECT_EQ(r["dup_file.size"], "6420");
    EXPECT_EQ(r["dup_file.rsp_code"], "98");
    EXPECT_EQ(r["dup_file.merchant_no"], "123456789012345");
    EXPECT_EQ(r["dup_file.track2"], "6222=2512");
    EXPECT_EQ(r["dup_file.record.trace_no"], "42");
    EXPECT_EQ(r["dup_file.record.amount"], "000000000042");
}

}  // namespace
