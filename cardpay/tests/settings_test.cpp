// The settings screens driven by keys: what they store in the configuration
// file reads back, and refused values leave the stored ones alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "PayConfig.h"
#include "PayGlobals.h"
#include "PayRecords.h"
#include "PaySettings.h"
#include "PayTestSupport.h"

namespace {

std::string Config(const char* key) {
    char value[128] = {};
    // A missing key gets a text of its own, so that it cannot pass for an empty value.
    if (GetConfigItem(key, value, sizeof value) != 0) return "<missing>";
    return value;
}

std::vector<int> Keys(const std::string& digits, bool enter = true) {
    std::vector<int> keys;
    // The cast keeps a character above 127 from becoming a negative key code.
    for (char c : digits) keys.push_back(static_cast<unsigned char>(c));
    if (enter) keys.push_back(KEY_ENTER);
    return keys;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class PaySettings : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        oslayer::clock::SetScale(0.1);
        paytest::UseConfigFolder();
        ASSERT_EQ(WriteConfigTemplate(), 0);
        ASSERT_EQ(LoadParams(), 0);
        memset(&stTransCtrl, 0, sizeof stTransCtrl);
        // Signed on from the start, so that a test can see a changed setting take it away.
        stTransCtrl.bSignedOn = 1;
    }
    void Run(const std::function<void()>& screen, const std::vector<int>& keys) {
        Start(screen);
        // All keys are typed in one go, so the list must also hold the ones that answer questions
        // on the way. If the screen still waits for more, Finish fails.
        Type(keys);
        ASSERT_TRUE(Finish());
    }
};

TEST_F(PaySettings, EachScreenStoresWhatItTakesAndRefusesWhatItMust) {
    // The rows run in order on one configuration file, and some expect what an earlier row stored:
    // the cancelled record limit still reads 450. Batch 123 is stored as typed, while trace number
    // 45 is padded to 000045.
    struct Case {
        const char* name;
        std::function<void()> screen;
        std::vector<int> keys;
        // Keys and values expected in the file after the screen ends. A refused entry is listed
        // with its old value, such as port 8583 after 70000 was typed, which is above the highest
        // port, 65535.
        std::map<std::string, std::string> stored;
    } cases[] = {
        {"batch number", BatchNoScreen, Keys("123"), {{"批次号", "123"}}},
        {"trace number", TraceNoScreen, Keys("45"), {{"凭证号", "000045"}}},
        {"resends", ResendScreen, Keys("5"), {{"重发次", "5"}}},
        {"record limit asks again", MaxTransScreen, Join({Keys("600"), Keys("450")}), {{"交易数", "450"}}},
        {"record limit cancelled", MaxTransScreen, {KEY_CANCEL}, {{"交易数", "450"}}},
        {"receipts off, time-out 15", CopiesAndTimeoutScreen, Join({Keys("0"), Keys("15")}),
         {{"凭单", "0"}, {"操作时", "15"}}},
        {"4 copies and 91 s refused", CopiesAndTimeoutScreen, Join({Keys("4"), Keys("91")}),
         {{"凭单", "0"}, {"操作时", "15"}}},
        {"offline count", OfflineCountScreen, Keys("7"), {{"累计数", "7"}}},
        {"address, port, TPDU, 19 s refused", CommSettingsScreen,
         Join({Keys("19216800101"), Keys("0"), Keys("8583"), Keys("6000030000"), Keys("19")}),
         {{"远端IP", "192.168.1.10"}, {"远端Port", "8583"}, {"TPDU", "6000030000"}, {"延时", "30"}}},
        {"group 300 and port 70000 refused, 90 s taken", CommSettingsScreen,
         Join({Keys("300000000001"), Keys("70000"), {KEY_ENTER}, Keys("90")}),
         {{"远端IP", "192.168.1.10"}, {"远端Port", "8583"}, {"TPDU", "6000030000"}, {"延时", "90"}}},
        {"20 s taken, address cancelled", CommSettingsScreen, Join({{KEY_CANCEL, KEY_ENTER, KEY_ENTER}, Keys("20")}),
         {{"远端IP", "192.168.1.10"}, {"延时", "20"}}},
    };
    for (const auto& c : cases) {
        Run(c.screen, c.keys);
        for (const auto& [key, value] : c.stored) EXPECT_EQ(Config(key.c_str()), value) << c.name << " " << key;
    }
    // What the file holds is what the next run loads.
    ASSERT_EQ(LoadParams(), 0);
    EXPECT_STREQ(stTermParams.szHostIp, "192.168.1.10");
    EXPECT_STREQ(stTermParams.szHostPort, "8583");
    // 20 comes from the last row, which replaced the 90 of the row before.
    EXPECT_EQ(stTermParams.ucCommWaitTime, 20);
    EXPECT_EQ(stTermParams.lNowBatchNo, 123);
    EXPECT_EQ(stTermParams.lNowTraceNo, 45);
    EXPECT_EQ(stTermParams.iMaxTransNum, 450);
    // The number of copies is kept as the character 0, not as the number.
    EXPECT_EQ(stTermParams.cVoucherCopies, '0');
    EXPECT_EQ(stTermParams.ucTimeOut, 15);
}

