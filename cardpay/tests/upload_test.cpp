// Offline uploads and the batch upload over records made in the fixture,
// against the acquirer peer (which checks the MACs of the 0200/0220).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AcquirerPeer.h"
#include "DailyLog.h"
#include "PayConvert.h"
#include "PayLogon.h"
#include "PayRecords.h"
#include "PaySettle.h"
#include "PayTestSupport.h"
#include "PayTrans.h"
#include "PayUpload.h"
#include "oslayer/printer.h"

namespace {

using paytest::AcquirerPeer;
using paytest::Has;

// Reads one numbered field from the peer's text record of a request. The opening quote in the key
// keeps field 3 from matching inside 63. A field that is absent gives "", just like an empty one.
std::string Field(const std::string& record, int number) {
    std::string key = "\"" + std::to_string(number) + "\": \"";
    size_t at = record.find(key);
    if (at == std::string::npos) return "";
    size_t end = record.find('"', at + key.size());
    return record.substr(at + key.size(), end - at - key.size());
}

// These 18 bytes must come back in field 55 as 36 hex digits, which the chip offline test compares
// in full.
const uint8_t kIcc[] = {0x9F, 0x26, 0x08, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x95, 0x05, 0, 0, 0, 0, 0};

// A test calls Open first, then Add for each stored record, then runs an upload through Run or
// Start. It checks both sides: Uploads gives what the peer received, and Record gives what the
// terminal's log says afterwards.
class PayUpload : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        paytest::UseTestMerchant();
        // A failed ASSERT inside a helper only leaves that helper, so SetUp has to ask for the
        // failure itself before it goes on.
        if (HasFatalFailure()) return;
        ASSERT_EQ(SetConfigItem("延时", "60"), 0);
        ASSERT_EQ(SetConfigItem("重发次", "3"), 0);
        oslayer::clock::SetScale(0.05);
    }
    // Connects and signs on, so that the MAC of the uploads verifies.
    void Open(const AcquirerPeer& host) {
        paytest::ConnectTo(host);
        // Uploads drops just one request, so the sign-on has to be a single one. These flags say
        // beforehand that the three kinds of data are loaded.
        stTransCtrl.bEmvAppLoaded = stTransCtrl.bEmvCapkLoaded = stTransCtrl.bBlackListLoaded = 1;
        int r = -1;
        Start([&] { r = SD_UNPPosLogon(); });
        ASSERT_TRUE(Finish(20000));
        ASSERT_EQ(r, 0);
        // Emptying the log here makes the first Add record 0, also when a test calls Open again
        // for its next case. Records added before Open would be lost.
        File_Remove("pos.log");
        stTransCtrl.iTransNum = 0;
    }
    // Builds a record in the global PosCom and appends it to the log. The defaults describe a
    // swiped CUP card and an amount of 1000. The caller's function runs after them and before the
    // save, so it can override each one. Record indexes follow the order of the Add calls from 0,
    // while trace numbers are free.
    void Add(int type, uint32_t trace, std::function<void(ST_TRANS_RECORD&)> more = {}) {
        ResetPosCom();
        ST_TRANS_RECORD& r = PosCom.stTrans;
        r.iTransNo = type;
        r.lTraceNo = trace;
        r.lBatchNo = 7;
        r.lOldBatchNo = 6;
        r.lOldTraceNo = 55;
        strcpy(r.szOldDate, "1226");
        strcpy(r.szOldAuthMode, "00");
        strcpy(r.szCardNo, "6222021234567890123");
        strcpy(r.szExpDate, "2512");
        strcpy(r.szDate, "20261227");
        strcpy(r.szTime, "093015");
        strcpy(r.szAuthNo, "OFF001");
        strcpy(r.szEntryMode, "021");
        strcpy(r.szCardOrg, "CUP");
        r.ucCardInputSave = 4;
        AsciiToBcd(r.sAmount, "000000001000", 12);
        if (more) more(r);
        ASSERT_EQ(SaveLogFile(), 0);
    }
    // Turns the default record into a chip one: entry mode 051, chip data and card sequence number
    // 1. The batch upload test finds these again as field 22 "0510" and field 23 "001".
    static void Chip(ST_TRANS_RECORD& r) {
        strcpy(r.szEntryMode, "051");
        memcpy(r.sIccData, kIcc, sizeof kIcc);
        r.ucIccDataLen = sizeof kIcc;
        r.bPanSeqPresent = 1;
        r.ucPanSeqNo = 1;
        r.ucCardInputSave = 2;
    }
    // Reads the stored copy and not PosCom, so the checks see what the upload really saved to the
    // log.
    ST_TRANS_RECORD Record(int index) {
        ST_TRANS_RECORD r{};
        EXPECT_EQ(ReadLogRecord(index, &r), 0);
        return r;
    }
    // Runs the routine through the terminal's Start and Finish and returns its result. The -1
    // remains if it has not ended in time, so the caller's own check fails too.
    int Run(const std::function<int()>& routine, int ms = 60000) {
        int r = -1;
        Start([&] { r = routine(); });
        EXPECT_TRUE(Finish(ms));
        return r;
    }
    // The requests after the sign-on.
    static std::vector<std::string> Uploads(const AcquirerPeer& host) {
        // Needs a finished Open, because the first request is taken to be the sign-on.
        auto all = host.Records();
        return std::vector<std::string>(all.begin() + 1, all.end());
    }
};

