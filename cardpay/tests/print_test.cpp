// Receipts and reports as the printer stand-in keeps them: the text form of
// each printed page against goldens made from the receipt layout.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PayConfig.h"
#include "PayConvert.h"
#include "PayGlobals.h"
#include "PayPrint.h"
#include "PayRecords.h"
#include "PayShell.h"
#include "PayTestSupport.h"
#include "oslayer/printer.h"

namespace {

using paytest::U8;

// Logos and texts are separate pages here, in print order, so one receipt copy gives two entries.
// Pages pile up within a test until the printer folder is removed.
std::vector<std::string> Pages() {
    std::vector<std::string> pages;
    for (const auto& path : oslayer::payment::PrintedPages()) pages.push_back(testsupport::ReadHostFile(path));
    return pages;
}

const char kWaybill[] = "SF1234567890";

// Gives each test a fresh configuration, cleared transaction globals and a terminal set for one
// receipt copy. Sale fills the current record only; a test that needs it in the log calls
// SaveLogFile afterwards.
class PayPrint : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        oslayer::clock::SetScale(0.01);
        paytest::UseConfigFolder();
        ASSERT_EQ(WriteConfigTemplate(), 0);
        // These globals outlive a test, so old totals, records or settlement flags would otherwise
        // show up on the next page printed.
        memset(&stTransCtrl, 0, sizeof stTransCtrl);
        memset(&PosCom, 0, sizeof PosCom);
        memset(&stTemp, 0, sizeof stTemp);
        memset(&stBatchTotals, 0, sizeof stBatchTotals);
        strcpy(stTermParams.szMerchantName, "顺达物流");
        strcpy(stTermParams.szMerchantNo, "898420154110001");
        strcpy(stTermParams.szTerminalNo, "12345678");
        stTermParams.cVoucherCopies = '1';
        // The tests compare this counter after printing: it goes from 6 to 7 for a normal receipt
        // and stays 6 for a reprint or a fault report.
        stTermParams.lPrintNo = 6;
        stTermParams.lNowBatchNo = 1;
        strcpy(PosCom.szMerchantNo, "898420154110001");
        strcpy(stTransCtrl.szCurOper, "001");
    }
    // A swiped sale of 0.01 as the host approved it.
    void Sale(int type = 1) {
        // The whole record is cleared first, so a test must make its own changes after calling
        // Sale. The type is 1 for a sale, 6 for a void and 7 for a refund; only the void gets the
        // trace number of an older transaction.
        ST_TRANS_RECORD& r = PosCom.stTrans;
        memset(&r, 0, sizeof r);
        r.iTransNo = type;
        r.lTraceNo = 123;
        r.lBatchNo = 1;
        r.lPrintNo = 7;
        strcpy(r.szTermId, "12345678");
        strcpy(r.szCardNo, "6222021234567890");
        strcpy(r.szDate, "20261227");
        strcpy(r.szTime, "101112");
        strcpy(r.szRefNo, "123456789012");
        strcpy(r.szAuthNo, "AB1234");
        strcpy(r.szExpDate, "2812");
        strcpy(r.szEntryMode, "021");
        strcpy(r.szOperNo, "001");
        strcpy(r.szIssuerId, "01020000");
        strcpy(r.szAcquirerId, "00010000");
        strcpy(r.szCardOrg, "CUP");
        // Twelve digits in the smallest unit become six BCD bytes, so this is 0.01.
        AsciiToBcd(r.sAmount, "000000000001", 12);
        strcpy(r.szWaybillNo, kWaybill);
        if (type == 6) strcpy(r.szOldTraceNo, "000122");
    }
    int Print(int mode) {
        // -99 stands for a job that never stored its result. The worker writes to this local
        // variable, so Finish has to come before the return.
        int result = -99;
        Start([&] { result = PrtTicket(mode); });
        EXPECT_TRUE(Finish());
        return result;
    }
};