TEST_F(PaySettings, MerchantIdentityWithTheTextEditorForcesASignOn) {
    Start(MerchantInfoScreen);
    EXPECT_NE(ScreenWhenWaiting().find(L"中文名称"), std::wstring::npos);
    // The name: Enter opens the editor; pinyin 9-4-6-6, zhong, 中.
    Type({KEY_ENTER, KEY_BACKSPACE, '9', '4', '6', '6', KEY_DOWN, KEY_ENTER, KEY_ENTER, KEY_ENTER});
    // 14 digits are refused until 15 are given.
    Type(Keys("89842015411000"));
    // The message waits for a key. The Enter below closes it, and the number is then typed again
    // in full.
    EXPECT_NE(ScreenWhenWaiting().find(L"商户号位数错"), std::wstring::npos);
    Type({KEY_ENTER});
    Type(Keys("898420154110001"));
    Type(Keys("87654321"));
    ASSERT_TRUE(Finish());
    // The backspace took off the last character of the name, and the one picked in the editor took
    // its place.
    EXPECT_EQ(Config("商户名"), "测试商中");
    EXPECT_EQ(Config("商户号"), "898420154110001");
    EXPECT_EQ(Config("终端号"), "87654321");
    EXPECT_EQ(stTransCtrl.bSignedOn, 0);
    // Reading the control file back proves that the sign-off was saved and not only set in memory.
    ASSERT_EQ(LoadCtrl(), 0);
    EXPECT_EQ(stTransCtrl.bSignedOn, 0);
}

TEST_F(PaySettings, AddressEntryNeedsAllTwelveDigits) {
    char out[16] = {};
    // Starts at 1, so that the 0 checked below must come from the screen.
    int result = 1;
    Start([&] { result = EnterIpAddress(0, 6, out); });
    Type(Keys("19216800101"));  // Enter after 11 digits does nothing
    std::wstring screen = ScreenWhenWaiting();
    EXPECT_NE(screen.find(L"192.168.001.01"), std::wstring::npos) << screen.size();
    EXPECT_EQ(screen.find(L"192.168.001.010"), std::wstring::npos);
    // Two backspaces leave 192168001. Then 2, 0 and the 0 typed next fill the last group with 200.
    Type({KEY_BACKSPACE, KEY_BACKSPACE, '2', '0'});
    Type(Keys("0"));
    ASSERT_TRUE(Finish());
    EXPECT_EQ(result, 0);
    // The entry keeps its leading zeros; NormalizeIp is what removes them.
    EXPECT_STREQ(out, "192.168.001.200");

    // Leading zeros go from each group, but a group of zeros keeps one: 000 becomes 0.
    struct Case {
        const char* typed;
        const char* normalized;
    } cases[] = {{"001.010.000.100", "1.10.0.100"}, {"192.168.001.200", "192.168.1.200"},
                 {"000.000.000.000", "0.0.0.0"}};
    for (const auto& c : cases) {
        char normalized[16];
        NormalizeIp(normalized, c.typed);
        EXPECT_STREQ(normalized, c.normalized) << c.typed;
    }
}

TEST_F(PaySettings, DetailPrintSwitchHoldsForTheRun) {
    stTermParams.cPrintDetail = '0';
    Run(PrintDetailSwitch, {'1'});
    EXPECT_EQ(stTermParams.cPrintDetail, '1');
    // The same choice again leaves the switch on: the key sets the value and does not toggle it.
    Run(PrintDetailSwitch, {'1'});
    EXPECT_EQ(stTermParams.cPrintDetail, '1');
    Run(PrintDetailSwitch, {'0'});
    EXPECT_EQ(stTermParams.cPrintDetail, '0');
}

TEST_F(PaySettings, SignOffWithRecordsAsksForASettlementFirst) {
    // One record in the batch is enough to hold back the sign-off.
    stTransCtrl.iTransNum = 1;
    Start(GeneralMenu);
    Type({'2'});
    EXPECT_NE(ScreenWhenWaiting().find(L"先结算,再签退"), std::wstring::npos);
    // Enter closes the message and Esc then leaves the menu, which is still open.
    Type({KEY_ENTER, KEY_CANCEL});
    ASSERT_TRUE(Finish());
}

}  // namespace
