// IC parameter, CA key and blacklist downloads against the acquirer peer,
// which answers from its own lists with its own TLV writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AcquirerPeer.h"
#include "DailyLog.h"
#include "PayConvert.h"
#include "PayDownload.h"
#include "PayEmvParam.h"
#include "PayFields.h"
#include "PayLogon.h"
#include "PayOnline.h"
#include "PayRecords.h"
#include "PayTestSupport.h"
#include "PayTrans.h"
#include "oslayer/emvkernel.h"

namespace {

using paytest::AcquirerPeer;
using paytest::Has;

// Network code (60.3) of a recorded request.
std::string Network(const std::string& record) {
    // The marker is 7 characters long, and the code sits behind the first 8 digits of the field,
    // so three characters are cut out at offset 7 + 8. A record without field 60 gives an empty
    // text.
    size_t at = record.find("\"60\": \"");
    return at == std::string::npos ? "" : record.substr(at + 7 + 8, 3);
}

std::string Field62(const std::string& record) {
    size_t at = record.find("\"62\": \"");
    if (at == std::string::npos) return "";
    size_t end = record.find('"', at + 7);
    return record.substr(at + 7, end - at - 7);
}

std::vector<std::string> WithNetwork(const std::vector<std::string>& records, const std::string& code) {
    std::vector<std::string> out;
    for (const auto& r : records)
        if (Network(r) == code) out.push_back(r);
    return out;
}

std::string Hex(const uint8_t* data, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(two, sizeof two, "%02X", data[i]);
        out += two;
    }
    return out;
}

// Counts filled slots over the whole range instead of stopping at the first empty one, so gaps
// would not hide later entries.
int KernelAppCount() {
    int n = 0;
    for (int i = 0; i < 32; ++i) {
        EMV_APPLIST app;
        if (EmvLib_GetApp(i, &app) == 0) ++n;
    }
    return n;
}

int KernelCapkCount() {
    int n = 0;
    for (int i = 0; i < 64; ++i) {
        EMV_CAPK key;
        if (EmvLib_GetCapk(i, &key) == 0) ++n;
    }
    return n;
}

class PayDownload : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        paytest::UseTestMerchant();
        // A failed ASSERT inside UseTestMerchant leaves that helper alone, so SetUp has to look
        // for the failure itself before it goes on.
        if (HasFatalFailure()) return;
        ASSERT_EQ(SetConfigItem("延时", "60"), 0);
        oslayer::clock::SetScale(0.05);
        EmvStartUp();
    }
    // The routine runs beside the test through Start. Finish must come before the return because
    // the lambda holds references to r and routine; r stays -1 if the routine has not stored its
    // result.
    int Run(const std::function<int()>& routine) {
        int r = -1;
        Start([&] { r = routine(); });
        EXPECT_TRUE(Finish(60000));
        return r;
    }
};