// The merchant copy of a swiped sale.
const char8_t kSaleReceipt[] =
    u8"商户存根联                 请妥善保管\n"
    u8"------------------------------------------\n"
    u8"商户名称:\n"
    u8"顺达物流\n"
    u8"商户编号:898420154110001\n"
    u8"终端编号:12345678      操作员:01\n"
    u8"发卡行:工商银行  收单行:银联中心\n"
    u8"卡号:             有效期:2028/12\n"
    u8"     622202******7890 S\n"
    u8"消费/SALE\n"
    u8"批次号:000001      凭证号:000123\n"
    u8"授权码:AB1234  20261227 10:11:12\n"
    u8"交易参考号:123456789012\n"
    u8"金额:               RMB0.01\n"
    u8"运单号:\n"
    u8"SF1234567890\n"
    u8"------------------------------------------\n"
    u8"备注\n"
    u8"------------------------------------------\n"
    u8"持卡人签名\n"
    u8"\n"
    u8"\n"
    u8"------------------------------------------\n"
    u8"本人确认此交易,同意记入本卡帐户\n"
    u8"Q7100-D310001A130507        -007\n"
    u8"\n"
    u8"\n"
    u8"\n";

// Several values change on their way to the paper: operator "001" prints as 01, expiry "2812" as
// 2028/12, and the card number keeps its first six and last four digits. Entry mode "021" gives
// the S behind the card number.
TEST_F(PayPrint, SaleReceiptFollowsTheLayoutWithTheCardMasked) {
    Sale();
    ASSERT_EQ(Print(0), 0);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], "[bitmap 400x80]\n");
    EXPECT_EQ(pages[1], U8(kSaleReceipt));
    // The merchant copy of a receipt advances the print number.
    EXPECT_EQ(stTermParams.lPrintNo, 7);
}

TEST_F(PayPrint, VoidPrintsMerchantAndCardholderCopiesWithSignatureOnlyOnTheFirst) {
    Sale(6);
    PosCom.stTrans.szExpDate[0] = '\0';
    stTermParams.cVoucherCopies = '2';
    ASSERT_EQ(Print(0), 0);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 4u);
    // Each copy has its own logo, so with two copies the texts are pages 1 and 3.
    std::string merchant = pages[1], holder = pages[3];
    // rfind with position 0 can match only at the start, so this checks how the page begins.
    EXPECT_EQ(merchant.rfind(U8(u8"商户存根联"), 0), 0u);
    EXPECT_EQ(holder.rfind(U8(u8"持卡人存根联"), 0), 0u);
    // Without an expiry date the dashed line comes before the card line.
    EXPECT_NE(merchant.find(U8(u8"发卡行:工商银行  收单行:银联中心\n"
                               u8"------------------------------------------\n"
                               u8"卡号:                        有效期:\n"
                               u8"     622202******7890 S\n"
                               u8"消费撤销/VOID\n")),
              std::string::npos);
    EXPECT_NE(merchant.find(U8(u8"备注\n原凭证号:000122\n")), std::string::npos);
    EXPECT_NE(merchant.find(U8(u8"持卡人签名")), std::string::npos);
    EXPECT_EQ(holder.find(U8(u8"持卡人签名")), std::string::npos);
    EXPECT_EQ(holder.find(U8(u8"本人确认此交易")), std::string::npos);
    EXPECT_EQ(merchant.find("6222021234567890"), std::string::npos);
}

