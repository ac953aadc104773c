// The test driver's buttons start CardPay beside the driver with their
// command lines; a stand-in CardPay.exe records what it was given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <windows.h>

#include <string>

#include "CardPayTestDlg.h"
#include "oslayer/files.h"
#include "testsupport/device_root.h"

namespace {

std::string U8(const wchar_t* text) {
    std::string out;
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();
    return out;
}

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder the build's image does not have, so nothing stands in for
        // a missing CardPay.exe.
        CreateDirectory(L"\\Tools", nullptr);
        oslayer::files::SetModulePath(L"\\Tools\\CardPayTest.exe");
        ASSERT_NE(dialog.CreateModeless(), nullptr);
    }
    void TearDown() override {
        if (dialog.m_hWnd && IsWindow(dialog.m_hWnd)) DestroyWindow(dialog.m_hWnd);
    }
    void InstallStandIn() {
        std::string path = testsupport::HostFile(L"\\Tools\\CardPay.exe");
        testsupport::WriteHostFile(path,
                                   "#!/bin/sh\nprintf '%s\\n' \"$TERMINAL_CMDLINE\" >> \"$(dirname \"$0\")/calls.txt\"\n");
        chmod(path.c_str(), 0755);
    }
    std::string Calls() { return testsupport::ReadHostFile(testsupport::HostFile(L"\\Tools\\calls.txt")); }
    CCardPayTestDlg dialog;
};

TEST_F(Driver, EachButtonStartsCardPayWithItsCommandLineAndWaits) {
    EXPECT_EQ(dialog.m_cardPayPath, L"\\Tools\\CardPay.exe");
    InstallStandIn();
    struct Case {
        int id;
        std::string line;
    } cases[] = {
        {1000, "1@001@1234567890123456789012345678901234567890123456789012345678901234567890@"},
        {1001, "3@@@"}, {1002, "4@@@"}, {1003, "5@@@"}, {1004, "2@@@"}, {1005, "6@@@"},
        {1006, "7@@@"}, {1007, "8@@@"}, {1008, "10@00001@@"}, {1009, "9@@@"},
    };
    std::string expected;
    for (const auto& c : cases) {
        // The click reaches the dialog as the button's command; the stand-in
        // has written its line once the call returns.
        SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(c.id, BN_CLICKED), 0);
        EXPECT_TRUE(dialog.m_lastStart) << c.id;
        expected += c.line + "\n";
        EXPECT_EQ(Calls(), expected) << c.id;
    }
    // The captions of the dialog's buttons.
    const char* captions[] = {"消费", "撤销", "查余额", "普通设置", "高级设置", "交易查询", "结算", "银联签到", "电子现金非接",
                              "打印最后一笔"};
    for (int i = 0; i < 10; ++i) {
        wchar_t text[64] = {};
        GetDlgItemText(dialog.m_hWnd, 1000 + i, text, 64);
        EXPECT_EQ(U8(text), captions[i]);
    }
}

TEST_F(Driver, MissingCardPayLeavesTheDialogUsable) {
    SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
    EXPECT_FALSE(dialog.m_lastStart);
    EXPECT_TRUE(IsWindow(dialog.m_hWnd));
    InstallStandIn();
    SendMessage(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(1009, BN_CLICKED), 0);
    EXPECT_TRUE(dialog.m_lastStart);
    EXPECT_EQ(Calls(), "9@@@\n");
}

TEST(DriverPath, CardPayPathHasNoLengthLimit) {
    std::wstring deep = L"\\" + std::wstring(300, L'd') + L"\\CardPayTest.exe";
    EXPECT_EQ(CardPayPathBeside(deep), L"\\" + std::wstring(300, L'd') + L"\\CardPay.exe");
}

}  // namespace
