/*
 * Runs SerialKeyDownload against a key loader in a separate process, joined to COM6 through a pty,
 * and checks the replies, the stored master key and the sign-on flag. A test calls Loader first,
 * so that the port has a partner, then Start and Finish for the download, and Replies last,
 * because it waits for the loader to exit before it reads the record.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "PayConfig.h"
#include "PayKeyLoad.h"
#include "PayKeys.h"
#include "PayTestSupport.h"
#include "oslayer/devicesim.h"
#include "oslayer/payment.h"

namespace {

class PayKeyLoader : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        paytest::UseTestMerchant();
        // A fatal failure inside a helper only leaves that helper, so it has to be tested for
        // here.
        if (HasFatalFailure()) return;
        ASSERT_EQ(LoadParams(), 0);
        // Starts signed on, so that a test can tell whether the download cleared the flag.
        stTransCtrl.bSignedOn = 1;
    }
    void TearDown() override {
        if (pipe_) pclose(pipe_);
        Terminal::TearDown();
    }
    // Starts the loader with its frames and attaches COM6 to its pty.
    void Loader(const std::vector<std::string>& frames) {
        record_ = testsupport::DeviceRoot() + "/loader.txt";
        std::string command = std::string(CARDPAY_PYTHON3) + " " + CARDPAY_KEYLOADER + " --record " + record_;
        // The frames reach a shell unquoted and separated by spaces, so a frame must not contain a
        // space or a shell character.
        for (const auto& f : frames) command += " " + f;
        pipe_ = popen(command.c_str(), "r");
        ASSERT_NE(pipe_, nullptr);
        char line[256] = {};
        // Blocks until the loader has announced its pty; the port can't be attached before that.
        ASSERT_NE(fgets(line, sizeof line, pipe_), nullptr);
        std::string pty = line;
        ASSERT_EQ(pty.rfind("pty=", 0), 0u);
        // With "pty=/dev/pts/3" the newline is at 14, so 14 - 4 = 10 characters are taken from
        // position 4.
        pty = pty.substr(4, pty.find('\n') - 4);
        oslayer::devicesim::AddSerialPort(L"COM6:");
        oslayer::devicesim::AttachSerialHost(L"COM6:", pty);
    }
    std::vector<std::string> Replies() {
        if (pipe_) {
            pclose(pipe_);  // waits for the loader to finish
            // Cleared so that TearDown doesn't close the pipe twice and a further Loader call can
            // follow in the same test.
            pipe_ = nullptr;
        }
        std::ifstream in(record_);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }
    FILE* pipe_ = nullptr;
    std::string record_;
};

const char kKey[] = "00112233445566778899AABBCCDDEEFF";

TEST_F(PayKeyLoader, LinkKeyUnlinkWritesTheMasterKey) {
    Loader({"noise:link", std::string("key:12345678:123456789012345:") + kKey, "unlink"});
    Start([] { SerialKeyDownload(); });
    ASSERT_TRUE(Finish(60000));
    auto replies = Replies();
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0], "800100");
    EXPECT_EQ(replies[1], "800200");
    EXPECT_EQ(replies[2], "800900");
    EXPECT_EQ(stTransCtrl.bSignedOn, 0);
    uint8_t stored[16];
    ASSERT_EQ(ReadMasterKey(stored), 0);
    EXPECT_EQ(stored[0], 0x00);
    EXPECT_EQ(stored[15], 0xFF);
    uint8_t zeros[8] = {}, out[8];
    // Only the return code counts here: 0 shows that the key slot can be used for a calculation.
    EXPECT_EQ(Kavro_ZMKeyDes(stTermParams.ucKeyIndex, 8, zeros, out, 1), 0);
}

TEST_F(PayKeyLoader, WrongTerminalOrMerchantNumberIsRefused) {
    struct Case {
        const char* frame;
        const wchar_t* text;
    } cases[] = {{"key:87654321:123456789012345:", L"失败,终端号不符"},
                 {"key:12345678:999999999999999:", L"失败,商户号不符"}};
    for (const auto& c : cases) {
        Loader({"link", std::string(c.frame) + kKey});
        Start([] { SerialKeyDownload(); });
        WaitUntil([&] { return LcdPlainText().find(c.text) != std::wstring::npos; }, 30000);
        EXPECT_NE(LcdPlainText().find(c.text), std::wstring::npos);
        // Enter is sent again every 50 ms until the worker ends, so the test doesn't depend on
        // when the message begins to read keys.
        WaitUntil([&] {
            dialog.PutKey(KEY_ENTER);
            usleep(50000);
            return done.load();
        }, 30000);
        ASSERT_TRUE(Finish(30000));
        auto replies = Replies();
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[1], "800222");
        uint8_t stored[16];
        // A refused key leaves nothing stored and the terminal still signed on.
        EXPECT_EQ(ReadMasterKey(stored), -1);
        EXPECT_EQ(stTransCtrl.bSignedOn, 1);
    }
}

TEST_F(PayKeyLoader, BadChecksumAndUnknownCommand) {
    Loader({"badlrc"});
    Start([] { SerialKeyDownload(); });
    WaitUntil([] { return LcdPlainText().find(L"校验和错误") != std::wstring::npos; }, 30000);
    EXPECT_NE(LcdPlainText().find(L"校验和错误"), std::wstring::npos);
    ASSERT_TRUE(Finish(30000));
    EXPECT_EQ(Replies(), std::vector<std::string>{"-"});
    Loader({"cmd:0005"});
    Start([] { SerialKeyDownload(); });
    ASSERT_TRUE(Finish(30000));
    EXPECT_EQ(Replies(), std::vector<std::string>{"800533"});
}

}  // namespace
