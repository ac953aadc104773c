/*
 * Puts provisioning files into the terminal's folders, runs the start-up import and checks the
 * saved configuration, the parameters in memory and whether each file was used up. TermID.dat
 * comes before system.txt, and EnvFile counts only while the first-run item is 1. Each test starts
 * from a new configuration template and cleared parameters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PayConfig.h"
#include "PayProvision.h"
#include "PayTestSupport.h"
#include "oslayer/payment.h"

namespace {

class PayProvisioning : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        paytest::UseConfigFolder();
        ASSERT_EQ(WriteConfigTemplate(), 0);
        memset(&stTermParams, 0, sizeof stTermParams);
    }
    std::string Work(const char* name) { return oslayer::payment::WorkingFolder() + name; }
    std::string Config(const char* key) {
        char value[256] = {};
        // The marker keeps a missing item apart from one that is there but empty.
        return GetConfigItem(key, value, sizeof value) == 0 ? value : "<missing>";
    }
    static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
    std::string SystemTxt() {
        // CreateDirectory makes one level at a time, so the parent comes first. A folder that
        // already exists only makes the call fail, which is ignored.
        CreateDirectory(L"\\ResidentFlash", nullptr);
        CreateDirectory(L"\\ResidentFlash\\CardPay", nullptr);
        return testsupport::HostFile(L"\\ResidentFlash\\CardPay\\system.txt");
    }
};

TEST_F(PayProvisioning, TermIdFileWinsOverSystemTxtAndIsConsumed) {
    // Fifteen characters of merchant number, a bar and eight of terminal number are taken; the
    // second line has no effect.
    testsupport::WriteHostFile(Work("TermID.dat"), "123456789012345|87654321\r\nrest");
    testsupport::WriteHostFile(SystemTxt(), "商户名=店\r\n商户号=999999999999999\r\n终端号=99999999\r\n远端IP=1.1.1.1\r\n端口=1\r\n");
    LoadStartupParams();
    EXPECT_EQ(Config("商户号"), "123456789012345");
    EXPECT_EQ(Config("终端号"), "87654321");
    EXPECT_EQ(Config("首运行"), "0");
    EXPECT_FALSE(Exists(Work("TermID.dat")));
    // One start uses one source: system.txt is left untouched until a start finds no TermID.dat.
    EXPECT_TRUE(Exists(SystemTxt()));
    // The next start takes system.txt, now that TermID.dat is gone.
    LoadStartupParams();
    EXPECT_EQ(Config("商户号"), "999999999999999");
    EXPECT_EQ(Config("远端IP"), "1.1.1.1");
    EXPECT_EQ(Config("远端Port"), "1");
    EXPECT_FALSE(Exists(SystemTxt()));
}

TEST_F(PayProvisioning, ShortTermIdFileIsDeletedWithoutEffect) {
    testsupport::WriteHostFile(Work("TermID.dat"), "12345678901234");
    EXPECT_EQ(ReadTermIdFile(stTermParams.szMerchantNo, stTermParams.szTerminalNo), -1);
    EXPECT_FALSE(Exists(Work("TermID.dat")));
    // -1 means a file that was too short, -2 that there is none; the first call has already
    // deleted it.
    EXPECT_EQ(ReadTermIdFile(stTermParams.szMerchantNo, stTermParams.szTerminalNo), -2);
}

TEST_F(PayProvisioning, SystemTxtReplacesWholeValuesAndStaysWhenAKeyIsMissing) {
    ASSERT_EQ(SetConfigItem("远端IP", "192.168.100.123"), 0);
    testsupport::WriteHostFile(SystemTxt(), "商户名=新店\r\n商户号=111111111111111\r\n终端号=11111111\r\n远端IP=1.2.3.4\r\n");
    // The port is missing, hence -1, yet the address found before it has been saved. The file
    // stays for another try.
    EXPECT_EQ(ImportSystemTxt(), -1);
    EXPECT_EQ(Config("远端IP"), "1.2.3.4");
    EXPECT_TRUE(Exists(SystemTxt()));
    // An over-long address is cut to its field, never past it.
    testsupport::WriteHostFile(SystemTxt(), "商户名=新店\r\n商户号=1\r\n终端号=1\r\n远端IP=" + std::string(60, '9') +
                                                "\r\n端口=" + std::string(30, '8') + "\r\n");
    EXPECT_EQ(ImportSystemTxt(), 0);
    // Sixty digits are cut to 19 and the port's thirty to 9; the configuration receives the cut
    // port as well.
    EXPECT_EQ(std::string(stTermParams.szHostIp), std::string(19, '9'));
    EXPECT_EQ(std::string(stTermParams.szHostPort), std::string(9, '8'));
    EXPECT_EQ(Config("远端Port"), std::string(9, '8'));
}

TEST_F(PayProvisioning, EnvFileImportOnFirstRunOnly) {
    testsupport::WriteHostFile(Work("EnvFile"), "延时=45\r\n商户名=" + std::string(50, 'M') +
                                                    "\r\n商户号=222222222222222\r\n终端号=22222222\r\n凭证号=000123\r\n提示=1\r\n");
    // With the first-run item at 0 the file is neither read nor deleted, and the delay keeps the
    // template's 30.
    ASSERT_EQ(SetConfigItem("首运行", "0"), 0);
    LoadStartupParams();
    EXPECT_TRUE(Exists(Work("EnvFile")));
    EXPECT_EQ(Config("延时"), "30");
    ASSERT_EQ(SetConfigItem("首运行", "1"), 0);
    LoadStartupParams();
    EXPECT_FALSE(Exists(Work("EnvFile")));
    EXPECT_EQ(Config("延时"), "45");
    EXPECT_EQ(Config("商户号"), "222222222222222");
    EXPECT_EQ(Config("凭证号"), "000123");
    EXPECT_EQ(std::string(stTermParams.szMerchantName), std::string(40, 'M'));
    EXPECT_EQ(stTermParams.cPrintDetail, '1');
    EXPECT_EQ(stTermParams.cTermCapSel, '0');
    // The import resets the first-run item, so a later EnvFile would be ignored.
    EXPECT_EQ(Config("首运行"), "0");
}

TEST_F(PayProvisioning, EnvFileValueOfWrongLengthStopsTheStart) {
    // Fourteen digits where the merchant number needs fifteen.
    testsupport::WriteHostFile(Work("EnvFile"), "商户号=12345678901234\r\n");
    Start([] { ImportEnvFile(); });
    WaitUntil([] { return LcdPlainText().find(L"[商户号]") != std::wstring::npos; });
    std::wstring screen = LcdPlainText();
    EXPECT_NE(screen.find(L"参数长度出错"), std::wstring::npos);
    EXPECT_NE(screen.find(L"参数:  [商户号]"), std::wstring::npos);
    // The import has not returned: it waits behind the error message.
    EXPECT_FALSE(done);
    dialog.RequestStop();  // the program is closed: the worker ends
    EXPECT_TRUE(Finish());
    // Still the template's value, so the wrong one was never saved.
    EXPECT_EQ(Config("商户号"), "000000000000000");
}

}  // namespace