TEST_F(PayUpload, OfflineSettlementThatNeverGetsAnAnswerIsSentFourTimes) {
    // The script is used up one entry per request: the first approves the sign-on, the other four
    // drop the connection on each attempt to send the record.
    AcquirerPeer host({"approve", "close", "close", "close", "close"});
    Open(host);
    Add(20, 3);
    int resends = stTermParams.ucResendTimes - 1;
    // The routine still returns 0. The failure is noted in the record and not in the result.
    EXPECT_EQ(Run([&] { return SendOffLineAdjustTrans(0, resends); }), 0);
    auto sent = Uploads(host);
    ASSERT_EQ(sent.size(), 4u);
    for (const auto& s : sent) {
        EXPECT_TRUE(Has(s, R"("mti": "0220")")) << s;
        EXPECT_EQ(Field(s, 3), "000000");
        EXPECT_EQ(Field(s, 11), "000003");
        EXPECT_EQ(Field(s, 38), "OFF001");
        // Built from the old values set in Add: batch 6 as 000006, trace 55 as 000055, date 1226
        // and mode 00.
        EXPECT_EQ(Field(s, 61), "000006000055122600");  // original batch, voucher, date, mode
        EXPECT_EQ(Field(s, 60).size(), 8u) << s;    // an offline settlement's 60 ends after the batch
        EXPECT_TRUE(Has(s, R"("mac_ok": true)")) << s;
    }
    ST_TRANS_RECORD r = Record(0);
    // Without an answer the record counts as failed but not as uploaded, and no dup_file stays
    // behind after the last attempt.
    EXPECT_EQ(r.bUploadFailed, 1);
    EXPECT_EQ(r.bUploaded, 0);
    EXPECT_LT(File_Exist("dup_file"), 0);
}

TEST_F(PayUpload, HostAnswersMarkTheOfflineRecord) {
    // Answer 94 marks the record as uploaded just as an approval does, while 51 marks it as
    // rejected. The two flags exclude each other in these cases.
    struct Case {
        const char* mode;
        uint8_t uploaded, rejected;
    } cases[] = {{"approve", 1, 0}, {"decline:94", 1, 0}, {"decline:51", 0, 1}};
    for (const auto& c : cases) {
        AcquirerPeer host({"approve", c.mode});
        Open(host);
        Add(22, 4, [](ST_TRANS_RECORD& r) {
            strcpy(r.szRefNo, "000000000042");
            AsciiToBcd(r.sOtherAmount, "000000000100", 12);
        });
        Add(20, 5, [](ST_TRANS_RECORD& r) { r.bUploaded = 1; });  // already up: not sent
        EXPECT_EQ(Run([] { return SendOffLineAdjustTrans(0, 2); }), 0) << c.mode;
        auto sent = Uploads(host);
        ASSERT_EQ(sent.size(), 1u) << c.mode;
        EXPECT_EQ(Field(sent[0], 37), "000000000042");
        EXPECT_EQ(Field(sent[0], 63), "CUP");
        // The stored amount of 1000 and the other amount of 100 go up as one sum, 1100.
        EXPECT_EQ(Field(sent[0], 4), "000000001100");  // adjusted amount with the tip
        ST_TRANS_RECORD r = Record(0);
        EXPECT_EQ(r.bUploaded, c.uploaded) << c.mode;
        EXPECT_EQ(r.bUploadRejected, c.rejected) << c.mode;
        // On approval the host's reference and authorization numbers replace the stored
        // 000000000042 and OFF001.
        if (std::string(c.mode) == "approve") {
            EXPECT_STREQ(r.szRefNo, "100000000001");
            EXPECT_STREQ(r.szAuthNo, "AB1234");
            EXPECT_STREQ(r.szIssuerId, "01020000");
        }
    }
}