// Two records are in the log: record 0 is the sale and record 1 a refund declined offline. The
// reprint passes over the newer one and comes to the sale, which the trace number 000123 on the
// page confirms.
TEST_F(PayPrint, ReprintOfTheLastSaleMarksItPrintedAndWritesTheResult) {
    Sale();
    ASSERT_EQ(SaveLogFile(), 0);
    Sale(7);  // a newer refund, not a sale: printed but no result text
    PosCom.stTrans.lTraceNo = 124;
    PosCom.stTrans.bOfflineDeclined = 1;  // declined offline: skipped
    ASSERT_EQ(SaveLogFile(), 0);
    // Emptied first, so that whatever the file holds afterwards was written by the reprint.
    ClearTxnResult();
    int result = -99;
    Start([&] { result = ReprintLastTicket(); });
    // Nothing is printed before the operator answers; 1 accepts.
    EXPECT_NE(ScreenWhenWaiting().find(L"未打,是否打印"), std::wstring::npos);
    Type({'1'});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[1].find(U8(u8"凭证号:000123\n")), std::string::npos);
    EXPECT_NE(pages[1].find(U8(u8"重打印凭证\n------------------------------------------\n持卡人签名")),
              std::string::npos);
    ST_TRANS_RECORD stored;
    // Read back from the log, because the printed mark must reach the stored record and not just
    // the copy in memory.
    ASSERT_EQ(ReadLogRecord(0, &stored), 0);
    EXPECT_EQ(stored.bPrinted, 1);
    EXPECT_EQ(stTermParams.lPrintNo, 6);  // a reprint keeps the print number
    // The result file is in the ANSI code page, as the literals here.
    EXPECT_EQ(testsupport::ReadHostFile(ResultFilePath()),
              "交易结果:成功@交易类型:消费@终端号:12345678@卡号:6222021234567890@交易时间:2026-12-27 10:11:12@"
              "终端流水:000123@银联流水:123456789012@运单号:SF1234567890@金额:000000000001@"
              "商户号:898420154110001@开户行:工商银行@打印结果:已打@");
}

// The refund is the only record, so it does get reprinted and the call returns 0, but the result
// file stays empty and the stored record keeps bPrinted at 0.
TEST_F(PayPrint, ReprintOfARecordThatIsNoSaleWritesNoResult) {
    Sale(7);
    ASSERT_EQ(SaveLogFile(), 0);
    ClearTxnResult();
    int result = -99;
    Start([&] { result = ReprintLastTicket(); });
    Type({'1'});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testsupport::ReadHostFile(ResultFilePath()), "");
    ST_TRANS_RECORD stored;
    ASSERT_EQ(ReadLogRecord(0, &stored), 0);
    EXPECT_EQ(stored.bPrinted, 0);
}

TEST_F(PayPrint, SettlementTotalsWithMoreVoidedThanSoldShowANegativeTotal) {
    Sale();
    // Totals are printed only when the log has a record: with none, PrtTotal returns 3.
    ASSERT_EQ(SaveLogFile(), 0);
    stBatchTotals.iCount[BT_CUP_SALE] = 2;
    // Counts are indexed by the total's kind, amounts by the slot BatchAmountSlot gives for it.
    // 1500 is 15.00 in the smallest unit.
    LongToBcd(stBatchTotals.sAmount[BatchAmountSlot(BT_CUP_SALE)], 1500, 6);
    stBatchTotals.iCount[BT_CUP_VOID] = 1;
    LongToBcd(stBatchTotals.sAmount[BatchAmountSlot(BT_CUP_VOID)], 2000, 6);
    // This flag value prints the line saying that the domestic card totals do not balance.
    stTemp.cSettleFlagCup = '2';
    int result = -99;
    // The second argument is the batch number on the page: 5 prints as 000005, although the
    // terminal itself is at batch 1.
    Start([&] { result = PrtTotal(1, 5); });
    ASSERT_TRUE(Finish());
    ASSERT_EQ(result, 0);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    std::string page = pages[0];
    size_t at = page.find(U8(u8"结算时间:"));
    ASSERT_NE(at, std::string::npos);
    // The settlement time changes from run to run, so the text from its label to the end of the
    // line is replaced before the whole page is compared.
    page.replace(at, page.find('\n', at) - at, "TIME");
    // Voids count against the amount but add to the number of transactions: 15.00 - 20.00 = -5.00,
    // and 2 + 1 = 3.
    EXPECT_EQ(page, U8(u8"\n\n\n\n"
                       u8"    结 算 总 计 单\n"
                       u8"------------------------------------------\n"
                       u8"商户名称:\n"
                       u8"顺达物流\n"
                       u8"商户编号:898420154110001\n"
                       u8"终端编号:12345678\n"
                       u8"批次号:000005\n"
                       u8"TIME\n"
                       u8"类型         笔数          金额\n"
                       u8"------------------------------------------\n"
                       u8"内卡: 对帐不平\n"
                       u8"消费           2         15.00\n"
                       u8"撤销类        1        -20.00\n"
                       u8"总计           3         -5.00\n"
                       u8"\n\n\n\n"));
}