TEST_F(PayDownload, AidsComeInBlocksAndTheThirtyThirdIsIgnored) {
    AcquirerPeer host({}, {"--aids", "33", "--block", "10"});
    paytest::ConnectTo(host);
    // An AID the kernel had before is replaced by the host's list.
    EMV_APPLIST old{};
    memcpy(old.AID, "\xA0\x00\x00\x00\x99\x10\x10", 7);
    old.AidLen = 7;
    ASSERT_EQ(EmvLib_AddApp(&old), 0);
    EXPECT_EQ(Run([] { return DownLoadEmvParam(); }), 0);
    auto records = host.Records();
    auto queries = WithNetwork(records, "382");
    ASSERT_EQ(queries.size(), 4u);
    // The first digit is 1 and the other two give the number of AIDs received so far, so ten a
    // reply lead to 0, 10, 20 and 30; the fourth query brings the last three.
    const char* expected[] = {"100", "110", "120", "130"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(Has(queries[i], R"("mti": "0820")")) << queries[i];
        EXPECT_EQ(Field62(queries[i]), expected[i]);
    }
    auto items = WithNetwork(records, "380");
    // The 33rd AID is not even requested: the last request names the AID that ends in hex 20,
    // which is 32.
    ASSERT_EQ(items.size(), 32u);
    EXPECT_EQ(Field62(items[0]), "9F0608A000000333010101");
    EXPECT_EQ(Field62(items[31]), "9F0608A000000333010120");
    ASSERT_EQ(WithNetwork(records, "381").size(), 1u);
    EXPECT_EQ(Network(records.back()), "381");
    EXPECT_EQ(stTransCtrl.bEmvAppLoaded, 1);

    EXPECT_EQ(KernelAppCount(), 32);
    EMV_APPLIST app{};
    bool found = false;
    // The AID is looked up by its length and last byte, so the test does not depend on the slot
    // the kernel gave it.
    for (int i = 0; i < 32 && !found; ++i)
        found = EmvLib_GetApp(i, &app) == 0 && app.AidLen == 8 && app.AID[7] == 0x05;
    ASSERT_TRUE(found);
    EXPECT_EQ(app.SelFlag, 0);
    EXPECT_EQ(app.TargetPer, 20);
    EXPECT_EQ(app.MaxTargetPer, 50);
    EXPECT_EQ(app.FloorLimitCheck, 1);
    EXPECT_EQ(app.RandTransSel, 1);
    EXPECT_EQ(app.VelocityCheck, 1);
    EXPECT_EQ(app.FloorLimit, 10000u);
    EXPECT_EQ(app.Threshold, 0u);
    EXPECT_EQ(Hex(app.TACDenial, 5), "0000000000");
    EXPECT_EQ(Hex(app.TACOnline, 5), "D84004F800");
    EXPECT_EQ(Hex(app.TACDefault, 5), "D84000A800");
    // The three bytes are one entry of tag and length: tag 9F37, length 4.
    EXPECT_EQ(app.dDOLLen, 3);
    EXPECT_EQ(memcmp(app.dDOL, "\x9F\x37\x04", 3), 0);
    EXPECT_EQ(memcmp(app.Version, "\x00\x20", 2), 0);
    EXPECT_EQ(app.ECTTLVal, 0x100000u);
    EXPECT_EQ(app.CLFloorLimit, 10000u);
    EXPECT_EQ(app.CLTransLimit, 100000u);
    EXPECT_EQ(app.CVMLimit, 50000u);

    // termaid.lst: 19 bytes an AID, the online-PIN capability in byte 18.
    ASSERT_EQ(LoadTermAidList(), 0);
    ASSERT_EQ(glTermAidCount, 32);
    EXPECT_EQ(glTermAidList[0], 8);
    EXPECT_EQ(glTermAidList[18], 1);
}

TEST_F(PayDownload, NothingToLoadShowsItsTextAndSetsTheFlag) {
    struct Case {
        int (*routine)();
        const wchar_t* text;
        uint8_t ST_TRANS_CTRL::*flag;
        const char* query;
    } cases[] = {
        {DownLoadEmvParam, L"无参数下载", &ST_TRANS_CTRL::bEmvAppLoaded, "382"},
        {DownLoadCAPK, L"无公钥下载", &ST_TRANS_CTRL::bEmvCapkLoaded, "372"},
    };
    for (const auto& c : cases) {
        AcquirerPeer host({});
        paytest::ConnectTo(host);
        int r = -1;
        Start([&] { r = c.routine(); });
        // Stopping on done as well keeps a routine that ends without the text from using up the
        // whole wait; the check after it then fails.
        WaitUntil([&] { return LcdPlainText().find(c.text) != std::wstring::npos || done.load(); }, 20000);
        EXPECT_NE(LcdPlainText().find(c.text), std::wstring::npos) << c.query;
        ASSERT_TRUE(Finish(20000));
        // The routine reports 39, yet the flag is set: an empty list from the host counts as
        // loaded.
        EXPECT_EQ(r, 39);
        EXPECT_EQ(stTransCtrl.*c.flag, 1);
        auto records = host.Records();
        ASSERT_EQ(records.size(), 1u);  // no end message
        EXPECT_EQ(Network(records[0]), c.query);
    }
}