TEST_F(PayUpload, ChipOfflineGroupIsSelectedAndSentWithItsIccData) {
    // One answer for the sign-on and one for each of the two records that qualify; the second of
    // these is declined.
    AcquirerPeer host({"approve", "approve", "decline:05"});
    Open(host);
    // Of the six chip records only traces 1 and 5 may go up. Traces 2, 3 and 4 are held back by
    // the voided, failed and offline-declined flags, and trace 6 by its type 1.
    Add(57, 1, Chip);
    Add(57, 2, [](ST_TRANS_RECORD& r) {
        Chip(r);
        r.bVoided = 1;
    });
    Add(66, 3, [](ST_TRANS_RECORD& r) {
        Chip(r);
        r.bTxnFailed = 1;
    });
    Add(57, 4, [](ST_TRANS_RECORD& r) {
        Chip(r);
        r.bOfflineDeclined = 1;
    });
    Add(67, 5, Chip);
    Add(1, 6, Chip);
    EXPECT_EQ(Run([] { return SendIccOffLineTrans(0, 2); }), 0);
    auto sent = Uploads(host);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Field(sent[0], 11), "000001");
    EXPECT_EQ(Field(sent[1], 11), "000005");
    for (const auto& s : sent) {
        EXPECT_TRUE(Has(s, R"("mti": "0200")")) << s;
        EXPECT_EQ(Field(s, 55), "9F260811223344556677889505" + std::string("0000000000")) << s;
        EXPECT_EQ(Field(s, 63), "CUP");
        EXPECT_TRUE(Has(s, R"("mac_ok": true)")) << s;
    }
    EXPECT_EQ(Record(0).bUploaded, 1);
    EXPECT_STREQ(Record(0).szRefNo, "100000000001");
    // Index 4 is trace 5, the second record sent, so it gets the 05 answer.
    EXPECT_EQ(Record(4).bUploadRejected, 1);
    EXPECT_EQ(Record(1).bUploaded, 0);
    EXPECT_EQ(Record(5).bUploaded, 0);
}

TEST_F(PayUpload, EscBeforeARecordStopsTheUpload) {
    // An empty script still answers: Open requires a successful sign-on from this peer.
    AcquirerPeer host({});
    Open(host);
    Add(20, 1);
    Add(20, 2);
    int r = -1;
    Start([&] { r = SendOffLineAdjustTrans(0, 2); });
    // The key is typed only when the upload screen shows, so that it reaches the upload itself and
    // not an earlier step.
    WaitUntil([] { return LcdPlainText().find(L"正在上送离线交易") != std::wstring::npos; });
    Type({KEY_CANCEL});
    ASSERT_TRUE(Finish(20000));
    // A result of 1 tells the caller about the cancel. Nothing was sent, and the record stays
    // unmarked for a later upload.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Uploads(host).size(), 0u);
    EXPECT_EQ(Record(0).bUploaded, 0);
}

TEST_F(PayUpload, SettlementSendsTheStoredOfflineRecordsFirst) {
    AcquirerPeer host({});
    Open(host);
    stTermParams.cPrintDetail = '0';
    Add(1, 1, [](ST_TRANS_RECORD& r) { r.ucCardInputSave = 1; });
    Add(20, 2);
    int r = -1;
    Start([&] { r = posSettlement(); });
    Type({KEY_ENTER, KEY_ENTER});
    // The last ENTER has to wait for this question, which appears only after the first two have
    // been handled.
    WaitUntil([] { return LcdPlainText().find(L"是否批结算") != std::wstring::npos; }, 20000);
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish(30000));
    EXPECT_EQ(r, 0);
    auto sent = Uploads(host);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_TRUE(Has(sent[0], R"("mti": "0220")")) << sent[0];
    // Trace 2 is the offline record at index 1. It must go up before the 0500, and the online sale
    // at index 0 is not part of this step.
    EXPECT_EQ(Field(sent[0], 11), "000002");
    EXPECT_TRUE(Has(sent[1], R"("mti": "0500")")) << sent[1];
    EXPECT_EQ(Record(1).bUploaded, 1);
    EXPECT_EQ(Record(0).bUploaded, 0);
}

