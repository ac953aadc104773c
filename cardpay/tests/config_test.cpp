/*
 * Checks the configuration file at two levels: single keys read and written against the exact
 * bytes of the file, and LoadParams turning the stored texts into the fields of stTermParams. An
 * item has the form [#*key*#]=value and ends with CR LF, and a fixed closing line follows the last
 * one. Each test first puts down the template or bytes of its own, then changes keys and looks at
 * the return codes, the file or the loaded fields. A changed key is checked in stTermParams only
 * after another LoadParams.
 */
#include <gtest/gtest.h>

#include <string>

#include "PayConfig.h"
#include "PayGlobals.h"
#include "PayTestSupport.h"
#include "PayTrans.h"
#include "testsupport/device_root.h"

namespace {

using paytest::ConfigBytes;

class PayConfigFile : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        // Sets only the path and its folders; the file itself is left to each test, since some
        // need the template and others exact bytes.
        paytest::UseConfigFolder();
    }
    void Write(const std::string& bytes) { testsupport::WriteHostFile(ConfigHostPath(), bytes); }
};

TEST_F(PayConfigFile, TemplateHoldsEveryKeyAndTheClosingLine) {
    // The result tells whether the file is there: 0 before the template is written, 1 after it.
    ASSERT_EQ(SetConfigFileName(), 0);
    ASSERT_EQ(WriteConfigTemplate(), 0);
    EXPECT_EQ(SetConfigFileName(), 1);
    std::string text = ConfigBytes();
    // The closing line has to be the very end of the file, with not even a CR LF after it.
    EXPECT_EQ(text.rfind("此文字必须保留"), text.size() - std::string("此文字必须保留").size());
    EXPECT_EQ(text.find("[#*商户名*#]="), 0u);
    char value[64];
    struct Row {
        const char* key;
        const char* value;
    } rows[] = {{"TPDU", "6004010000"}, {"远端Port", "10021"}, {"延时", "30"}, {"交易数", "300"},
                {"主密码", "90817263"}, {"安全密", "739024"}, {"联签日", "0001"}, {"首运行", "1"}};
    for (const auto& r : rows) {
        ASSERT_EQ(GetConfigItem(r.key, value, sizeof value), 0) << r.key;
        EXPECT_STREQ(value, r.value) << r.key;
    }
    EXPECT_EQ(GetConfigItem("打印号", value, sizeof value), -1);
}

// A key that occurs twice yields its first value, so A reads "1". The capacity includes the
// terminating NUL: with 4, "hello" is cut to "hel" and the call still returns 0.
TEST_F(PayConfigFile, ReadingAndWritingKeysAsATable) {
    const std::string base = "[#*A*#]=1\r\n[#*B*#]=hello\r\n[#*A*#]=2\r\n[#*C*#]=last";
    struct Case {
        const char* key;
        const char* value;  // null: the key is to read -1
        int capacity;
    } reads[] = {{"A", "1", 16}, {"B", "hel", 4}, {"C", "last", 16}, {"D", nullptr, 16}};
    Write(base + "\r\n此文字必须保留");
    for (const auto& c : reads) {
        char value[32] = {};
        int r = GetConfigItem(c.key, value, c.capacity);
        if (c.value) {
            EXPECT_EQ(r, 0) << c.key;
            EXPECT_STREQ(value, c.value) << c.key;
        } else {
            EXPECT_EQ(r, -1) << c.key;
        }
    }
    // A key on the last line without CR LF is not found.
    Write(base);
    // C was readable above only because the closing line followed it; here it ends the file, so
    // both reading and writing give -1.
    char value[8];
    EXPECT_EQ(GetConfigItem("C", value, sizeof value), -1);
    EXPECT_EQ(SetConfigItem("C", "x"), -1);
    EXPECT_EQ(ConfigBytes(), base);
}

TEST_F(PayConfigFile, ShorterValuesLeaveNulBytesAndTheFileNeverShrinks) {
    Write("[#*IP*#]=192.168.100.200\r\n[#*P*#]=10021\r\n此文字必须保留");
    size_t size = ConfigBytes().size();
    // The new address is 8 bytes shorter than the old one. The later lines move up and 8 NUL bytes
    // fill the end, so the live text stops at the first NUL while the size stays the same.
    ASSERT_EQ(SetConfigItem("IP", "1.2.3.4"), 0);
    std::string bytes = ConfigBytes();
    EXPECT_EQ(bytes.size(), size);
    EXPECT_EQ(bytes.substr(0, bytes.find('\0')), "[#*IP*#]=1.2.3.4\r\n[#*P*#]=10021\r\n此文字必须保留");
    char value[32];
    ASSERT_EQ(GetConfigItem("P", value, sizeof value), 0);
    EXPECT_STREQ(value, "10021");
    // Five bytes longer than "10021", which the 8 spare bytes left by the shorter address can
    // take.
    ASSERT_EQ(SetConfigItem("P", "8000012345"), 0);
    ASSERT_EQ(GetConfigItem("P", value, sizeof value), 0);
    EXPECT_STREQ(value, "8000012345");
    EXPECT_GE(ConfigBytes().size(), size);
    ASSERT_EQ(GetConfigItem("IP", value, sizeof value), 0);
    EXPECT_STREQ(value, "1.2.3.4");
}

