/*
 * Runs the terminal's DES, triple DES, key storage, sign-on key load, MAC, PIN block and track
 * encryption, and compares the results with fixed vectors or with the openssl command line tool.
 * Two fixtures build on the Terminal test base: one for the stored keys, the other with a master
 * key in slot 7 and a matching block of encrypted working keys. Tests that need a working key call
 * LogonDivKey with that block first. Routines that wait for keys run through Start while the test
 * types, and their results are read after Finish.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PayConvert.h"
#include "PayGlobals.h"
#include "PayKeys.h"
#include "PaySecure.h"
#include "PayTestSupport.h"
#include "oslayer/payment.h"
#include "PayTrans.h"
#include "oslayer/registry.h"
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

// Takes an even number of digits: the buffer has size/2 bytes, while the whole digit count goes to
// AsciiToBcd. "133457799BBCDFF1" has 16 digits and gives 8 bytes.
Bytes Hex(const std::string& hex) {
    Bytes out(hex.size() / 2);
    AsciiToBcd(out.data(), hex.c_str(), static_cast<int>(hex.size()));
    return out;
}

std::string ToHex(const uint8_t* p, size_t n) {
    std::string s(2 * n + 1, '\0');
    BcdToAsciiZ(s.data(), p, static_cast<int>(2 * n));
    s.resize(2 * n);
    return s;
}

// What the openssl tool computes (ECB, no padding), as hex.
std::string OpenSsl(const char* cipher, const std::string& keyHex, const std::string& dataHex) {
    // The texts become part of a shell line, so they must hold hex digits alone. With -nopad the
    // data has to be a multiple of 8 bytes. Single DES lives in the legacy provider, and naming
    // that one stops the default provider from loading by itself, so both are named.
    std::string command = "printf '" + dataHex + "' | xxd -r -p | openssl enc " + cipher + " -K " + keyHex +
                          " -nopad -provider legacy -provider default | xxd -p -c 256";
    std::string out;
    // When popen gives null, the loop and pclose are skipped and the result is an empty text, so
    // the comparing test fails instead of crashing.
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    for (char& c : out) c = static_cast<char>(toupper(c));
    return out;
}

TEST(PayDes, FipsVectorBothWaysWithTheCachedSchedule) {
    Bytes key = Hex("133457799BBCDFF1"), plain = Hex("0123456789ABCDEF");
    uint8_t out[8], back[8];
    // The second round repeats key and direction. Decrypting afterwards and encrypting once more
    // would show a kept key schedule that is still set for the other direction.
    for (int round = 0; round < 2; ++round) {
        DesCipher(plain.data(), out, key.data(), 1);
        EXPECT_EQ(ToHex(out, 8), "85E813540F0AB405");
    }
    DesCipher(out, back, key.data(), 0);
    EXPECT_EQ(ToHex(back, 8), "0123456789ABCDEF");
    DesCipher(plain.data(), out, key.data(), 1);
    EXPECT_EQ(ToHex(out, 8), "85E813540F0AB405");
}

TEST(PayDes, TripleDesAgreesWithOpenSsl) {
    // The second key has two equal halves, so the case where triple DES collapses to single DES is
    // compared with the tool as well.
    const std::string keys[] = {"0123456789ABCDEFFEDCBA9876543210", "133457799BBCDFF1133457799BBCDFF1",
                                "A1B2C3D4E5F60718293A4B5C6D7E8F90"};
    const std::string data = "0123456789ABCDEF1122334455667788";
    for (const auto& k : keys) {
        Bytes key = Hex(k), in = Hex(data);
        uint8_t out[16], back[16];
        TripleDes(in.data(), out, key.data(), 1);
        EXPECT_EQ(ToHex(out, 16), OpenSsl("-des-ede-ecb", k, data)) << k;
        TripleDes(out, back, key.data(), 0);
        EXPECT_EQ(ToHex(back, 16), data);
    }
    // K1 = K2 is single DES.
    Bytes single = Hex("133457799BBCDFF1133457799BBCDFF1"), in = Hex("0123456789ABCDEF0123456789ABCDEF");
    uint8_t out[16];
    TripleDes(in.data(), out, single.data(), 1);
    EXPECT_EQ(ToHex(out, 8), "85E813540F0AB405");
    EXPECT_EQ(OpenSsl("-des-ecb", "133457799BBCDFF1", "0123456789ABCDEF"), "85E813540F0AB405");
}

class PayKeyStore : public paytest::Terminal {};

// Gives an empty text both for a missing registry key and for a missing value: the buffer starts
// zeroed and the result of the query is not looked at.
std::wstring StoredText(const wchar_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\zavoruv", 0, KEY_READ, &key) != ERROR_SUCCESS) return L"";
    wchar_t buffer[256] = {};
    DWORD type = 0, bytes = sizeof buffer;
    RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &bytes);
    RegCloseKey(key);
    return buffer;
}

TEST_F(PayKeyStore, MasterKeyIsSealedAndReadsBack) {
    uint8_t out[16];
    // The fill value shows that a read that fails leaves the caller's buffer untouched.
    memset(out, 0xEE, sizeof out);
    EXPECT_EQ(ReadMasterKey(out), -1);
    EXPECT_EQ(out[0], 0xEE);
    Bytes master = Hex("0123456789ABCDEFFEDCBA9876543210");
    StoreMasterKey(master.data());
    std::wstring stored = StoredText(L"B2MMKFTV");
    EXPECT_EQ(stored.size(), 32u);
    EXPECT_EQ(stored.find(L"0123456789ABCDEF"), std::wstring::npos);
    ASSERT_EQ(ReadMasterKey(out), 0);
    EXPECT_EQ(Bytes(out, out + 16), master);
}

TEST_F(PayKeyStore, WorkingKeysReadByTheirTextLength) {
    Bytes block(60);
    for (int i = 0; i < 60; ++i) block[i] = static_cast<uint8_t>(i);
    StoreWorkingKeys(block.data(), 60);
    EXPECT_EQ(StoredText(L"B2VTSFTV").size(), 120u);
    uint8_t out[60] = {};
    ASSERT_EQ(ReadWorkingKeys(out, 60), 0);
    EXPECT_EQ(Bytes(out, out + 60), block);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\zavoruv", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // 100 characters stand for 50 bytes, so a read for 60 must fill out[0] to out[49] with 0xAA
    // and leave out[50] at the zero from memset.
    std::wstring shorter(100, L'A');
    RegSetValueEx(key, L"B2VTSFTV", 0, REG_SZ, reinterpret_cast<const BYTE*>(shorter.c_str()),
                  static_cast<DWORD>((shorter.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    memset(out, 0, sizeof out);
    ASSERT_EQ(ReadWorkingKeys(out, 60), 0);
    EXPECT_EQ(out[49], 0xAA);
    EXPECT_EQ(out[50], 0x00);
}

// Working keys for a master key, encrypted and with check values, as a host makes them.
Bytes WorkingKeyBlock(const Bytes& master, const Bytes& pin, const Bytes& mac, const Bytes& tdk) {
    // Layout: PIN key at 0 with its check value at 16, MAC key at 20 with its check at 36, track
    // key at 40 with its check at 56. The MAC key fills 8 of its 16 bytes, so 28 to 35 stay zero.
    Bytes block(60, 0);
    auto seal = [&](const Bytes& clear, int at, int check) {
        TripleDes(clear.data(), block.data() + at, master.data(), 1);
        // A check value is the first 4 bytes of eight zeros encrypted under the clear key, with
        // triple or single DES according to the key's length.
        uint8_t zeros[8] = {}, kcv[8];
        if (clear.size() == 16) oslayer::payment::TripleDesBlock(zeros, kcv, clear.data(), 1);
        else oslayer::payment::DesBlock(zeros, kcv, clear.data(), 1);
        memcpy(block.data() + check, kcv, 4);
    };
    // TripleDes works on 16 bytes: an 8-byte key goes through a padded buffer.
    auto seal8 = [&](const Bytes& clear, int at, int check) {
        Bytes two(16);
        memcpy(two.data(), clear.data(), 8);
        uint8_t out[16];
        TripleDes(two.data(), out, master.data(), 1);
        // In ECB the first block does not depend on the second, so the zero half of the buffer has
        // no effect on the 8 bytes kept.
        memcpy(block.data() + at, out, 8);
        uint8_t zeros[8] = {}, kcv[8];
        oslayer::payment::DesBlock(zeros, kcv, clear.data(), 1);
        memcpy(block.data() + check, kcv, 4);
    };
    seal(pin, 0, 16);
    seal8(mac, 20, 36);
    seal(tdk, 40, 56);
    return block;
}

class PaySecureModule : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        stTermParams.ucKeyIndex = 7;
        master = Hex("0123456789ABCDEFFEDCBA9876543210");
        mac = Hex("1122334455667788");
        ASSERT_EQ(Kavro_WriteMKey(7, 16, master.data()), 0);
        block = WorkingKeyBlock(master, Hex("A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8"), mac,
                                Hex("C1C2C3C4C5C6C7C8D1D2D3D4D5D6D7D8"));
    }
    Bytes master, mac, block;
};

TEST_F(PaySecureModule, SignOnKeysLoadAndTheMacMatchesOpenSsl) {
    ASSERT_EQ(LogonDivKey(1, block.data()), 0);
    EXPECT_EQ(StoredText(L"B2VTSFTV").size(), 120u);
    // Each load is in the device log by its call and slot, with no key bytes.
    std::string ops = testsupport::ReadHostFile(oslayer::payment::WorkingFolder() + "ForKLNW.log");
    for (const char* line : {"Kavro_PciWritePinKey():0 DOUBLE_PIN_KEY_ID:3 ucKeyId:7",
                             "Kavro_PciWriteMacKey():0 DOUBLE_MAC_KEY_ID:5 ucKeyId:7",
                             "Kavro_PciWriteDesKey():0 DOUBLE_TDK_KEY_ID:4 ucKeyId:7"})
        EXPECT_NE(ops.find(line), std::string::npos) << line << "\n" << ops;
    EXPECT_EQ(ops.find(ToHex(block.data(), 8)), std::string::npos);
    struct Case {
        std::string data;
    } cases[] = {{"0200302004C030C09811"}, {"0123456789ABCDEF"}, {"0123456789ABCDEF01"}};
    for (const auto& c : cases) {
        Bytes data = Hex(c.data);
        // The passed length leaves out eight extra bytes at the end, so filling the data up to a
        // full block would stay within the vector.
        data.resize(data.size() + 8);
        char out[9];
        ASSERT_EQ(CalMAC(data.data(), static_cast<int>(data.size() - 8), out), 0);
        // The same steps with openssl: XOR of the blocks, two encryptions under the MAC key.
        Bytes padded = Hex(c.data);
        padded.resize((padded.size() + 7) / 8 * 8, 0);
        uint8_t r[8] = {};
        for (size_t at = 0; at < padded.size(); at += 8)
            for (int i = 0; i < 8; ++i) r[i] ^= padded[at + i];
        std::string h = ToHex(r, 8);
        // The 8-byte XOR result is first written as 16 hex characters. The ASCII codes of the
        // first eight are encrypted here, the result is XORed with the other eight and encrypted
        // again, and the MAC is the first 8 hex characters of that.
        std::string e1 = OpenSsl("-des-ecb", "1122334455667788", ToHex(reinterpret_cast<const uint8_t*>(h.data()), 8));
        Bytes e1b = Hex(e1);
        uint8_t x[8];
        for (int i = 0; i < 8; ++i) x[i] = static_cast<uint8_t>(e1b[i] ^ static_cast<uint8_t>(h[8 + i]));
        std::string e2 = OpenSsl("-des-ecb", "1122334455667788", ToHex(x, 8));
        EXPECT_EQ(std::string(out), e2.substr(0, 8)) << c.data;
    }
}

TEST_F(PaySecureModule, WrongCheckValueAfterTheMasterKeyRewriteIsRefused) {
    block[36] ^= 0xFF;
    // The call stays on its error screen until Enter, so it runs beside the test, which reads the
    // screen and then types the key.
    Start([&] { EXPECT_EQ(LogonDivKey(1, block.data()), 255); });
    WaitUntil([] { return LcdPlainText().find(L"Mac Key验证不符") != std::wstring::npos; });
    EXPECT_NE(LcdPlainText().find(L"Mac Key验证不符"), std::wstring::npos);
    Type({KEY_ENTER});
    EXPECT_TRUE(Finish());
}

TEST_F(PaySecureModule, ALostMasterKeyComesBackFromTheStore) {
    StoreMasterKey(master.data());
    // Empties the module, so the load below depends on the copy that StoreMasterKey wrote. The MAC
    // call then shows that the working key arrived as well.
    oslayer::payment::ClearSecureModule();
    EXPECT_EQ(LogonDivKey(1, block.data()), 0);
    uint8_t zeros[8] = {}, out[8];
    EXPECT_EQ(Kavro_PciGetMac(DOUBLE_MAC_KEY_ID, 8, zeros, out, 1), 0);
}

TEST_F(PaySecureModule, KeyFileIsPrivate) {
    struct stat st {};
    ASSERT_EQ(stat((testsupport::DeviceRoot() + "/.oslayer/payment/securemodule.keys").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string bytes = testsupport::ReadHostFile(testsupport::DeviceRoot() + "/.oslayer/payment/securemodule.keys");
    EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(master.data()), 16)), std::string::npos);
}

TEST_F(PaySecureModule, PanBlockAndPinRules) {
    char block17[17];
    // The check digit is dropped and the 12 digits before it are put behind four zeros:
    // 6222021234567890 gives 202123456789.
    ASSERT_EQ(ExtractPAN("6222021234567890", block17), 0);
    EXPECT_STREQ(block17, "0000202123456789");
    // 12 is an error result, not a length; EnterPIN gives the same value for an empty source
    // account.
    EXPECT_EQ(ExtractPAN("622202123456", block17), 12);
    stTermParams.cVoidSalePin = '0';
    EXPECT_EQ(IsPinRequired(6), 0);
    stTermParams.cVoidSalePin = '1';
    EXPECT_EQ(IsPinRequired(6), 1);
    EXPECT_EQ(IsPinRequired(7), 0);
    EXPECT_EQ(IsPinRequired(23), 0);
    // For type 1 the way the card was read decides: 2, an inserted chip card, asks for no PIN
    // here, while 1 does.
    PosCom.ucCardInput = 2;
    EXPECT_EQ(IsPinRequired(1), 0);
    PosCom.ucCardInput = 1;
    EXPECT_EQ(IsPinRequired(1), 1);
}

TEST_F(PaySecureModule, PinEntryStoresTheEncryptedBlock) {
    ASSERT_EQ(LogonDivKey(1, block.data()), 0);
    ResetPosCom();
    stTemp.iTransNo = 1;
    strcpy(PosCom.stTrans.szCardNo, "6222021234567890");
    int r = -1;
    Start([&] { r = EnterPIN(0); });
    TypeText("123456");
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 0);
    EXPECT_EQ(PosCom.bPinEntered, 1);
    // The third character of the entry mode tells whether a PIN was entered: '1' with one, '2' for
    // Enter alone.
    EXPECT_EQ(PosCom.stTrans.szEntryMode[2], '1');
    // Format 0 block: 06123456FFFFFFFF XOR 0000202123456789, under the PIN key.
    std::string expected = OpenSsl("-des-ede-ecb", "A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8", "06121477DCBA9876");
    EXPECT_EQ(ToHex(PosCom.sPinBlock, 8), expected);
    // No PIN: Enter alone.
    ResetPosCom();
    strcpy(PosCom.stTrans.szCardNo, "6222021234567890");
    Start([&] { r = EnterPIN(0); });
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 0);
    EXPECT_EQ(PosCom.bPinEntered, 0);
    EXPECT_EQ(PosCom.stTrans.szEntryMode[2], '2');
    Start([&] { r = EnterPIN(0); });
    Type({KEY_CANCEL});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, 1);
}

TEST_F(PaySecureModule, AccountLoadsTakeThePinBlockOverTheSourceAccount) {
    ASSERT_EQ(LogonDivKey(1, block.data()), 0);
    struct Case {
        int id;
        const char* transfer;
        int result;
        const char* clearBlock;  // format 0 block before encryption; null: none made
    } cases[] = {
        {1, "6217001234567890123", 0, "06121477DCBA9876"},   // the card's own PAN
        {70, "6217001234567890123", 0, "06122662A9876FED"},  // the account the load draws on
        {96, "6217001234567890123", 0, "06122662A9876FED"},
        {70, "", 12, nullptr},
    };
    for (const auto& c : cases) {
        ResetPosCom();
        // For 70 and 96 the account part comes from szTransferCardNo: 6217001234567890123 gives
        // 0000123456789012, and 06123456FFFFFFFF XOR that is 06122662A9876FED.
        stTemp.iTransNo = c.id;
        strcpy(PosCom.stTrans.szCardNo, "6222021234567890");
        strcpy(PosCom.stTrans.szTransferCardNo, c.transfer);
        int r = -1;
        Start([&] { r = EnterPIN(0); });
        // The empty source account is refused before the PIN screen, so no keys are typed in that
        // case.
        if (c.clearBlock) {
            TypeText("123456");
            Type({KEY_ENTER});
        }
        ASSERT_TRUE(Finish()) << c.id;
        EXPECT_EQ(r, c.result) << c.id;
        if (c.clearBlock)
            EXPECT_EQ(ToHex(PosCom.sPinBlock, 8),
                      OpenSsl("-des-ede-ecb", "A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8", c.clearBlock))
                << c.id;
        else
            EXPECT_EQ(PosCom.bPinEntered, 0) << c.id;
    }
}

TEST_F(PaySecureModule, TrackDataIsEncryptedInPlace) {
    ASSERT_EQ(LogonDivKey(1, block.data()), 0);
    memset(&PosCom, 0, sizeof PosCom);
    stTermParams.cKeyType = '0';
    strcpy(PosCom.szTrack2, "6222021234567890123=25122010000012345");  // 37 characters
    ASSERT_EQ(TrackEncrypt(), 0);
    std::string t2 = PosCom.szTrack2;
    // Sixteen digits after the separator, 2512201000001234, form one 8-byte block and are replaced
    // by its ciphertext. The 37th character, 5, stays clear, and a 0 is added to make the length
    // even, hence 38 and the ending 50.
    EXPECT_EQ(t2.size(), 38u);
    EXPECT_EQ(t2.substr(0, 20), "6222021234567890123=");
    EXPECT_EQ(t2.substr(20, 16), OpenSsl("-des-ede-ecb", "C1C2C3C4C5C6C7C8D1D2D3D4D5D6D7D8", "2512201000001234"));
    EXPECT_EQ(t2.substr(36), "50");
    EXPECT_EQ(PosCom.bUseStoredTrack, 1);
    stTermParams.cKeyType = '1';
    strcpy(PosCom.szTrack2, "6222021234567890123=25122010000012345");
    ASSERT_EQ(TrackEncrypt(), 0);
    EXPECT_STREQ(PosCom.szTrack2, "6222021234567890123=25122010000012345");
    stTermParams.cKeyType = '0';
    // With four digits after the separator there is no run of 16 to encrypt, and the result is -1.
    strcpy(PosCom.szTrack2, "62220212345=2512");
    EXPECT_EQ(TrackEncrypt(), -1);
}

}  // namespace
