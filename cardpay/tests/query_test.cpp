// The transaction query over records made in the fixture: one record by
// its voucher number, the list from the newest back, the empty store.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "PayConvert.h"
#include "PayQuery.h"
#include "PayRecords.h"
#include "PaySettle.h"
#include "PayTestSupport.h"
#include "PayTrans.h"

namespace {

// Fixture for the query tests. SetUp builds a fresh configuration, and a test then calls Add for
// the records it needs, in log order, before it starts a query. The query runs through Start while
// the test body types keys and reads the screen, and Finish ends the run.
class PayQuery : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        oslayer::clock::SetScale(0.01);
        paytest::UseConfigFolder();
        ASSERT_EQ(WriteConfigTemplate(), 0);
        ASSERT_EQ(LoadParams(), 0);
        // Set after LoadParams, which fills stTermParams from the configuration file.
        stTermParams.ucTimeOut = 60;
        memset(&stTransCtrl, 0, sizeof stTransCtrl);
        strcpy(stTransCtrl.szCurOper, "001");
        ResetTxnState();
    }
    // Appends a record to pos.log.
    void Add(int type, uint32_t trace, const char* amount12, std::function<void(ST_TRANS_RECORD&)> more = {}) {
        // r is an alias of the global record that SaveLogFile writes, so filling r is enough to
        // fill the log entry. The hook in more runs after the defaults and can override them.
        ST_TRANS_RECORD& r = PosCom.stTrans;
        memset(&r, 0, sizeof r);
        r.iTransNo = type;
        r.lTraceNo = trace;
        r.lBatchNo = 7;
        strcpy(r.szCardNo, "6222021234567890123");
        strcpy(r.szDate, "20261227");
        strcpy(r.szTime, "093015");
        strcpy(r.szAuthNo, "AB1234");
        AsciiToBcd(r.sAmount, amount12, 12);
        if (more) more(r);
        // A failed ASSERT leaves Add only, so the test body still runs on, already marked as
        // failed.
        ASSERT_EQ(SaveLogFile(), 0);
    }
    bool Shows(const wchar_t* text) { return LcdPlainText().find(text) != std::wstring::npos; }
};

TEST_F(PayQuery, EmptyStoreGivesNoRecordsForEachItem) {
    int (*const items[])() = {QueryOneTxn, QueryTxnDetails, QueryTotals};
    for (auto item : items) {
        int r = -1;
        Start([&] { r = item(); });
        ASSERT_TRUE(Finish());
        // 3 is also what FindRecordByTrace and SumBatchTotals return while the log is empty.
        EXPECT_EQ(r, 3);
    }
}

TEST_F(PayQuery, MenuShowsTheResultAndComesBackUntilEsc) {
    int r = -1;
    Start([&] { r = QueryMenu(); });
    WaitUntil([&] { return Shows(L"3.查询合计"); });
    Type({'2'});
    WaitUntil([&] { return Shows(L"无交易记录"); });
    EXPECT_TRUE(Shows(L"无交易记录"));
    // The result beeps until Enter, then the menu is back.
    WaitUntil([&] {
        // Each poll puts in another Enter, since one sent too early might not end the beeping. The
        // sleep gives the screen time to react.
        dialog.PutKey(KEY_ENTER);
        usleep(20000);
        return Shows(L"3.查询合计");
    });
    // The loop may leave spare Enters in the key buffer. They must go before Esc, or the menu
    // would read them first.
    KbFlush();
    Type({KEY_CANCEL});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 0);
}

TEST_F(PayQuery, OneRecordByVoucherNumberOnTwoPages) {
    Add(1, 4, "000000000100");
    // The voided record 5 must carry the mark on page 1. Record 4 is there so that the search has
    // something to pass over.
    Add(1, 5, "000000012345", [](ST_TRANS_RECORD& r) { r.bVoided = 1; });
    int r = -1;
    Start([&] { r = QueryOneTxn(); });
    WaitUntil([&] { return Shows(L"按Esc取消"); });
    EXPECT_TRUE(Shows(L"输入凭证号"));
    paytest::Terminal::TypeText("5");
    Type({KEY_ENTER});
    std::wstring page1 = ScreenWhenWaiting();
    EXPECT_NE(page1.find(L"(已撤销)"), std::wstring::npos) << page1;
    EXPECT_NE(page1.find(L"凭证号:000005"), std::wstring::npos) << page1;
    EXPECT_NE(page1.find(L"授权号:AB1234"), std::wstring::npos) << page1;
    Type({KEY_ENTER});
    std::wstring page2 = ScreenWhenWaiting();
    // Twelve digits with two decimals: 000000012345 shows as 123.45.
    EXPECT_NE(page2.find(L"金额:123.45"), std::wstring::npos) << page2;
    EXPECT_NE(page2.find(L"12/27 09:30:15"), std::wstring::npos) << page2;
    // The first six and last four digits stay, and the middle is starred: 6 + 9 + 4 makes the 19
    // digits of the card.
    EXPECT_NE(page2.find(L"622202*********0123"), std::wstring::npos) << page2;
    EXPECT_NE(page2.find(L"批次号 :000007"), std::wstring::npos) << page2;
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 0);
}