TEST_F(PayUpload, SettlementWithSignOffAdvancesTheBatchAndPrintsTheSettledOne) {
    AcquirerPeer host({});
    Open(host);
    // The sign-off and the new batch number expected below depend on this setting, so the test
    // stops here if it differs.
    ASSERT_EQ(stTermParams.cAutoLogoff, '1');
    stTermParams.cPrintDetail = '0';
    Add(1, 1, [](ST_TRANS_RECORD& r) { r.ucCardInputSave = 1; });
    // Taken before the settlement, which raises the number. The printed slip and the stored totals
    // must still show this old one.
    long batch = stTermParams.lNowBatchNo;
    // The page list keeps growing, so only the difference shows what this settlement printed.
    size_t pages = oslayer::payment::PrintedPages().size();
    int r = -1;
    Start([&] { r = posSettlement(); });
    Type({KEY_ENTER, KEY_ENTER});
    WaitUntil([] { return LcdPlainText().find(L"是否批结算") != std::wstring::npos; }, 20000);
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish(30000));
    EXPECT_EQ(r, 0);
    auto sent = Uploads(host);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(Has(sent[0], R"("mti": "0500")")) << sent[0];
    EXPECT_TRUE(Has(sent[1], R"("mti": "0320")")) << sent[1];  // balanced, chip terminal: mode 4
    // Field 60 starts with two digits and the six-digit batch number, so the three-digit code
    // begins at position 8.
    EXPECT_EQ(Field(sent[1], 60).substr(8, 3), "207");
    EXPECT_TRUE(Has(sent[2], R"("mti": "0820")")) << sent[2];
    EXPECT_EQ(stTransCtrl.bSignedOn, 0);
    EXPECT_EQ(stTermParams.lNowBatchNo, batch + 1);
    auto printed = oslayer::payment::PrintedPages();
    ASSERT_EQ(printed.size(), pages + 1);
    char line[32];
    snprintf(line, sizeof line, "%06ld", batch);
    EXPECT_TRUE(Has(testsupport::ReadHostFile(printed.back()), line));
    EXPECT_EQ(stLastTotals.lSettleBatchNo, batch);
}

TEST_F(PayUpload, RefundsAndCompletionAdvicesGoUpWithTheirStoredTracks) {
    AcquirerPeer host({});
    Open(host);
    // Add stores no track data, so field 35 below can only come from these saved tracks. Traces 9
    // and 10 are those of the two records added next.
    for (uint32_t trace : {9u, 10u}) {
        ResetPosCom();
        PosCom.stTrans.lTraceNo = trace;
        strcpy(PosCom.szTrack2, "6222021234567890123=25122010000012345");
        ASSERT_EQ(SaveTrackRecord(), 0);
    }
    Add(7, 9, [](ST_TRANS_RECORD& r) {
        r.ucCardInputSave = 1;
        strcpy(r.szRefNo, "000000000077");
    });
    Add(23, 10, [](ST_TRANS_RECORD& r) { r.ucCardInputSave = 1; });
    EXPECT_EQ(Run([] { return posBatchUp(3); }), 0);
    auto sent = Uploads(host);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Field(sent[0], 3), "200000");
    // Reads as 25, batch 000007, 000 and then 501. The completion advice below starts with 24 and
    // is one digit shorter.
    EXPECT_EQ(Field(sent[0], 60), "25000007000501");
    EXPECT_EQ(Field(sent[0], 37), "000000000077");
    EXPECT_EQ(Field(sent[0], 63), "CUP");
    EXPECT_FALSE(Field(sent[0], 35).empty()) << sent[0];
    EXPECT_EQ(Field(sent[1], 3), "000000");
    EXPECT_EQ(Field(sent[1], 60), "2400000700050");
    EXPECT_EQ(Field(sent[1], 63), "");
    EXPECT_FALSE(Field(sent[1], 35).empty()) << sent[1];
    // The closing request carries the number of records, here the refund and the advice.
    EXPECT_EQ(Field(sent[2], 48), "0002");
    // The track must not linger in PosCom once the upload has used it.
    EXPECT_STREQ(PosCom.szTrack2, "");
}