TEST_F(PayPrint, PaperOutOffersTheReprintFromTheLogo) {
    Sale();
    oslayer::payment::SetPrinterPaperOut(true);
    int result = -99;
    Start([&] { result = PrtTicket(0); });
    EXPECT_NE(ScreenWhenWaiting().find(L"缺纸是否重打印"), std::wstring::npos);
    // Paper has to be back before the answer, or the second attempt would fail in the same way.
    oslayer::payment::SetPrinterPaperOut(false);
    Type({'1'});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    auto pages = Pages();
    // One logo and one text: the attempt without paper left no page behind, and the retry began
    // again with the logo.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], "[bitmap 400x80]\n");

    // Refusing the reprint gives the paper-out result and prints nothing.
    oslayer::payment::SetPrinterPaperOut(true);
    Start([&] { result = PrtTicket(0); });
    Type({'2'});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, PRN_ERR_NO_PAPER);
    // Still the two pages of the first half, so the refused job added none.
    EXPECT_EQ(Pages().size(), 2u);
    // Prn_CheckPaper returns true while paper is out, which it still is here.
    EXPECT_TRUE(Prn_CheckPaper());
}

// Unlike missing paper, this fault offers no retry: the message stays until Enter, then PrtTicket
// returns the fault code and no page exists, not even the logo.
TEST_F(PayPrint, OpenCoverShowsThePrinterErrorUntilEnter) {
    Sale();
    oslayer::payment::SetPrinterCoverOpen(true);
    int result = -99;
    Start([&] { result = PrtTicket(0); });
    std::wstring screen = ScreenWhenWaiting();
    EXPECT_NE(screen.find(L"打印失败"), std::wstring::npos);
    EXPECT_NE(screen.find(L"打印机故障"), std::wstring::npos);
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, PRN_ERR_FAULT);
    EXPECT_TRUE(Pages().empty());
}

TEST_F(PayPrint, OutsideTextsNeverActAsFormatsAndGbkCutsKeepCharacters) {
    // A host text with conversions stays as it is.
    Sale();
    // Used as a format string, this text would make the printing code read and write through
    // arguments that were never passed. It must come out character for character.
    strcpy(PosCom.stTrans.szPrnText1, "%s%n%x");
    // 33 bytes: the 32-byte cut would split the 17th character.
    strcpy(stTermParams.szMerchantName, "A顺达物流顺达物流顺达物流顺达物流");
    ASSERT_EQ(Print(0), 0);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[1].find("\n%s%n%x\n"), std::string::npos);
    // A is one byte and the other 16 characters are two each. A cut at 32 would fall inside the
    // last one, so the line ends at 31 bytes and that character moves to the next line.
    EXPECT_NE(pages[1].find(U8(u8"商户名称:\nA顺达物流顺达物流顺达物流顺达物\n流\n")), std::string::npos);

    Prn_Init();
    Prn_Printf("%s", "");
    Prn_Printf("no line feed");
    // PrintLineBuffer takes a line only once its line feed has come. Text without one is not
    // carried over either: the next call gives "a", not "no line feeda", and its own "c" is
    // missing too.
    EXPECT_TRUE(PrintLineBuffer.empty());
    Prn_Printf("a\nb\nc");
    EXPECT_EQ(PrintLineBuffer, (std::vector<std::string>{"a", "b"}));
}