TEST_F(PayDownload, RefusedKeyIsSkippedAndTheOthersAreAdded) {
    // Query, then the three keys: the second is refused.
    AcquirerPeer host({}, {"--capks", "3", "--download-mode", "approve", "--download-mode", "approve",
                           "--download-mode", "decline:25"});
    paytest::ConnectTo(host);
    EXPECT_EQ(Run([] { return DownLoadCAPK(); }), 0);
    auto records = host.Records();
    // The query, three key requests and the end message: a refused key does not end the run. The
    // modes are used up one a message, so the third of them, the refusal, meets the second key.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(Network(records[0]), "372");
    // Tag 9F06 with the five RID bytes, then tag 9F22 with the one-byte key index.
    EXPECT_EQ(Field62(records[1]), "9F0605A0000003339F220101");
    EXPECT_EQ(Field62(records[2]), "9F0605A0000003339F220102");
    EXPECT_EQ(Network(records[4]), "371");
    EXPECT_EQ(stTransCtrl.bEmvCapkLoaded, 1);
    ASSERT_EQ(KernelCapkCount(), 2);
    std::vector<int> indexes;
    for (int i = 0; i < 64; ++i) {
        EMV_CAPK key;
        if (EmvLib_GetCapk(i, &key) != 0) continue;
        indexes.push_back(key.KeyID);
        EXPECT_EQ(memcmp(key.RID, "\xA0\x00\x00\x03\x33", 5), 0);
        EXPECT_EQ(key.ModulLen, 176);
        EXPECT_EQ(key.ExponentLen, 1);
        EXPECT_EQ(key.Exponent[0], 3);
        EXPECT_EQ(memcmp(key.ExpDate, "\x30\x12\x31", 3), 0);
        EXPECT_EQ(key.HashInd, 1);
    }
    EXPECT_EQ(indexes, (std::vector<int>{1, 3}));
    // The index list took the expiry from the query.
    EXPECT_EQ(memcmp(glCapkIndex[1] + 7, "\x30\x12\x31", 3), 0);
}

TEST_F(PayDownload, AidReplyNamingAnotherAidLeavesThatRecordOut) {
    AcquirerPeer host({}, {"--aids", "2", "--download-mode", "approve", "--download-mode", "wrongitem"});
    paytest::ConnectTo(host);
    EXPECT_EQ(Run([] { return DownLoadEmvParam(); }), 0);
    // The first AID's place stays empty with length 0 and the second does not move up, while the
    // kernel and the termaid list take just the second.
    EXPECT_EQ(glAidRecords[0].AidLen, 0);
    EXPECT_EQ(glAidRecords[1].AidLen, 8);
    EXPECT_EQ(KernelAppCount(), 1);
    ASSERT_EQ(LoadTermAidList(), 0);
    EXPECT_EQ(glTermAidCount, 1);
    // An entry starts with the AID's length, so byte 8 is the last byte of an eight-byte AID; 02
    // identifies the second one.
    EXPECT_EQ(glTermAidList[8], 0x02);
}