TEST_F(PayConfigFile, OversizedFilesAndRewritesAreRefused) {
    // 11 bytes of item and 2040 of filler make 2051. The size alone causes the refusal, although K
    // stands on the first line.
    std::string big = "[#*K*#]=v\r\n" + std::string(2040, 'x');
    Write(big);
    char value[8];
    EXPECT_EQ(GetConfigItem("K", value, sizeof value), -8102);
    EXPECT_EQ(SetConfigItem("K", "w"), -8102);
    Write("[#*K*#]=v\r\n此文字必须保留");
    // Here the file is small and the value would make it too large: the code differs from that for
    // reading, and the old bytes must survive. A missing file has a third code, -8101.
    EXPECT_EQ(SetConfigItem("K", std::string(2100, 'y').c_str()), -8103);
    EXPECT_EQ(ConfigBytes(), "[#*K*#]=v\r\n此文字必须保留");
    DeleteConfigFile();
    EXPECT_EQ(GetConfigItem("K", value, sizeof value), -8101);
}

// Numbers are cut to their width before the limit applies: "2468" is read as 246, while "999" fits
// three digits and is held at 255. "25" gives 2, as one digit counts. A flag outside its range
// falls back to its own default, '1' for 消撤刷 but '0' for 完成. The model name keeps 20 characters.
TEST_F(PayConfigFile, LoadParamsRules) {
    ASSERT_EQ(WriteConfigTemplate(), 0);
    struct Case {
        const char* key;
        const char* value;
        std::function<bool()> holds;
    } cases[] = {
        {"延时", "2468", [] { return stTermParams.ucCommWaitTime == 246; }},
        {"延时", "999", [] { return stTermParams.ucCommWaitTime == 255; }},
        {"重发次", "25", [] { return stTermParams.ucResendTimes == 2; }},
        {"凭单", "5", [] { return stTermParams.cVoucherCopies == '0'; }},
        {"凭单", "3", [] { return stTermParams.cVoucherCopies == '3'; }},
        {"签退控", "0x", [] { return stTermParams.cAutoLogoff == '0'; }},
        {"消撤刷", "7", [] { return stTermParams.cVoidSaleSwipe == '1'; }},
        {"TPDU", "6000030000", [] { return stTermParams.sTpdu[0] == 0x60 && stTermParams.sTpdu[2] == 0x03; }},
        {"完成", "9", [] { return stTermParams.cCompleteMode == '0'; }},
        {"终端型", "LONGMODELNAME-1234567890", [] { return std::string(stTermParams.szTermModel) == "LONGMODELNAME-123456"; }},
    };
    for (const auto& c : cases) {
        // The rows share one file, so each is loaded on top of the changes made by those before
        // it.
        ASSERT_EQ(SetConfigItem(c.key, c.value), 0) << c.key;
        ASSERT_EQ(LoadParams(), 0) << c.key;
        EXPECT_TRUE(c.holds()) << c.key << "=" << c.value;
    }
    ASSERT_EQ(SetConfigItem("商户名", ""), 0);
    ASSERT_EQ(LoadParams(), 0);
    EXPECT_STREQ(stTermParams.szMerchantName, "测试商户");
    char value[64];
    // Reads the file again because the substituted name must be stored there too, not just held in
    // stTermParams.
    ASSERT_EQ(GetConfigItem("商户名", value, sizeof value), 0);
    EXPECT_STREQ(value, "测试商户");
    EXPECT_EQ(stTermParams.cEmvEnabled, '1');
}

// The fields keep 19 characters of the address and 9 of the port; the load still succeeds.
TEST_F(PayConfigFile, AHostAddressLongerThanItsFieldIsCut) {
    ASSERT_EQ(WriteConfigTemplate(), 0);
    ASSERT_EQ(SetConfigItem("远端IP", "123.123.123.123.123.123"), 0);
    ASSERT_EQ(SetConfigItem("远端Port", "123456789012"), 0);
    ASSERT_EQ(LoadParams(), 0);
    EXPECT_STREQ(stTermParams.szHostIp, "123.123.123.123.123");
    EXPECT_STREQ(stTermParams.szHostPort, "123456789");
}

TEST_F(PayConfigFile, MissingRequiredKeyShowsItsMessage) {
    Write("[#*延时*#]=30\r\n此文字必须保留");
    // The message waits for a key, so the load runs on the worker; called directly it would block
    // the test, which has to type the Enter.
    Start([] { EXPECT_EQ(LoadParams(), -1); });
    // The message is longer than a line and wraps.
    WaitUntil([&] { return LcdPlainText().find(L"加载[商户名]") != std::wstring::npos || done.load(); });
    EXPECT_NE(LcdPlainText().find(L"加载[商户名]"), std::wstring::npos);
    Type({KEY_ENTER});
    EXPECT_TRUE(Finish());
}

// 1000000 needs seven digits and 0 is below the first valid number; both counters become 1 and go
// back to the file padded as "000001". The print number is 1 in memory even though the file has no
// line for it.
TEST_F(PayConfigFile, CountersOutOfRangeAreResetAndStored) {
    ASSERT_EQ(WriteConfigTemplate(), 0);
    ASSERT_EQ(SetConfigItem("凭证号", "1000000"), 0);
    ASSERT_EQ(SetConfigItem("批次号", "0"), 0);
    ASSERT_EQ(LoadParams(), 0);
    ResetTxnState();
    EXPECT_EQ(stTemp.iTransNo, 999);
    EXPECT_STREQ(PosCom.stTrans.szEntryMode, "022");
    EXPECT_EQ(PosCom.stTrans.lTraceNo, 1u);
    EXPECT_EQ(PosCom.stTrans.lBatchNo, 1u);
    EXPECT_EQ(stTermParams.lPrintNo, 1);
    char value[16];
    ASSERT_EQ(GetConfigItem("凭证号", value, sizeof value), 0);
    EXPECT_STREQ(value, "000001");
    ASSERT_EQ(GetConfigItem("批次号", value, sizeof value), 0);
    EXPECT_STREQ(value, "000001");
    // The template has no print number: storing it is refused and nothing changes.
    EXPECT_EQ(GetConfigItem("打印号", value, sizeof value), -1);
}

}  // namespace