// Mode 2 returns -1 even though the report is printed, ignores the setting of three copies and
// leaves the print number at 6.
TEST_F(PayPrint, FaultReportEndsAfterTheAmountSection) {
    Sale();
    stTermParams.cVoucherCopies = '3';
    EXPECT_EQ(Print(2), -1);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);  // one copy only
    const std::string& page = pages[1];
    EXPECT_EQ(page.rfind(U8(u8"***故障报告单,非凭证联***\n商户存根联"), 0), 0u);
    // Compared with the very end of the page, so the signature block of a normal receipt can't
    // follow it.
    std::string tail = U8(u8"SF1234567890\n"
                          u8"------------------------------------------\n"
                          u8"冲正不成功,请人工处理\n"
                          u8"***故障单,非凭证联***\n\n\n\n\n");
    ASSERT_GE(page.size(), tail.size());
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
    EXPECT_EQ(stTermParams.lPrintNo, 6);
}

// The first page closes after 50 records and later ones take up to 100: 120 gives 50 and 70, 150
// gives 50 and 100.
TEST_F(PayPrint, DetailListIsPrintedInPagesOfFiftyThenHundreds) {
    struct Case {
        int records;
        std::vector<int> perPage;
    } cases[] = {{120, {50, 70}}, {150, {50, 100}}};
    for (const auto& c : cases) {
        // Removes the pages of the case before, which Pages would otherwise count again.
        std::filesystem::remove_all(oslayer::payment::PrinterFolder());
        // The records written at once: the list, not the store, is under test.
        Sale();
        std::string log;
        for (int i = 0; i < c.records; ++i) {
            PosCom.stTrans.lTraceNo = static_cast<uint32_t>(i + 1);
            // The log is a plain run of fixed-size records, so raw copies one after another make a
            // valid file. The record count is kept apart from it and has to be set to match.
            log.append(reinterpret_cast<const char*>(&PosCom.stTrans), sizeof PosCom.stTrans);
        }
        testsupport::WriteHostFile(oslayer::payment::WorkingFolder() + "/pos.log", log);
        stTransCtrl.iTransNum = c.records;
        int result = -99;
        Start([&] { result = PrintDetails(1); });
        ASSERT_TRUE(Finish(60000));
        EXPECT_EQ(result, 0);
        auto pages = Pages();
        ASSERT_EQ(pages.size(), c.perPage.size()) << c.records;
        for (size_t p = 0; p < pages.size(); ++p) {
            int entries = 0;
            size_t at = 0;
            while ((at = pages[p].find(U8(u8"  消费 \n"), at)) != std::string::npos) {
                ++entries;
                // Moves past the start of this match, or find would return the same entry for
                // ever.
                at += 1;
            }
            EXPECT_EQ(entries, c.perPage[p]) << c.records << " page " << p;
        }
        EXPECT_NE(pages[0].find(U8(u8"    交易明细单\n")), std::string::npos);
        EXPECT_NE(pages[0].find(U8(u8"622202******7890 \n0.01        AB1234\n")), std::string::npos) << pages[0];
    }
}

TEST_F(PayPrint, ChipSaleAddsTheCardDataLines) {
    Sale();
    ST_TRANS_RECORD& r = PosCom.stTrans;
    strcpy(r.szEntryMode, "051");
    const uint8_t crypt[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    memcpy(r.sAppCrypt, crypt, 8);
    const uint8_t tvr[5] = {0x00, 0x80, 0x00, 0x80, 0x00};
    memcpy(r.sTVR, tvr, 5);
    strcpy(r.szAID, "A000000333010101");
    // One byte of each two-byte field is set and the other stays 0 from Sale, which is why the
    // page shows E800 here and 002A for the counter below.
    r.sTSI[0] = 0xE8;
    r.sATC[1] = 0x2A;
    strcpy(r.szAppLabel, "PBOC DEBIT");
    strcpy(r.szAppName, "UnionPay");
    const uint8_t cap[3] = {0xE0, 0xE1, 0xC8};
    memcpy(r.sTermCap, cap, 3);
    ASSERT_EQ(Print(0), 0);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[1].find("     622202******7890 I\n"), std::string::npos);
    EXPECT_NE(pages[1].find(U8(u8"备注\n"
                               u8"TC: 0123456789ABCDEF\n"
                               u8"TVR: 0080008000\n"
                               u8"AID: A000000333010101\n"
                               u8"TSI: E800\n"
                               u8"ATC: 002A\n"
                               u8"APPLAB: PBOC DEBIT\n"
                               u8"APPNAME:UnionPay\n"
                               u8"Capability:E0E1C8\n"
                               u8"------------------------------------------\n")),
              std::string::npos)
        << pages[1];
}