TEST_F(PayDownload, BlacklistBlocksAreStoredWithinTheStore) {
    struct Case {
        const char* count;
        const char* length;
        std::vector<std::string> requests;  // field 62 of the block requests
        int stored;
        const char* last;
    } cases[] = {
        {"25", "16", {"000", "011", "021"}, 25, "025"},
        // More than the store's 256 entries: the rest cannot be kept.
        {"300", "16", {}, 256, "300"},
        // Card numbers longer than an entry's 16 characters are not kept.
        {"12", "19", {"000", "011"}, 0, "012"},
    };
    // The first request asks with 000, the later ones with the number of the next entry: 011 after
    // ten, 021 after twenty. 300 entries take 30 requests, which are sent to the end although 256
    // fit.
    for (const auto& c : cases) {
        AcquirerPeer host({}, {"--blacklist", c.count, "--blacklist-len", c.length});
        paytest::ConnectTo(host);
        EXPECT_EQ(Run([] { return DownLoadBlackList(); }), 0) << c.count;
        auto records = host.Records();
        auto blocks = WithNetwork(records, "390");
        if (!c.requests.empty()) {
            ASSERT_EQ(blocks.size(), c.requests.size()) << c.count;
            for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(Field62(blocks[i]), c.requests[i]) << c.count;
        } else {
            EXPECT_EQ(blocks.size(), 30u);
        }
        EXPECT_EQ(Network(records.back()), "391");
        EXPECT_EQ(stTransCtrl.bBlackListLoaded, 1);
        // Filling the table first makes sure that the checked values come from the stored list and
        // not from the download still in memory.
        memset(&glBlackList, 0xEE, sizeof glBlackList);
        ASSERT_EQ(LoadBlackList(), 0);
        EXPECT_EQ(glBlackList.iCount, c.stored) << c.count;
        // The version is the number of the last entry the host sent, even when fewer or none were
        // stored: 300 sent, 256 kept, version 300.
        EXPECT_STREQ(glBlackList.szVersion, c.last) << c.count;
        // The frames go to the log with field 62 as its length only.
        SYSTEMTIME today{};
        GetLocalTime(&today);
        std::string log = testsupport::ReadHostFile(DailyLog::PathFor(today));
        EXPECT_TRUE(Has(log, "start online:DOWNLOAD_BLACKLIST"));
        EXPECT_FALSE(Has(log, "6222000000000001")) << c.count;
        if (c.stored > 0) {
            EXPECT_EQ(glBlackList.entries[0].iLen, 16);
            EXPECT_EQ(std::string(glBlackList.entries[0].szCardNo, 16), "6222000000000001");
            // The card number has 19 digits and the entry 16: a match over the entry's length is
            // enough.
            strcpy(PosCom.stTrans.szCardNo, "6222000000000001234");
            EXPECT_EQ(CheckBlackList(), -1);
            strcpy(PosCom.stTrans.szCardNo, "6222999999999999");
            EXPECT_EQ(CheckBlackList(), 0);
        }
    }
}

TEST_F(PayDownload, RefusedBlacklistShowsItsFailure) {
    AcquirerPeer host({}, {"--blacklist", "5", "--download-mode", "decline:96"});
    paytest::ConnectTo(host);
    int r = -1;
    Start([&] { r = DownLoadBlackList(); });
    WaitUntil([&] { return LcdPlainText().find(L"黑名单下载失败") != std::wstring::npos || done.load(); }, 20000);
    EXPECT_NE(LcdPlainText().find(L"黑名单下载失败"), std::wstring::npos);
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 39);
    // The flag stays 0, so the list still counts as missing, and no end message follows the
    // refused request.
    EXPECT_EQ(stTransCtrl.bBlackListLoaded, 0);
    EXPECT_EQ(host.Records().size(), 1u);
}

TEST_F(PayDownload, ReplyHeaderDigitStartsTheDownloadItNames) {
    struct Case {
        const char* mode;
        const char* query;  // network code of the first download message
    } cases[] = {{"header:5", "382"}, {"header:4", "372"}, {"header:7", "390"}, {"header:3", ""}};
    for (const auto& c : cases) {
        AcquirerPeer host({c.mode}, {"--aids", "1", "--capks", "1", "--blacklist", "1"});
        paytest::ConnectTo(host);
        ResetTxnState();
        stTemp.iTransNo = 14;  // any exchange: the sign-off
        PosCom.stTrans.iTransNo = 14;
        ASSERT_EQ(SetTxnFields("0820", nullptr), 0);
        EXPECT_EQ(Run([] { return SendRecvPacket(); }), 0) << c.mode;
        // "header:" is 7 characters long, so mode[7] is the digit, and it must arrive at position
        // 5 of the reply header.
        EXPECT_EQ(stTemp.szRspHeader[5], c.mode[7]) << stTemp.szRspHeader;
        // Works on the header that the exchange before left in stTemp, so the two runs cannot
        // change places.
        Run([] {
            DoHostDownloadRequest();
            return 0;
        });
        auto records = host.Records();
        if (!*c.query) {
            EXPECT_EQ(records.size(), 1u) << c.mode;
            continue;
        }
        // The exchange itself is record 0, so the download's first message is record 1; digit 3
        // starts no download.
        ASSERT_GE(records.size(), 3u) << c.mode;
        EXPECT_EQ(Network(records[1]), c.query) << c.mode;
    }
}