TEST_F(PayUpload, BatchUploadStepsInTheirOrder) {
    // One set of eight records is uploaded in three modes. Mode 3 counts all eight. Mode 1 leaves
    // out the foreign card and counts seven. Mode 4 sends just the three chip records at the end
    // of the list and counts three.
    struct Case {
        int mode;
        std::vector<std::string> kinds;  // what each request of the upload is
        const char* total;
        const char* end;
    } cases[] = {
        {3, {"offline", "chip-offline", "mag", "chip-online", "advice-declined", "advice-arpc", "end"}, "0008", "202"},
        {1, {"offline", "chip-offline", "mag", "chip-online", "advice-declined", "advice-arpc", "end"}, "0007", "202"},
        {4, {"chip-online", "advice-declined", "advice-arpc", "end"}, "0003", "207"},
    };
    for (const auto& c : cases) {
        AcquirerPeer host({});
        Open(host);
        Add(20, 1);                                                           // offline settlement
        Add(57, 2, Chip);                                                     // chip offline sale
        Add(1, 3, [](ST_TRANS_RECORD& r) { r.ucCardInputSave = 1; });        // swiped sale
        Add(1, 4, [](ST_TRANS_RECORD& r) { strcpy(r.szCardOrg, "VIS"); });   // foreign card
        Add(1, 5, [](ST_TRANS_RECORD& r) { r.bBatchUploaded = 1; });         // counted, not sent
        Add(1, 6, Chip);                                                      // chip online sale
        Add(57, 7, [](ST_TRANS_RECORD& r) {
            Chip(r);
            r.bOfflineDeclined = 1;
        });
        Add(1, 8, [](ST_TRANS_RECORD& r) {
            Chip(r);
            r.sTVR[4] = 0x40;  // issuer authentication failed
        });
        stTemp.cSettleFlagCup = '2';
        EXPECT_EQ(Run([&] { return posBatchUp(c.mode); }), 0) << c.mode;
        auto sent = Uploads(host);
        ASSERT_EQ(sent.size(), c.kinds.size()) << c.mode;
        for (size_t i = 0; i < sent.size(); ++i) {
            const std::string& s = sent[i];
            const std::string& kind = c.kinds[i];
            EXPECT_TRUE(Has(s, R"("mti": "0320")")) << s;
            std::string f60 = Field(s, 60), f62 = Field(s, 62);
            if (kind == "offline") {
                EXPECT_EQ(f60, "30000007") << s;
                EXPECT_EQ(Field(s, 2), "6222021234567890123");
                EXPECT_EQ(Field(s, 11), "000001");
            } else if (kind == "chip-offline") {
                EXPECT_EQ(Field(s, 11), "000002");
                EXPECT_EQ(f60.substr(0, 2), "36") << s;
                EXPECT_FALSE(Field(s, 55).empty()) << s;
            } else if (kind == "mag") {
                std::string f48 = Field(s, 48);
                // Swiped sales share one request that begins with their count: traces 3 and 4 in
                // mode 3, trace 3 alone in mode 1.
                std::string count = c.mode == 1 ? "01" : "02";
                EXPECT_EQ(f48.substr(0, 2), count) << s;
                EXPECT_TRUE(Has(f48, "000000030" + std::string("6222021234567890123") + "000000001000")) << s;
                // This is trace 000004 with a 1 before it, where the CUP card has a 0, so it finds
                // the foreign card's entry.
                EXPECT_EQ(Has(f48, "1000004"), c.mode == 3) << s;
            } else if (kind == "chip-online") {
                // The end of the field is the 12-digit amount 000000001000 followed by 156.
                EXPECT_EQ(f62, "610000000000001000156") << s;
                EXPECT_EQ(Field(s, 22), "0510");
                EXPECT_EQ(Field(s, 23), "001");
                EXPECT_EQ(f60.substr(8, 3), c.mode == 4 ? "203" : "205") << s;
            } else if (kind == "advice-declined") {
                EXPECT_EQ(f62, "71001100000000100015610") << s;
                EXPECT_EQ(f60, "0000000720650") << s;
            } else if (kind == "advice-arpc") {
                // Both kinds of advice have the same layout around amount and 156. The last two
                // digits tell them apart: 10 for the declined sale, 22 for the failed issuer
                // authentication.
                EXPECT_EQ(f62, "71000500000000100015622") << s;
                EXPECT_EQ(f60, "0000000720650") << s;
            } else {
                EXPECT_EQ(Field(s, 48), c.total) << s;
                EXPECT_EQ(f60.substr(8, 3), c.end) << s;
            }
        }
        // Card numbers reach the log masked only.
        SYSTEMTIME today{};
        GetLocalTime(&today);
        std::string log = testsupport::ReadHostFile(DailyLog::PathFor(today));
        EXPECT_TRUE(Has(log, "622202*********0123")) << c.mode;
        EXPECT_FALSE(Has(log, "6222021234567890123")) << c.mode;
        // Mode 4 must leave the first three records unmarked, since it did not send them. Index 4
        // was marked by hand and index 3 is not sent in every mode, so neither is checked here.
        for (int i : {0, 1, 2, 5, 6, 7}) EXPECT_EQ(Record(i).bBatchUploaded, c.mode == 4 && i < 3 ? 0 : 1) << i;
    }
}

}  // namespace