TEST_F(PayPrint, BatchTotalsPage) {
    Sale();
    ASSERT_EQ(SaveLogFile(), 0);
    // This page takes its date and time from stTemp, so the expected text can hold them as they
    // are, with no replacement.
    strcpy(stTemp.szDate, "20261227");
    strcpy(stTemp.szTime, "183000");
    stBatchTotals.iCount[BT_CUP_DEBIT] = 3;
    LongToBcd(stBatchTotals.sAmount[BatchAmountSlot(BT_CUP_DEBIT)], 12345, 6);
    int result = -99;
    Start([&] { result = PrintBatchTotals(); });
    ASSERT_TRUE(Finish());
    ASSERT_EQ(result, 0);
    auto pages = Pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find(U8(u8"    交 易 总 计 单\n商户名称:\n顺达物流\n商户编号:898420154110001\n"
                               u8"终端编号: 12345678   \n操作员号:01\n批次号:000001\n"
                               u8"日期时间:2026/12/27 18:30:00\n类型         笔数          金额\n"
                               u8"------------------------------------------\n"
                               u8"内卡借记      3         123.45\n"
                               u8"内卡贷记      0           0.00\n")),
              std::string::npos)
        << pages[0];
    // Without records there is nothing to print.
    stTransCtrl.iTransNum = 0;
    // Called without a worker, since it returns 3 before anything is printed.
    EXPECT_EQ(PrintBatchTotals(), 3);
    EXPECT_EQ(PrtTotal(1, 0), 3);
}

TEST(PayMasks, CardNumbersPhonesAndBankNames) {
    struct Case {
        const char* pan;
        // Six leading and four trailing digits stay. A number of ten digits or fewer has nothing
        // between them and is returned unchanged.
        const char* masked;
    } pans[] = {{"6222021234567890", "622202******7890"}, {"123456789", "123456789"},
                {"1234567890", "1234567890"}, {"6222021234567890123", "622202*********0123"}};
    for (const auto& c : pans) {
        char out[32];
        MaskPan(c.pan, out);
        EXPECT_STREQ(out, c.masked) << c.pan;
    }
    struct Phone {
        const char* text;
        // Three digits stay at each end, so six digits come back whole. Text from a space onwards
        // is dropped: "1381234 99" is masked as seven digits. Twelve digits give an empty result.
        const char* masked;
    } phones[] = {{"13812345678", "138*****678"}, {"138123", "138123"}, {"1381234 99", "138*234"},
                  {"138123456789", ""}};
    for (const auto& c : phones) {
        char out[32] = {};
        MaskPhone(c.text, out);
        EXPECT_STREQ(out, c.masked) << c.text;
    }
    struct Bank {
        const char* code;
        // Different codes beginning with 0100 give the same name, so the rest of the code doesn't
        // matter there. An unknown code is returned as its own name.
        const char* name;
    } banks[] = {{"01020000", "工商银行"}, {"01009999", "邮储银行"}, {"01000001", "邮储银行"},
                 {"05075210", "武汉商行"}, {"99990000", "99990000"}};
    for (const auto& c : banks) {
        char out[64];
        GetBankName(c.code, out);
        EXPECT_STREQ(out, c.name) << c.code;
    }
}

}  // namespace
