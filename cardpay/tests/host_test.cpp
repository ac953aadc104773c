/*
 * Runs sign-on, sales, reversal, sign-off and settlement against an acquirer peer and checks both
 * ends: the terminal's results, files and screens, and the requests the host recorded. A test
 * connects to an Acquirer, signs on to obtain working keys, prepares a card, builds the request
 * with SetTxnFields and sends it with CommProc. Terminal calls run on a worker started by Start,
 * while the test thread types keys and watches the display; Finish has to succeed before results
 * are read. Requests without a usable reply leave dup_file behind, which ReverseProc later sends
 * as a reversal.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PayConfig.h"
#include "PayConvert.h"
#include <sys/stat.h>
#include "PayFields.h"
#include "PayLogon.h"
#include "PayOnline.h"
#include "PayReversal.h"
#include "PaySettle.h"
#include "AcquirerPeer.h"
#include "PayTestSupport.h"
#include "PayTrans.h"
#include "oslayer/payment.h"
#include "oslayer/printer.h"

// Declared by hand because POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace {

// The acquirer host, with the PIN it expects when one is given.
class Acquirer : public paytest::AcquirerPeer {
public:
    // The modes are used in order, one per request. Tests that sign on first therefore lead with
    // "approve" and put the behaviour they are after behind it.
    explicit Acquirer(const std::vector<std::string>& modes, const std::string& pin = "")
        : AcquirerPeer(modes, pin.empty() ? std::vector<std::string>{} : std::vector<std::string>{"--pin", pin}) {}
};

using paytest::Has;

class PayHostLink : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        paytest::UseTestMerchant();
        // A fatal assertion inside a helper returns only from that helper, so setup has to check
        // for it before going on.
        if (HasFatalFailure()) return;
        ASSERT_EQ(SetConfigItem("延时", "60"), 0);  // 3 s real at this scale, room for a loaded machine
        oslayer::clock::SetScale(0.05);
    }
    // Call this after the Acquirer is built and before the first exchange.
    void Connect(const Acquirer& host) {
        paytest::ConnectTo(host);
        // A terminal that already holds its chip parameters: no download rides along.
        stTransCtrl.bEmvAppLoaded = stTransCtrl.bEmvCapkLoaded = stTransCtrl.bBlackListLoaded = 1;
    }
    // A swiped card ready for a request of `id`.
    void Card(int id, const char* amount12 = "000000000100") {
        // Start from a reset transaction, then fill in the id, card, track and amount. The amount
        // is twelve digits in hundredths, so the default is 1.00. No PIN is set, so the first
        // request goes out without one.
        ResetTxnState();
        SetTransDateTime();
        stTemp.iTransNo = id;
        PosCom.stTrans.iTransNo = id;
        PosCom.ucCardInput = 1;
        strcpy(PosCom.stTrans.szCardNo, "6222021234567890123");
        strcpy(PosCom.szTrack2, "6222021234567890123=25122010000012345");
        AsciiToBcd(PosCom.stTrans.sAmount, amount12, 12);
    }
};

TEST_F(PayHostLink, SignOnInstallsKeysAndTheNextMacVerifiesAtTheHost) {
    Acquirer host({});
    Connect(host);
    int r = -1;
    Start([&] { r = SD_UNPPosLogon(); });
    // r is written by the worker, so it may be read only once Finish reports that the worker has
    // ended.
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stTransCtrl.bSignedOn, 1);
    Card(9);
    ASSERT_EQ(SetTxnFields("0200", "310000"), 0);
    Start([&] { r = CommProc(); });
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 0);
    auto records = host.Records();
    // This must stop the test when it fails, because the lines below index into the records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(Has(records[0], R"("mti": "0800")")) << records[0];
    // Field 60 is 00, then batch 1 as 000001, then 004 for the sign-on.
    EXPECT_TRUE(Has(records[0], R"("60": "00000001004")")) << records[0];
    EXPECT_TRUE(Has(records[0], R"("62": "Sequence No08)")) << records[0];
    EXPECT_TRUE(Has(records[0], R"("mac_ok": null)")) << records[0];
    // The host can confirm this MAC only if sign-on left the terminal with the matching key. The
    // sign-on itself carries none, hence null in the first record.
    EXPECT_TRUE(Has(records[1], R"("mac_ok": true)")) << records[1];
    EXPECT_TRUE(Has(records[1], R"("3": "310000")")) << records[1];
    // The track went out encrypted under the track key.
    EXPECT_FALSE(Has(records[1], "25122010000012345")) << records[1];
    EXPECT_EQ(PosCom.cBalanceSign, ' ');
    EXPECT_EQ(stTermParams.lNowTraceNo, 3);  // sign-on and inquiry each spent a voucher number
}

struct ModeCase {
    const char* mode;
    int result;
    const char* reason;  // dup_file reason afterwards, null: no dup_file
};

TEST_F(PayHostLink, HostModesGiveTheirResults) {
    // No reply and a dropped connection both give 7 with reason 98. An unreadable reply and one
    // whose field 11 does not match give 8 with 06, and a bad MAC gives 22 with A0.
    const ModeCase cases[] = {
        {"approve", 0, nullptr}, {"silent", 7, "98"}, {"close", 7, "98"}, {"garbage", 8, "06"},
        {"badmac", 22, "A0"},    {"mismatch:11", 8, "06"},
    };
    for (const auto& c : cases) {
        // A record left by the case before would make the file checks below meaningless.
        File_Remove("dup_file");
        // The first mode answers the sign-on, so the mode under test meets the sale.
        Acquirer host({"approve", c.mode});
        Connect(host);
        int r = -1;
        Start([&] { r = SD_UNPPosLogon(); });
        ASSERT_TRUE(Finish(20000));
        ASSERT_EQ(r, 0) << c.mode;
        Card(1);
        ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
        Start([&] { r = CommProc(); });
        ASSERT_TRUE(Finish(30000)) << c.mode;
        EXPECT_EQ(r, c.result) << c.mode;
        if (c.reason) {
            // File_Exist gives 0 when the file is there and a negative value when it is not.
            ASSERT_EQ(File_Exist("dup_file"), 0) << c.mode;
            // Brings the stored reversal back into PosCom, so the reason code and the empty track
            // are checked as saved on file.
            ASSERT_EQ(ReadReversalData(), 0);
            EXPECT_STREQ(PosCom.szRspCode, c.reason) << c.mode;
            EXPECT_STREQ(PosCom.szTrack2, "") << c.mode;  // no track data kept in the record
        } else {
            EXPECT_LT(File_Exist("dup_file"), 0) << c.mode;
        }
    }
}

TEST_F(PayHostLink, DeclineShowsTheHostTextAndReturns39) {
    Acquirer host({"approve", "decline:51"});
    Connect(host);
    int r = -1;
    Start([&] { r = SD_UNPPosLogon(); });
    ASSERT_TRUE(Finish(20000));
    Card(1);
    ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
    Start([&] { r = CommProc(); });
    // The explanation is waited for before the screen is copied, so the copy is not taken from the
    // state before the decline appears.
    WaitUntil([] { return LcdPlainText().find(L"可用余额不足") != std::wstring::npos; }, 20000);
    std::wstring screen = LcdPlainText();
    EXPECT_NE(screen.find(L"[51] 交易失败"), std::wstring::npos);
    EXPECT_NE(screen.find(L"可用余额不足"), std::wstring::npos);
    // The screen beeps until Enter: press it until the worker is through.
    WaitUntil([&] {
        dialog.PutKey(KEY_ENTER);
        usleep(50000);
        return done.load();
    }, 20000);
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 39);
}

TEST_F(PayHostLink, LostReplyIsReversedBeforeTheNextTransaction) {
    Acquirer host({"approve", "silent", "approve"});
    Connect(host);
    int r = -1;
    Start([&] { r = SD_UNPPosLogon(); });
    ASSERT_TRUE(Finish(20000));
    Card(1);
    ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
    // Copied now because building the reversal reuses glSendPack, and the reversal has to name the
    // sale by this number.
    std::string saleTrace = glSendPack.sField11;
    Start([&] { r = CommProc(); });
    ASSERT_TRUE(Finish(30000));
    ASSERT_EQ(r, 7);
    // Starts at a value other than success, so the 0 expected below must come from ReverseProc.
    uint8_t result = 255;
    Start([&] { result = ReverseProc(0); });
    ASSERT_TRUE(Finish(30000));
    EXPECT_EQ(result, 0);
    // Once the host has approved the reversal the record must be gone, or the same sale would be
    // reversed again.
    EXPECT_LT(File_Exist("dup_file"), 0);
    auto records = host.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(Has(records[2], R"("mti": "0400")")) << records[2];
    EXPECT_TRUE(Has(records[2], R"("39": "98")")) << records[2];
    // The reversal repeats the trace number of the lost sale and gives 98 in field 39. It has its
    // own MAC but no track 2.
    EXPECT_TRUE(Has(records[2], "\"11\": \"" + saleTrace + "\"")) << records[2];
    EXPECT_TRUE(Has(records[2], R"("mac_ok": true)")) << records[2];
    EXPECT_FALSE(Has(records[2], "\"35\"")) << records[2];
}

TEST_F(PayHostLink, WrongPinThreeTimesSendsThreeRequestsAndDeclines) {
    Acquirer host({"approve", "decline:55", "decline:55", "decline:55"});
    Connect(host);
    int r = -1;
    Start([&] { r = SD_UNPPosLogon(); });
    ASSERT_TRUE(Finish(20000));
    Card(1);
    ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
    Start([&] { r = CommProc(); });
    // Two entries make three requests: the sale without a PIN, then one after each entry. The
    // third refusal ends the transaction instead of asking again.
    for (int entry = 0; entry < 2; ++entry) {
        WaitUntil([] { return LcdPlainText().find(L"无密码按Ent键") != std::wstring::npos; }, 20000);
        TypeText("1234");
        Type({KEY_ENTER});
        // Wait for the prompt to go away; otherwise the next round could find the same prompt
        // still on the display and type its PIN too early.
        WaitUntil([] { return LcdPlainText().find(L"无密码按Ent键") == std::wstring::npos; }, 20000);
    }
    WaitUntil([&] {
        dialog.PutKey(KEY_ENTER);
        usleep(50000);
        return done.load();
    }, 30000);
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 39);
    auto records = host.Records();
    ASSERT_EQ(records.size(), 4u);
    std::vector<std::string> traces;
    for (size_t i = 1; i < records.size(); ++i) {
        size_t at = records[i].find("\"11\": \"");
        ASSERT_NE(at, std::string::npos);
        // The search text is seven characters long, so the six digits of the trace number start at
        // at + 7.
        traces.push_back(records[i].substr(at + 7, 6));
    }
    // A retry is a new request with its own trace number, not a repeat of the refused one.
    EXPECT_NE(traces[0], traces[1]);
    EXPECT_NE(traces[1], traces[2]);
    EXPECT_TRUE(Has(records[2], "\"52\"")) << records[2];  // the re-entered PIN goes along
    // All three sales were answered, so there is nothing to reverse.
    EXPECT_LT(File_Exist("dup_file"), 0);
}

TEST_F(PayHostLink, SignOffClearsTheSignedOnState) {
    Acquirer host({});
    Connect(host);
    int r = -1;
    Start([&] { r = SD_UNPPosLogon(); });
    ASSERT_TRUE(Finish(20000));
    ASSERT_EQ(stTransCtrl.bSignedOn, 1);
    Start([&] { r = PosLogoff(1); });
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(stTransCtrl.bSignedOn, 0);
    EXPECT_EQ(stTermParams.lPrintNo, 1);
    auto records = host.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(Has(records[1], R"("mti": "0820")")) << records[1];
    // Same layout as for sign-on, with 002 in place of 004.
    EXPECT_TRUE(Has(records[1], R"("60": "00000001002")")) << records[1];
    EXPECT_TRUE(Has(records[1], R"("mac_ok": null)")) << records[1];
    EXPECT_LT(File_Exist("dup_file"), 0);
}

TEST_F(PayHostLink, SettlementBalancedAndUnbalanced) {
    // The balanced case sends the totals and the end of the batch. The unbalanced one sends the
    // transaction details in between, and its end message carries 202 instead of 207.
    struct Case {
        const char* flags;
        size_t requests;      // after the sign-on and the two sales
        const char* endCode;  // 60.3 of the end of the batch upload
        bool details;         // detail list offered after the totals slip
    } cases[] = {{"settle:1,1", 2, "207", false}, {"settle:2,1", 3, "202", true}};
    for (const auto& c : cases) {
        Acquirer host({"approve", "approve", "approve", c.flags});
        Connect(host);
        ASSERT_EQ(SetConfigItem("签退控", "0"), 0);
        // The changed setting takes effect through LoadParams. cPrintDetail is set after it, so
        // that loading cannot replace the value.
        ASSERT_EQ(LoadParams(), 0);
        stTermParams.cPrintDetail = c.details ? '1' : '0';
        // Both cases share one terminal, so the count and the log are emptied first; the check for
        // exactly two transactions relies on it.
        stTransCtrl.iTransNum = 0;
        File_Remove("pos.log");
        int r = -1;
        Start([&] { r = SD_UNPPosLogon(); });
        ASSERT_TRUE(Finish(20000));
        for (int sale = 0; sale < 2; ++sale) {
            // Sales of 1.00 and 2.50 add up to 3.50, which gives the 000000000350 and the count
            // 002 at the start of field 48 in the settlement request.
            Card(1, sale ? "000000000250" : "000000000100");
            ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
            Start([&] { r = CommProc(); });
            ASSERT_TRUE(Finish(20000));
            ASSERT_EQ(r, 0);
        }
        ASSERT_EQ(stTransCtrl.iTransNum, 2);
        // Remembered before settling, because a finished settlement moves on to the next batch.
        // The slip must show the old number.
        long batch = stTermParams.lNowBatchNo;
        // The sales print their own receipts; count the settlement's pages alone.
        size_t pagesBefore = oslayer::payment::PrintedPages().size();
        ResetTxnState();
        Start([&] { r = posSettlement(); });
        // Two totals pages, the question, then the exchanges.
        Type({KEY_ENTER, KEY_ENTER});
        WaitUntil([] { return LcdPlainText().find(L"是否批结算") != std::wstring::npos; }, 20000);
        Type({KEY_ENTER});
        if (c.details) {
            WaitUntil([] { return LcdPlainText().find(L"是否打印明细") != std::wstring::npos; }, 20000);
            Type({'1'});
        }
        ASSERT_TRUE(Finish(30000)) << c.flags;
        EXPECT_EQ(r, 0) << c.flags;
        auto pages = oslayer::payment::PrintedPages();
        ASSERT_EQ(pages.size(), pagesBefore + (c.details ? 2 : 1)) << c.flags;
        std::string slip = testsupport::ReadHostFile(pages[pagesBefore]);
        EXPECT_TRUE(Has(slip, paytest::U8(u8"结 算 总 计 单"))) << slip;
        EXPECT_TRUE(Has(slip, paytest::U8(c.details ? u8"内卡: 对帐不平" : u8"内卡: 对帐平"))) << slip;
        // Pads the batch number to six digits as the slip prints it: batch 1 becomes 000001.
        EXPECT_TRUE(Has(slip, paytest::U8(u8"批次号:") + std::string(6 - std::to_string(batch).size(), '0') + std::to_string(batch)))
            << slip;
        if (c.details) {
            std::string list = testsupport::ReadHostFile(pages[pagesBefore + 1]);
            EXPECT_TRUE(Has(list, paytest::U8(u8"交易明细单"))) << list;
            // The card number is masked to its first six and last four digits; nine stars cover
            // the rest of the nineteen.
            EXPECT_TRUE(Has(list, "S 622202*********0123        2.50")) << list;
        }
        auto records = host.Records();
        // Sign-on and two sales make three records, and the settlement adds c.requests more: five
        // in all when balanced, six when not.
        ASSERT_EQ(records.size(), 3 + 1 + c.requests - 1) << c.flags;
        const std::string& settle = records[3];
        EXPECT_TRUE(Has(settle, R"("mti": "0500")")) << settle;
        // Domestic debit 3.50 in two sales, nothing else.
        EXPECT_TRUE(Has(settle, R"("48": "00000000035000200000000000000000000000000000000000000000000000")")) << settle;
        EXPECT_TRUE(Has(records.back(), R"("mti": "0320")")) << records.back();
        EXPECT_TRUE(Has(records.back(), std::string("\"60\": \"00") ) ) << records.back();
        EXPECT_TRUE(Has(records.back(), c.endCode)) << records.back();
        if (c.requests == 3) {
            // Both sales travel in one upload message, which begins with their count, 02. The next
            // check finds the first sale by its card number and its amount of 1.00.
            EXPECT_TRUE(Has(records[4], R"("48": "02)")) << records[4];
            EXPECT_TRUE(Has(records[4], "0000000706222021234567890123000000000100")) << records[4];
        }
        EXPECT_EQ(stTermParams.lNowBatchNo, batch + 1);
        EXPECT_EQ(stTransCtrl.cBatchUpStatus, '0');
    }
}

TEST_F(PayHostLink, PartialApprovalAcceptedShowsTheUnpaidRestRefusedDoesNot) {
    struct Case {
        int key;
        uint8_t accepted;
    } cases[] = {{KEY_ENTER, 1}, {KEY_CANCEL, 0}};
    for (const auto& c : cases) {
        File_Remove("dup_file");
        // The sale asks for 100.00 and the host approves 60.00, so 40.00 stays unpaid.
        Acquirer host({"approve", "partial:000000006000"});
        Connect(host);
        int r = -1;
        Start([&] { r = SD_UNPPosLogon(); });
        ASSERT_TRUE(Finish(20000));
        ASSERT_EQ(r, 0);
        Card(1, "000000010000");
        ASSERT_EQ(SetTxnFields("0200", "000000"), 0);
        Start([&] { r = CommProc(); });
        // The question's last line is drawn after its title.
        WaitUntil([] { return LcdPlainText().find(L"接受Y 取消N") != std::wstring::npos; }, 20000);
        EXPECT_NE(LcdPlainText().find(L"部分承兑交易"), std::wstring::npos);
        Type({'5', c.key});  // other keys are ignored
        if (c.accepted) {
            // Only an accepted partial approval leads to this screen, which tells the cashier to
            // collect the rest separately.
            std::wstring unpaid = ScreenWhenWaiting();
            EXPECT_NE(unpaid.find(L"未付金额"), std::wstring::npos) << unpaid;
            EXPECT_NE(unpaid.find(L"40.00元"), std::wstring::npos) << unpaid;
            EXPECT_NE(unpaid.find(L"请另行收取"), std::wstring::npos) << unpaid;
        }
        // Whatever follows (receipt prompts) goes on with Enter.
        WaitUntil([&] {
            dialog.PutKey(KEY_ENTER);
            usleep(50000);
            return done.load();
        }, 30000);
        ASSERT_TRUE(Finish(20000));
        // Refusing the partial amount is not a communication error: CommProc still returns 0, and
        // bPartialAccepted tells the two outcomes apart.
        EXPECT_EQ(r, 0) << c.key;
        EXPECT_EQ(PosCom.bPartialAccepted, c.accepted) << c.key;
        // Six BCD bytes unpack to twelve digits, plus the terminator.
        char approved[13];
        BcdToAsciiZ(approved, PosCom.stTrans.sAmount, 12);
        EXPECT_STREQ(approved, "000000006000");  // the record keeps the approved part either way
    }
}

TEST_F(PayHostLink, NoHostGivesAConnectFailure) {
    Acquirer host({});
    Connect(host);
    // Connect has already set the working port, so the override comes after it and is loaded
    // again. With no listener expected on port 1, the connection attempt itself fails, which gives
    // 5 rather than the 7 of a lost reply.
    ASSERT_EQ(SetConfigItem("远端Port", "1"), 0);
    ASSERT_EQ(LoadParams(), 0);
    int r = -1;
    Start([&] { r = SD_UNPPosLogon(); });
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 5);
    EXPECT_EQ(bCommFail, 1);
}

}  // namespace