TEST_F(PayDownload, MissingDataIsLoadedAndTheTransactionContextComesBack) {
    AcquirerPeer host({}, {"--aids", "1", "--capks", "1", "--blacklist", "3"});
    paytest::ConnectTo(host);
    ResetTxnState();
    // The type and the card number set here are compared after the downloads, which must hand the
    // transaction's context back.
    stTemp.iTransNo = 1;
    PosCom.stTrans.iTransNo = 1;
    strcpy(PosCom.stTrans.szCardNo, "6222021234567890123");
    AsciiToBcd(PosCom.stTrans.sAmount, "000000000100", 12);
    Run([] { return DownloadMissingEmvData(); });
    EXPECT_EQ(stTransCtrl.bEmvAppLoaded, 1);
    EXPECT_EQ(stTransCtrl.bEmvCapkLoaded, 1);
    EXPECT_EQ(stTransCtrl.bBlackListLoaded, 1);
    EXPECT_EQ(KernelAppCount(), 1);
    EXPECT_EQ(KernelCapkCount(), 1);
    EXPECT_EQ(glBlackList.iCount, 3);
    EXPECT_EQ(stTemp.iTransNo, 1);
    EXPECT_STREQ(PosCom.stTrans.szCardNo, "6222021234567890123");
    // Everything already loaded: nothing goes to the host.
    size_t before = host.Records().size();
    Run([] { return DownloadMissingEmvData(); });
    EXPECT_EQ(host.Records().size(), before);
}

TEST_F(PayDownload, SignOnLoadsWhatIsMissingAndKeepsItsOwnResult) {
    struct Case {
        std::vector<std::string> downloadModes;
        std::vector<std::string> networks;  // after the sign-on
    } cases[] = {
        {{}, {"382", "380", "381", "372", "370", "371", "390", "391"}},
        // A refused AID query ends that download; the others still run.
        {{"decline:96"}, {"382", "372", "370", "371", "390", "391"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options = {"--aids", "1", "--capks", "1", "--blacklist", "1"};
        // The first download message is the AID query, so decline:96 meets it, and 380 and 381
        // drop out of the expected list.
        for (const auto& m : c.downloadModes) options.insert(options.end(), {"--download-mode", m});
        AcquirerPeer host({}, options);
        paytest::ConnectTo(host);
        // The sign-on gives 0 even in the case where the AID download was refused: a failed
        // download does not change its result.
        EXPECT_EQ(Run([] { return SD_UNPPosLogon(); }), 0);
        EXPECT_EQ(stTransCtrl.bSignedOn, 1);
        auto records = host.Records();
        // One record more than the list, for the sign-on itself at index 0.
        ASSERT_EQ(records.size(), c.networks.size() + 1);
        for (size_t i = 0; i < c.networks.size(); ++i) EXPECT_EQ(Network(records[i + 1]), c.networks[i]) << i;
        EXPECT_EQ(stTransCtrl.bEmvCapkLoaded, 1);
        EXPECT_EQ(stTransCtrl.bBlackListLoaded, 1);
    }
}

TEST_F(PayDownload, SettingsMenuRunsTheChosenDownload) {
    AcquirerPeer host({}, {"--blacklist", "2"});
    paytest::ConnectTo(host);
    int r = -1;
    Start([&] { r = IcParamDownloadMenu(); });
    // The menu has to be on the screen before the digit is typed, or the key could reach another
    // screen.
    WaitUntil([] { return LcdPlainText().find(L"3.黑名单下载") != std::wstring::npos; }, 20000);
    Type({'3'});
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(glBlackList.iCount, 2);
    Start([&] { r = IcParamDownloadMenu(); });
    WaitUntil([] { return LcdPlainText().find(L"1.公钥下载") != std::wstring::npos; }, 20000);
    Type({KEY_CANCEL});
    ASSERT_TRUE(Finish(20000));
    // Leaving the menu with Cancel gives 39, the same value as a download that failed.
    EXPECT_EQ(r, 39);
}

}  // namespace