TEST_F(PayQuery, VoucherNumbersThatShowNothing) {
    Add(1, 4, "000000000100");
    // Record 6 is in the log, yet a record declined offline answers like a number that does not
    // exist: both give 10.
    Add(57, 6, "000000000100", [](ST_TRANS_RECORD& r) { r.bOfflineDeclined = 1; });
    struct Case {
        const char* typed;  // null: Esc
        int result;
    } cases[] = {{"9", 10}, {"6", 10}, {nullptr, 1}};
    for (const auto& c : cases) {
        int r = -1;
        Start([&] { r = QueryOneTxn(); });
        WaitUntil([&] { return Shows(L"按Esc取消"); });
        if (c.typed) {
            TypeText(c.typed);
            Type({KEY_ENTER});
        } else {
            Type({KEY_CANCEL});
        }
        ASSERT_TRUE(Finish());
        EXPECT_EQ(r, c.result) << (c.typed ? c.typed : "Esc");
    }
}

TEST_F(PayQuery, DetailsRunFromTheNewestAndSkipOfflineDeclined) {
    Add(20, 1, "000000000100");
    Add(57, 2, "000000000200", [](ST_TRANS_RECORD& r) { r.bOfflineDeclined = 1; });
    // Amount 3.00 plus 0.50 in sOtherAmount is the 3.50 expected on page 2.
    Add(22, 3, "000000000300", [](ST_TRANS_RECORD& r) { AsciiToBcd(r.sOtherAmount, "000000000050", 12); });
    int r = -1;
    Start([&] { r = QueryTxnDetails(); });
    EXPECT_NE(ScreenWhenWaiting().find(L"凭证号:000003"), std::wstring::npos);
    Type({KEY_ENTER});
    // An adjustment shows its amount with the tip.
    EXPECT_NE(ScreenWhenWaiting().find(L"金额:3.50"), std::wstring::npos) << LcdPlainText();
    Type({KEY_UP});  // already the newest: the same record again
    EXPECT_NE(ScreenWhenWaiting().find(L"凭证号:000003"), std::wstring::npos);
    Type({KEY_ENTER});
    ScreenWhenWaiting();
    // Down moves to the next older record. From 3 it lands on 1, because 2 was declined offline.
    Type({KEY_DOWN});
    EXPECT_NE(ScreenWhenWaiting().find(L"凭证号:000001"), std::wstring::npos) << LcdPlainText();
    Type({KEY_ENTER});
    // An offline settlement shows the whole card number.
    EXPECT_NE(ScreenWhenWaiting().find(L"6222021234567890123"), std::wstring::npos) << LcdPlainText();
    Type({KEY_DOWN});
    // The closing message may be gone before a poll sees it, so the end of the query also ends
    // this wait.
    WaitUntil([&] { return Shows(L"显示完毕") || done.load(); });
    ASSERT_TRUE(Finish());
    // 39 means the list ran out, and ShowResultMsg shows nothing for that code.
    EXPECT_EQ(r, 39);
}

TEST_F(PayQuery, DetailsOfOnlyDeclinedRecordsEndAtOnceAndEscCancels) {
    Add(57, 1, "000000000100", [](ST_TRANS_RECORD& r) { r.bOfflineDeclined = 1; });
    int r = -1;
    Start([&] { r = QueryTxnDetails(); });
    // No key is typed: with no record to show, the query returns without waiting.
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 39);
    Add(1, 2, "000000000100");
    Start([&] { r = QueryTxnDetails(); });
    ScreenWhenWaiting();
    Type({KEY_ENTER});
    ScreenWhenWaiting();
    Type({KEY_CANCEL});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 1);
}

}  // namespace
