// Chip cards through the kernel: tag lists, TLV walking, track rules, the
// test cards through a sale against the acquirer, electronic cash, the
// phone's record and malformed card answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "PayCard.h"
#include "PayConfig.h"
#include "PayConvert.h"
#include "PayEcash.h"
#include "PayEmv.h"
#include "PayEmvCallbacks.h"
#include "PayEmvParam.h"
#include "PayFields.h"
#include "PayLogon.h"
#include "PayOnline.h"
#include "PayRecords.h"
#include "PayReversal.h"
#include "AcquirerPeer.h"
#include "PayTestSupport.h"
#include "PayTlv.h"
#include "PayTrans.h"
#include "oslayer/cardreaders.h"
#include "oslayer/emvkernel.h"
#include "oslayer/payment.h"
#include "oslayer/printer.h"

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;

// Pairs of digits become bytes and an odd last digit is left out. std::stoi throws on a pair that
// does not start with a hex digit, so the texts must be plain hex.
Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string HexOf(const uint8_t* p, int n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
    return s;
}

std::string Card(const char* name) { return std::string(CARDPAY_CARDS) + "/" + name; }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---- Tag lists ----

void SetTag(unsigned tag, int length) {
    // The value is filled with the tag's low byte, so packed data can be recognised by eye: tag
    // 9F10 gets bytes of 10, tag 95 bytes of 95.
    Bytes v(static_cast<size_t>(length), static_cast<uint8_t>(tag));
    EmvLib_SetTLV(tag, v.data(), length);
}

struct ListCase {
    TagListId list;
    std::vector<unsigned> absent;  // tags left out of the kernel
    int result;
    std::vector<unsigned> order;   // tags of the packed data, in order
};

// The walker's callback is a lambda without captures, so it reaches the result through a static
// pointer that is set anew on each call. The 0 at the end keeps the walk at the top level:
// templates are reported but not opened.
std::vector<unsigned> TagsOf(const uint8_t* p, int n) {
    std::vector<unsigned> tags;
    static std::vector<unsigned>* out;
    out = &tags;
    WalkTlvAll(p, n, [](unsigned tag, const uint8_t*, int) { out->push_back(tag); return 0; }, 0);
    return tags;
}

const std::vector<unsigned> kMandatoryA = {0x9F26, 0x9F27, 0x9F10, 0x9F37, 0x9F36, 0x95, 0x9A,
                                           0x9C,   0x9F02, 0x5F2A, 0x82,   0x9F1A, 0x9F03, 0x9F33};

std::vector<unsigned> Cat(std::vector<unsigned> a, const std::vector<unsigned>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(EmvTagLists, EachListPacksItsTagsInOrderAndRefusesAMissingMandatoryTag) {
    // A missing optional tag is left out and the packing goes on; a missing mandatory one gives 2.
    // Whether a tag is mandatory depends on the list: G packs without 9F33 and 9F37 but refuses
    // without DF31, whereas E without DF31 gives 0.
    const ListCase cases[] = {
        {TAGS_A, {0x8A, 0x9F74}, 0, Cat(kMandatoryA, {0x9F34, 0x9F35, 0x9F1E, 0x9F63})},
        {TAGS_B, {0x9F63, 0x9F1E}, 0, Cat(kMandatoryA, {0x9F34, 0x9F35})},
        {TAGS_A, {0x9F27}, 2, {}},
        {TAGS_C, {}, 0, Cat(Cat({0x9F74}, kMandatoryA), {0x9F34, 0x9F35, 0x9F1E, 0x8A, 0x9F63})},
        {TAGS_C, {0x9F74}, 2, {}},
        {TAGS_D, {0x9F74, 0x9F35}, 0, Cat(kMandatoryA, {0x9F34, 0x9F1E, 0x8A, 0x9F63})},
        {TAGS_E, {0x95, 0x9F1E, 0x9F10, 0x9F36, 0xDF31}, 0, {}},
        {TAGS_F, {0x9F1E}, 0, {0x95, 0x9F10, 0x9F36, 0xDF31}},
        {TAGS_G, {}, 0, {0x9F33, 0x95, 0x9F37, 0x9F1E, 0x9F10, 0x9F26, 0x9F36, 0x82, 0xDF31, 0x9F1A, 0x9A}},
        {TAGS_G, {0xDF31}, 2, {}},
        {TAGS_G, {0x9F33, 0x9F37}, 0, {0x95, 0x9F1E, 0x9F10, 0x9F26, 0x9F36, 0x82, 0xDF31, 0x9F1A, 0x9A}},
    };
    // The map hands the tags to the kernel in numeric order, which is not the order of the lists,
    // so the expected order has to come from the list itself.
    const std::map<unsigned, int> lengths = {{0x9F26, 8}, {0x9F27, 1}, {0x9F10, 18}, {0x9F37, 4}, {0x9F36, 2},
                                             {0x95, 5},   {0x9A, 3},   {0x9C, 1},    {0x9F02, 6}, {0x5F2A, 2},
                                             {0x82, 2},   {0x9F1A, 2}, {0x9F03, 6},  {0x9F33, 3}, {0x9F34, 3},
                                             {0x9F35, 1}, {0x9F1E, 8}, {0x9F63, 16}, {0x8A, 2},   {0x9F74, 6},
                                             {0xDF31, 5}};
    for (const auto& c : cases) {
        EmvLib_TransInit();
        for (auto [tag, n] : lengths)
            if (std::find(c.absent.begin(), c.absent.end(), tag) == c.absent.end()) SetTag(tag, n);
        uint8_t buffer[255];
        int n = -1;
        EXPECT_EQ(PackTagList(c.list, buffer, &n, sizeof buffer), c.result) << c.list;
        if (c.result != 0) {
            EXPECT_EQ(n, 0);
            continue;
        }
        EXPECT_EQ(TagsOf(buffer, n), c.order) << c.list;
    }
}

TEST(EmvTagLists, LongValuesTakeTheTwoByteLengthAndTheBufferBoundsThePacking) {
    EmvLib_TransInit();
    // 128 no longer fits the one-byte length form, which ends at 127, so it is written as 81 80.
    SetTag(0x9F10, 128);
    SetTag(0x95, 5);
    uint8_t buffer[255];
    int n = 0;
    ASSERT_EQ(PackTagList(TAGS_E, buffer, &n, sizeof buffer), 0);
    EXPECT_EQ(HexOf(buffer, 10), "95059595959595" "9F1081");
    EXPECT_EQ(buffer[10], 0x80);
    EXPECT_EQ(n, 7 + 4 + 128);
    // The reversal's ICC buffer holds 128 bytes: the same data does not fit.
    uint8_t small[128];
    EXPECT_EQ(PackTagList(TAGS_E, small, &n, sizeof small), 2);
    EXPECT_EQ(n, 0);
    // The kernel never hands out more than the program's 128-byte read buffer.
    SetTag(0x9F10, 129);
    // List E tolerates a missing 9F10, but a value one byte longer than the read buffer refuses
    // the list: too long is not treated as absent.
    EXPECT_EQ(PackTagList(TAGS_E, buffer, &n, sizeof buffer), 2);
}

// ---- TLV walking ----

struct WalkCase {
    const char* data;
    int walkInside;
    int result;
    std::vector<unsigned> tags;
};

TEST(EmvTlv, WalkingStopsCleanlyAtEveryMalformedObject) {
    // -1 means that the data ended inside a tag or before a length, -2 that the length itself is
    // incomplete, has too many bytes or reaches past the data. Bytes 00 and FF between objects are
    // skipped. Tags seen before the fault have been reported already: 70065A011195012201 gives 70,
    // 5A and 95 and then -1 for the lone 01.
    const WalkCase cases[] = {
        {"9F270180", 0, 0, {0x9F27}},
        {"00FF9F270180FF", 0, 0, {0x9F27}},
        {"0000FF", 0, 0, {}},
        {"9F", 0, -1, {}},
        {"9F27", 0, -1, {}},
        {"9F270501020304", 0, -2, {}},
        {"9F108102AABB", 0, 0, {0x9F10}},
        {"9F1081", 0, -2, {}},
        {"9F1085FFFFFFFFFF00", 0, -2, {}},
        {"70065A0111950122", 1, 0, {0x70, 0x5A, 0x95}},
        {"70065A011195012201", 1, -1, {0x70, 0x5A, 0x95}},
        {"70035A0511", 1, -2, {0x70}},
        {"7003AABBCC", 0, 0, {0x70}},
    };
    static std::vector<unsigned>* seen;
    for (const auto& c : cases) {
        Bytes data = Hex(c.data);
        std::vector<unsigned> tags;
        seen = &tags;
        int r = WalkTlvAll(data.data(), static_cast<int>(data.size()),
                           [](unsigned tag, const uint8_t*, int) { seen->push_back(tag); return 0; }, c.walkInside);
        EXPECT_EQ(r, c.result) << c.data;
        EXPECT_EQ(tags, c.tags) << c.data;
    }
}

// ---- Tracks, numbers and the blacklist ----

TEST(EmvCardRules, ChipCardTrackAndBlacklistChecksStayInsideTheirTexts) {
    // The first digit of the service code, behind the separator and four digits of expiry,
    // decides: 2 and 6 mean a chip. A track that ends before that digit gives false.
    const struct {
        const char* track;
        bool chip;
    } chips[] = {{"", false}, {"6222021234567890", false}, {"6222=", false}, {"6222=3012", false},
                 {"6222=30122", true}, {"6222=30126", true}, {"6222=30121", false}, {"6222=3012201", true}};
    for (const auto& c : chips) EXPECT_EQ(isChipCard(c.track), c.chip) << c.track;

    // Accepted numbers have 13 to 19 digits; 12 and 20 give error 12 and an empty number. Track 3
    // is used where track 2 is empty, and its first two digits are not part of the number:
    // 996222021234567 gives 6222021234567. Two empty tracks are no error.
    const struct {
        const char* track2;
        const char* track3;
        int result;
        const char* pan;
    } tracks[] = {
        {"622202123456=2512201", "", 12, ""},
        {"6222021234567=2512201", "", 0, "6222021234567"},
        {"6222021234567890123=2512201", "", 0, "6222021234567890123"},
        {"62220212345678901234=2512201", "", 12, ""},
        {"=6222021234567890", "", 12, ""},
        {"", "996222021234567=1561560", 0, "6222021234567"},
        {"", "99622202123456=1561560", 12, ""},
        {"", "", 0, ""},
    };
    for (const auto& c : tracks) {
        char pan[21] = {};
        EXPECT_EQ(ExtractTrackPan(pan, c.track2, c.track3), c.result) << c.track2 << c.track3;
        EXPECT_STREQ(pan, c.pan) << c.track2 << c.track3;
    }

    memset(&glBlackList, 0, sizeof glBlackList);
    glBlackList.iCount = 2;
    // An entry blocks the cards that start with its digits. 6222029 is shorter than the entry of
    // eight and passes, and the entry of five digits blocks nothing, although 6228812345678901
    // starts with it.
    glBlackList.entries[0] = {8, "62220299"};
    glBlackList.entries[1] = {5, "62288"};
    const struct {
        const char* pan;
        int result;
    } cards[] = {{"6222029912345678", -1}, {"6222029812345678", 0}, {"6228812345678901", 0}, {"6222029", 0}};
    for (const auto& c : cards) {
        strcpy(PosCom.stTrans.szCardNo, c.pan);
        EXPECT_EQ(CheckBlackList(), c.result) << c.pan;
    }
    glBlackList.iCount = 100000;  // a damaged count never walks past the table
    EXPECT_EQ(CheckBlackList(), 0);

    char one[] = "F", two[] = "12FF", none[] = "1234";
    TrimRight(one, 'F');
    TrimRight(two, 'F');
    TrimRight(none, 'F');
    // The first character is kept even if it is the one to trim, so F stays F while 12FF becomes
    // 12.
    EXPECT_STREQ(one, "F");
    EXPECT_STREQ(two, "12");
    EXPECT_STREQ(none, "1234");
    // The track's whole number up to the separator must be the same; a shorter number that merely
    // starts it does not match.
    EXPECT_EQ(CheckTrack2Pan("6222021234567=3012", "6222021234567"), 1);
    EXPECT_EQ(CheckTrack2Pan("6222021234567=3012", "622202123456"), 0);
}

// ---- Cards through the kernel ----

const char* const kMaster = paytest::kAcquirerMaster;

// The chip acquirer of testpeers/ on loopback for one test.
class ChipAcquirer : public paytest::AcquirerPeer {
public:
    // The first mode answers the sign-on, the next ones the messages after it in turn. A text in
    // `issuer` is hex TLV data the host puts into its answer for the chip; `pin` is the PIN it
    // checks the PIN block against.
    ChipAcquirer(const std::vector<std::string>& modes, const std::vector<std::string>& issuer,
                 const std::string& pin = "")
        : AcquirerPeer(CARDPAY_EMV_ACQUIRER, modes, Options(issuer, pin)) {}
    // Chip data stands in a record of its own, ahead of the one for its message. The first such
    // record is returned, or an empty text when no chip data arrived.
    std::string IccLine() const {
        for (const auto& r : Records())
            if (Has(r, "\"icc")) return r;
        return "";
    }

private:
    // Static because it runs in the initialiser of the base class, before this object's own part
    // exists.
    static std::vector<std::string> Options(const std::vector<std::string>& issuer, const std::string& pin) {
        std::vector<std::string> out;
        for (const auto& i : issuer) out.insert(out.end(), {"--issuer", i});
        if (!pin.empty()) out.insert(out.end(), {"--pin", pin});
        return out;
    }
};

EMV_APPLIST App(const char* aidHex) {
    EMV_APPLIST app{};
    Bytes aid = Hex(aidHex);
    memcpy(app.AID, aid.data(), aid.size());
    app.AidLen = static_cast<uint8_t>(aid.size());
    app.SelFlag = 1;
    app.FloorLimitCheck = 1;
    memcpy(app.Version, "\x00\x20", 2);
    return app;
}

class ChipTerminal : public paytest::Terminal {
protected:
    void SetUp() override {
        Terminal::SetUp();
        paytest::UseTestMerchant();
        if (HasFatalFailure()) return;
        ASSERT_EQ(SetConfigItem("延时", "60"), 0);
        ASSERT_EQ(LoadParams(), 0);
        oslayer::clock::SetScale(0.05);
        EmvStartUp();
        RegisterPinEntry();
        EMV_APPLIST debit = App("A000000333010101"), ecash = App("A000000333010106");
        ASSERT_EQ(EmvLib_AddApp(&debit), 0);
        ASSERT_EQ(EmvLib_AddApp(&ecash), 0);
        EmvLib_GetParam(&stEmvParam);
        // The flags are set after the memset, which would wipe them. With both at 1 the AID list
        // and the CA keys count as loaded, so no download replaces the two AIDs added above.
        memset(&stTransCtrl, 0, sizeof stTransCtrl);
        strcpy(stTransCtrl.szCurOper, "001");
        stTransCtrl.bEmvAppLoaded = stTransCtrl.bEmvCapkLoaded = 1;
        // PosCom is a global that outlives a test; a fallback left at 1 would make InsertCardProc
        // refuse the next card at once.
        PosCom.ucFallBack = 0;
    }
    // The simulated card is not part of the fixture and would still be in the reader for the next
    // test.
    void TearDown() override {
        oslayer::payment::RemoveCard();
        Terminal::TearDown();
    }
    // The port has to be written and loaded again before the sign-on connects. The master key must
    // be the peer's own, since the working keys it sends are encrypted under it. A failed ASSERT
    // leaves this helper, not the calling test.
    void SignOn(const ChipAcquirer& host) {
        ASSERT_GT(host.Port(), 0);
        ASSERT_EQ(SetConfigItem("远端Port", std::to_string(host.Port()).c_str()), 0);
        ASSERT_EQ(LoadParams(), 0);
        Bytes master = Hex(kMaster);
        ASSERT_EQ(Kavro_WriteMKey(stTermParams.ucKeyIndex, 16, master.data()), 0);
        int r = -1;
        Start([&] { r = SD_UNPPosLogon(); });
        ASSERT_TRUE(Finish(20000));
        ASSERT_EQ(r, 0);
    }
    // The reset comes first so that it cannot undo the values set after it. The type goes into
    // both stTemp and the record, and the amount is a text in fen: 1500 stands for 15.00.
    void NewSale(int type, const char* amount) {
        ResetTxnState();
        SetTransDateTime();
        stTemp.iTransNo = type;
        PosCom.stTrans.iTransNo = type;
        strcpy(szInvokeAmount, amount);
    }
    // Takes the inserted card (confirming its number) and runs the kernel's
    // second half the way the online procedure does.
    int ChipSale(const char* card, const std::vector<int>& pinKeys = {}) {
        EXPECT_TRUE(oslayer::payment::InsertCard(Card(card)));
        NewSale(1, "1500");
        int got = -1, r = -1;
        Start([&] {
            // The argument is a mask of card inputs: 3 joins 1 and 2, and an inserted chip card
            // then reports 2 in ucCardInput.
            got = GetCard(3);
            if (got != 0) return;
            track2 = PosCom.szTrack2;
            SetTxnFields("0200", "000000");
            SaveReversalData();  // the online procedure keeps the reversal before it sends
            r = ProcEmvTran();
        });
        Type({KEY_ENTER});
        if (!pinKeys.empty()) Type(pinKeys);
        EXPECT_TRUE(Finish(30000));
        EXPECT_EQ(got, 0);
        return r;
    }
    std::string track2;  // as the card gave it, before the request encrypts it
    // ReadReversalData loads the file into PosCom, so the live state is copied aside and put back.
    // An empty text means that no reversal could be read.
    std::string ReversalReason() {
        static ST_POS_COM live;
        live = PosCom;
        std::string reason = ReadReversalData() == 0 ? PosCom.szRspCode : "";
        PosCom = live;
        return reason;
    }
};

TEST_F(ChipTerminal, ApprovedChipSaleSendsListAAndTheHostReadsIt) {
    ChipAcquirer host({"approve", "approve"}, {});
    SignOn(host);
    EXPECT_EQ(ChipSale("debit.card"), 0);
    std::string icc = host.IccLine();
    ASSERT_FALSE(icc.empty());
    // List A without 9F63, which this card does not supply; an absent optional tag drops out
    // without an error.
    EXPECT_TRUE(Has(icc, R"("icc_order": ["9F26", "9F27", "9F10", "9F37", "9F36", "95", "9A", "9C", "9F02", "5F2A", "82", "9F1A", "9F03", "9F33", "9F34", "9F35", "9F1E"])")) << icc;
    EXPECT_TRUE(Has(icc, R"("9F02": "000000001500")")) << icc;
    EXPECT_TRUE(Has(icc, R"("9F27": "80")")) << icc;
    // The cryptogram of the request is kept in glOnlineCrypt, because the card makes a second one
    // after the host's answer.
    EXPECT_TRUE(Has(icc, "\"9F26\": \"" + HexOf(glOnlineCrypt, 8) + "\"")) << icc;
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    EXPECT_STREQ(t.szCardNo, "6222021234567890123");
    EXPECT_STREQ(t.szExpDate, "3012");
    EXPECT_STREQ(t.szAID, "A000000333010101");
    EXPECT_EQ(track2, "6222021234567890123=30122011234567890");
    EXPECT_EQ(t.iTransNo, 1);
    EXPECT_EQ(t.ucIccDataLen > 0, true);
    EXPECT_EQ(memcmp(t.sArc, "00", 2), 0);
    EXPECT_EQ(PosCom.ucCardInput, 2);
    EXPECT_EQ(glWentOnline, 1);
    EXPECT_EQ(glHostApproved, 1);
    EXPECT_LT(File_Exist("dup_file"), 0);  // approved by host and card: nothing to reverse
}

TEST_F(ChipTerminal, HostDeclineEndsTheSaleWithoutAReversal) {
    ChipAcquirer host({"approve", "decline:51"}, {});
    SignOn(host);
    EXPECT_EQ(ChipSale("debit.card"), 2);
    EXPECT_EQ(glHostApproved, 0);
    // ChipSale stored a reversal before sending, so its absence shows that the host's refusal
    // removed it: nothing was booked that would have to be undone.
    EXPECT_LT(File_Exist("dup_file"), 0);
    uint8_t arc[128];
    int n = 0;
    ASSERT_EQ(EmvLib_GetTLV(0x8A, arc, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(arc), 2), "51");  // the host's code went to the card
}

TEST_F(ChipTerminal, OnlinePinCardSendsAPinBlockTheHostAccepts) {
    ChipAcquirer host({"approve", "approve"}, {}, "123456");
    SignOn(host);
    EXPECT_EQ(ChipSale("debit_pin.card", {'1', '2', '3', '4', '5', '6', KEY_ENTER}), 0);
    // The flag makes the test fail when no 0200 was recorded; otherwise the loop could pass
    // without having checked a thing.
    bool checked = false;
    for (const auto& r : host.Records())
        if (Has(r, R"("mti": "0200")")) {
            EXPECT_TRUE(Has(r, R"("pin_ok": true)")) << r;
            checked = true;
        }
    EXPECT_TRUE(checked);
}

TEST_F(ChipTerminal, CardDeclineAfterHostApprovalKeepsTheReversalWithTheCardsData) {
    ChipAcquirer host({"approve", "approve"}, {});
    SignOn(host);
    // The host says yes and the card then says no, which gives 2. The host has booked the sale by
    // then, so the reversal must stay.
    EXPECT_EQ(ChipSale("debit_decline.card"), 2);
    EXPECT_EQ(glHostApproved, 1);
    EXPECT_STREQ(PosCom.szRspCode, "00");  // the host's code stays in memory
    ASSERT_EQ(File_Exist("dup_file"), 0);
    // Overwrites PosCom with the stored reversal, so the check of the live code comes before it;
    // the stored reason is 06 and not the host's 00.
    ASSERT_EQ(ReadReversalData(), 0);
    EXPECT_STREQ(PosCom.szRspCode, "06");
    ASSERT_GT(PosCom.iRevIccDataLen, 0);
    EXPECT_EQ(TagsOf(PosCom.sRevIccData, PosCom.iRevIccDataLen), (std::vector<unsigned>{0x95, 0x9F1E, 0x9F10, 0x9F36}));
}

// A 72 script of 150 bytes: the script id and the commands the card runs.
std::string Script72() {
    // The script id takes 7 bytes and the eight commands 152, together 159. Above 127 the length
    // needs 81 in front, which gives 72 81 9F.
    std::string body = "9F180400000001";
    for (int i = 0; i < 8; ++i) body += "861184DA00000C000000000000000000000000";  // 19 bytes each
    char len[3];
    snprintf(len, sizeof len, "%02X", static_cast<int>(body.size() / 2));  // 159: the 0x81 form
    return std::string("7281") + len + body;
}

TEST_F(ChipTerminal, IssuerScriptsReachTheCardAndTheirResultDecidesTheReversal) {
    const std::string issuer = "910C00112233445566778899AABB" + Script72();  // 91 of 12 bytes: kept whole
    struct Case {
        const char* card;
        // The high digit is 2 for a script that succeeded and 1 for one that failed; the low digit
        // is then the number of the failed command, so 0x11 is a failure at the first.
        uint8_t firstResult;
        bool reversalKept;
    } cases[] = {{"debit.card", 0x20, false}, {"debit_script.card", 0x11, true}};
    for (const auto& c : cases) {
        File_Remove("dup_file");
        File_Remove("iccscript");
        ChipAcquirer host({"approve", "approve"}, {issuer});
        SignOn(host);
        EXPECT_EQ(ChipSale(c.card), 0) << c.card;
        // Tag 91 with its header takes 14 bytes; the 162 that are left are the whole script
        // object.
        EXPECT_EQ(glIssuerScriptLen, static_cast<int>(issuer.size() / 2) - 14) << c.card;
        EXPECT_EQ(glIssuerAuthLen, 12);
        // The card's run stops at the command that fails, so one of the eight has been sent; the
        // other card takes all eight.
        EXPECT_EQ(oslayer::payment::CardScriptCommands(), c.reversalKept ? 1 : 8) << c.card;
        uint8_t result[128];
        int n = 0;
        ASSERT_EQ(EmvLib_GetScriptResult(result, &n), 0);
        ASSERT_EQ(n, 5);
        EXPECT_EQ(result[0], c.firstResult) << c.card;
        // The four bytes behind the result repeat the script id from tag 9F18.
        EXPECT_EQ(HexOf(result + 1, 4), "00000001");
        // An approved sale whose script failed keeps its pending reversal.
        EXPECT_EQ(File_Exist("dup_file") == 0, c.reversalKept) << c.card;
        if (c.reversalKept) {
            EXPECT_EQ(ReversalReason(), "06");
        }
        // The script advice waits for the next online request.
        EXPECT_EQ(File_Exist("iccscript"), 0) << c.card;
        oslayer::payment::RemoveCard();
    }
}

TEST_F(ChipTerminal, IssuerAuthenticationDataIsCutTo16Bytes) {
    // Tag 91 announces hex 14, which is 20 bytes or 40 characters, four bytes more than are kept.
    ChipAcquirer host({"approve", "approve"}, {"9114" + std::string(40, 'A')});
    SignOn(host);
    EXPECT_EQ(ChipSale("debit.card"), 0);
    EXPECT_EQ(glIssuerAuthLen, 16);
}

TEST_F(ChipTerminal, MalformedCardAnswersAreRefusedAndNothingIsStored) {
    // A GPO answer whose template claims more than it holds, written as a fixture.
    std::string badGpo = testsupport::DeviceRoot() + "/bad_gpo.card";
    {
        std::ifstream in(Card("debit.card"));
        std::ofstream out(badGpo);
        // The copied card differs in its gpo line: template 77 claims 0F, that is 15 bytes, but 4
        // follow.
        std::string line;
        while (std::getline(in, line)) out << (line.rfind("gpo ", 0) == 0 ? "gpo 770F82027C00" : line) << "\n";
    }
    for (const std::string& card : {Card("short_record.card"), Card("bad_tlv.card"), badGpo}) {
        ASSERT_TRUE(oslayer::payment::InsertCard(card)) << card;
        NewSale(1, "100");
        int r = -1;
        // No key is typed: InsertCardProc ends with 2 before it shows a number to confirm, and
        // neither the card input nor the number is left in PosCom.
        Start([&] { r = InsertCardProc(); });
        ASSERT_TRUE(Finish(20000)) << card;
        EXPECT_EQ(r, 2) << card;
        EXPECT_EQ(PosCom.ucCardInput, 0) << card;
        EXPECT_STREQ(PosCom.stTrans.szCardNo, "") << card;
        EXPECT_EQ(stTransCtrl.iTransNum, 0);
        oslayer::payment::RemoveCard();
    }
}

TEST_F(ChipTerminal, ChipWithoutASupportedApplicationArmsTheFallback) {
    std::string card = testsupport::DeviceRoot() + "/other.card";
    // The card offers a single application, and it is not one of the two AIDs the fixture put into
    // the kernel.
    std::ofstream(card) << "atr 3B00\nselect A000000004101001 6F0A8408A000000004101001\n";
    ASSERT_TRUE(oslayer::payment::InsertCard(card));
    NewSale(1, "100");
    int r = -1;
    Start([&] { r = InsertCardProc(); });
    // The routine waits for the card to be taken out, so the removal has to happen while it is
    // running; calling Finish before RemoveCard would run into the time limit.
    WaitUntil([&] { return LcdPlainText().find(L"请取出卡") != std::wstring::npos; });
    oslayer::payment::RemoveCard();
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 91);
    EXPECT_EQ(PosCom.ucFallBack, 1);
    // This card is accepted in the other tests; with the fallback armed the chip is not even
    // spoken to, as the command count of 0 shows.
    ASSERT_TRUE(oslayer::payment::InsertCard(Card("debit.card")));
    Start([&] { r = InsertCardProc(); });
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(r, 91);  // refused at once: the card must now be swiped
    EXPECT_EQ(oslayer::payment::CardCommandCount(), 0);
}

TEST_F(ChipTerminal, ContactlessElectronicCashPaysOfflineFromTheBalance) {
    ASSERT_TRUE(oslayer::payment::TapCard(Card("ecash.card")));
    NewSale(66, "150");
    // GetCard already compares the amount with the balance, as the refusals below show, so the
    // record must hold it beforehand: 12 digits packed into 6 bytes.
    AsciiToBcd(PosCom.stTrans.sAmount, "000000000150", 12);
    long trace = stTermParams.lNowTraceNo;
    int got = -1, r = -1;
    Start([&] {
        got = GetCard(0x10);
        if (got == 0) r = ProcEmvTran();
    });
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(r, 0);
    // The card starts with 10000 fen, so 150 leave 9850; the same figure goes into the record as
    // packed digits.
    EXPECT_EQ(oslayer::payment::CardBalance(), 9850);
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    EXPECT_EQ(HexOf(t.sCardBalance, 6), "000000009850");
    EXPECT_STREQ(t.szCardNo, "6222021234567890200");
    EXPECT_EQ(PosCom.ucCardInput, 0x10);
    EXPECT_EQ(PosCom.ucAppPath, 1);
    EXPECT_EQ(glWentOnline, 0);
    EXPECT_EQ(stTermParams.lNowTraceNo, trace + 1);
    std::vector<unsigned> tags = TagsOf(t.sIccData, t.ucIccDataLen);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front(), 0x9F74u);  // list C
    EXPECT_EQ(memcmp(t.sUnpredictNo, "\0\0\0\0", 4) != 0, true);
}

TEST_F(ChipTerminal, ContactlessRefusals) {
    // Balance too low, and a card on the blacklist.
    memset(&glBlackList, 0, sizeof glBlackList);
    glBlackList.iCount = 1;
    glBlackList.entries[0] = {6, "622888"};
    struct Case {
        const char* card;
        const char* amount;
        int result;
        const wchar_t* shown;
    } cases[] = {{"ecash.card", "000000020000", 39, L"余额不足"},
                 {"ecash_blacklisted.card", "000000000100", 39, L"交易拒绝"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(oslayer::payment::TapCard(Card(c.card)));
        NewSale(66, "1");
        AsciiToBcd(PosCom.stTrans.sAmount, c.amount, 12);
        int got = -1;
        std::wstring seen;
        Start([&] { got = GetCard(0x10); });
        // Text can disappear between two looks at the screen, so what was shown is collected and
        // searched as a whole.
        WaitUntil([&] { seen += LcdPlainText(); return seen.find(c.shown) != std::wstring::npos || done.load(); });
        oslayer::payment::RemoveCard();
        ASSERT_TRUE(Finish(20000)) << c.card;
        EXPECT_EQ(got, c.result) << c.card;
        EXPECT_NE(seen.find(c.shown), std::wstring::npos) << c.card;
        EXPECT_EQ(oslayer::payment::CardBalance(), -1);
    }
}

TEST_F(ChipTerminal, MobileCardRecordFillsNumberTracksAndItems) {
    ASSERT_TRUE(oslayer::payment::TapCard(Card("mobile.card")));
    NewSale(1, "100");
    int got = -1;
    Start([&] { got = GetCard(0x20); });
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(got, 0);
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    EXPECT_STREQ(t.szCardNo, "6222021234567890");
    EXPECT_STREQ(PosCom.szTrack2, "6222021234567890D30122010000000000000");
    EXPECT_EQ(strlen(PosCom.szTrack2), 37u);
    EXPECT_STREQ(PosCom.szTrack3, "");
    EXPECT_STREQ(t.szExpDate, "3012");
    // The items sit one behind the other as terminated texts: 20 characters and a null take 21
    // bytes, 16 and a null take 17, which gives the offset 38 for the third.
    EXPECT_STREQ(reinterpret_cast<const char*>(t.sMobileCard + 157), "11223344556677889900");
    EXPECT_STREQ(reinterpret_cast<const char*>(t.sMobileCard + 157 + 21), "A1A2A3A4A5A6A7A8");
    EXPECT_STREQ(reinterpret_cast<const char*>(t.sMobileCard + 157 + 38), "B1B2B3B4B5B6B7");
    EXPECT_EQ(PosCom.ucCardInput, 0x20);

    // Counts larger than their room are cut to it; a short record is refused.
    std::string big = testsupport::DeviceRoot() + "/big.card", cut = testsupport::DeviceRoot() + "/cut.card";
    {
        std::ifstream in(Card("mobile.card"));
        std::string line, hex;
        while (std::getline(in, line))
            if (line.rfind("mobile ", 0) == 0) hex = line.substr(7);
        std::string b = hex;
        // The text has two digits a byte, so byte 42 is at 2 * 42. Both counts now claim more than
        // there is room for: track 2 is cut to 38 characters and track 3 to 104.
        b.replace(2 * 42, 2, "99");
        b.replace(2 * 62, 4, "0999");
        std::ofstream(big) << "mobile " << b << "\n";
        // Keeps the first 150 bytes of the record; a record that ends early is refused as a whole,
        // without storing the card number.
        std::ofstream(cut) << "mobile " << hex.substr(0, 2 * 150) << "\n";
    }
    ASSERT_TRUE(oslayer::payment::TapCard(big));
    NewSale(1, "100");
    Start([&] { got = GetCard(0x20); });
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(strlen(PosCom.szTrack2), 38u);
    EXPECT_EQ(strlen(PosCom.szTrack3), 104u);
    ASSERT_TRUE(oslayer::payment::TapCard(cut));
    NewSale(1, "100");
    Start([&] { got = GetCard(0x20); });
    ASSERT_TRUE(Finish(20000));
    EXPECT_NE(got, 0);
    EXPECT_STREQ(PosCom.stTrans.szCardNo, "");
}

TEST_F(ChipTerminal, TermInfoIsCreatedWithItsDefaults) {
    File_Remove("TermInfo.dat");
    LoadTermInfo();
    int h = File_Open("TermInfo.dat", 1);
    ASSERT_GE(h, 0);
    uint8_t bytes[64];
    EXPECT_EQ(File_Read(h, bytes, sizeof bytes), 44);
    File_Close(h);
    EXPECT_EQ(HexOf(bytes, 4), "00010002");
    EXPECT_EQ(HexOf(bytes + 28, 12), "000101" "010101010101" "070101");
    unsigned char option = 0;
    cEmvLib_GetTermOption(0, &option);
    EXPECT_EQ(option, 2);
    cEmvLib_GetTermOption(2, &option);
    EXPECT_EQ(option, 1);
    // Byte 35 switches the referral question; it is 1 in the defaults, being the eighth of the
    // twelve bytes compared from offset 28.
    glTermInfo[35] = 0;
    EXPECT_EQ(cEmvLib_Referral(), 2);  // declined without a screen
}

}  // namespace

namespace {

// A copy of a test card with some of its lines replaced or added.
std::string CardVariant(const char* base, const std::string& name, const std::map<std::string, std::string>& lines) {
    // Lines are matched by their first word. A replacement is used once, so a later line with the
    // same word is copied as it is, and replacements that met no line are added at the end.
    std::string path = testsupport::DeviceRoot() + "/" + name;
    std::ifstream in(Card(base));
    std::ofstream out(path);
    std::string line;
    std::map<std::string, std::string> rest = lines;
    while (std::getline(in, line)) {
        std::string word = line.substr(0, line.find(' '));
        auto it = rest.find(word);
        if (it != rest.end()) {
            out << it->second << "\n";
            rest.erase(it);
        } else {
            out << line << "\n";
        }
    }
    for (auto& [word, text] : rest) out << text << "\n";
    return path;
}

TEST_F(ChipTerminal, SaleApprovedOfflineByTheCardIsStoredAsType57WithListD) {
    // The card answers the first cryptogram request with TC, its offline approval, so the sale
    // ends without a host.
    std::string card = CardVariant("debit.card", "offline.card", {{"ac1", "ac1 TC"}});
    ASSERT_TRUE(oslayer::payment::InsertCard(card));
    NewSale(1, "1500");
    long trace = stTermParams.lNowTraceNo;
    int got = -1, r = -1;
    Start([&] {
        got = GetCard(3);
        if (got == 0) r = ProcEmvTran();
    });
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(r, 0);
    const ST_TRANS_RECORD& t = PosCom.stTrans;
    EXPECT_EQ(t.iTransNo, 57);
    EXPECT_EQ(stTemp.iTransNo, 57);
    EXPECT_EQ(glWentOnline, 0);
    EXPECT_EQ(stTermParams.lNowTraceNo, trace + 1);
    std::vector<unsigned> tags = TagsOf(t.sIccData, t.ucIccDataLen);
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front(), 0x9F26u);
    EXPECT_NE(std::find(tags.begin(), tags.end(), 0x8Au), tags.end());  // list D carries the card's answer code
    // Y1 is the code for an approval given offline; it stands where the host's code would.
    EXPECT_EQ(memcmp(t.sArc, "Y1", 2), 0);
}

TEST_F(ChipTerminal, KernelCallbacksFollowTheCardAndTheTerminalInformation) {
    // An exhausted PIN try counter: the TVR bit and -38, no PIN screen.
    std::string card = CardVariant("debit.card", "tries.card", {{"pin", "pin 1234"}, {"data", "data 9F17 00"}});
    ASSERT_TRUE(oslayer::payment::InsertCard(card));
    // The callbacks are called directly, without a kernel run, so the test powers the card and
    // opens a transaction itself.
    ASSERT_EQ(Icc_Reset(1, 1, nullptr), 0);
    EmvLib_TransInit();
    stEmvParam.bReadPinTryCount = 1;
    int r = 0;
    Start([&] { r = cEmvLib_OfflinePlainPin(); });
    ASSERT_TRUE(Finish());
    EXPECT_EQ(r, -38);
    EXPECT_EQ(LcdPlainText().find(L"输入pin"), std::wstring::npos);
    uint8_t tvr[128];
    int n = 0;
    ASSERT_EQ(EmvLib_GetTLV(0x95, tvr, &n), 0);
    // Bit 0x20 of the third TVR byte stands for an exceeded PIN try limit.
    EXPECT_EQ(tvr[2] & 0x20, 0x20);
    uint8_t count[128];
    ASSERT_EQ(EmvLib_GetTLV(0x9F17, count, &n), 0);
    EXPECT_EQ(count[0], 0);

    // Loads on a card without 9F74 ask no PIN when the kernel says it may skip it.
    stTemp.iTransNo = 68;
    EmvLib_TransInit();
    EXPECT_EQ(cEmvLib_GetHolderPwd(0, 0, 0), 0);
    // The ID check needs both tags.
    EXPECT_EQ(cEmvLib_CheckHolderId(), -1);
    // Only tag 9F53 has a value of the program's.
    unsigned char value[4] = {};
    EXPECT_EQ(cEmvLib_GetTagValue(0x9F53, value, &n), 0);
    EXPECT_EQ(value[0], 'R');
    EXPECT_EQ(cEmvLib_GetTagValue(0x9F54, value, &n), -1);

    // Five candidates: three are shown, the down key still reaches the fifth.
    std::vector<uint8_t> list(644 * 5, 0);
    for (int i = 0; i < 5; ++i) snprintf(reinterpret_cast<char*>(&list[644 * i]), 17, "APP %d", i + 1);
    int chosen = -1;
    std::wstring shown;
    Start([&] { chosen = cEmvLib_SelectApp(0, list.data(), 5); });
    shown = ScreenWhenWaiting();
    Type({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(chosen, 4);
    EXPECT_NE(shown.find(L"APP 3"), std::wstring::npos);
    EXPECT_EQ(shown.find(L"APP 4"), std::wstring::npos);
    Start([&] { chosen = cEmvLib_SelectApp(0, list.data(), 5); });
    Type({KEY_UP, KEY_CANCEL});
    ASSERT_TRUE(Finish());
    EXPECT_EQ(chosen, -4);
}

}  // namespace

namespace {

TEST_F(ChipTerminal, ThreeWrongPinRepliesGiveTwoReentriesThenADecline) {
    ChipAcquirer host({"approve", "decline:55", "decline:55", "decline:55"}, {}, "123456");
    SignOn(host);
    const std::vector<int> pin = {'1', '2', '3', '4', '5', '6', KEY_ENTER};
    std::vector<int> keys;
    // One entry and two repeats need the PIN three times; the third 55 is passed to the card
    // instead of opening another PIN screen, and the result is the decline 2.
    for (int i = 0; i < 3; ++i) keys.insert(keys.end(), pin.begin(), pin.end());
    EXPECT_EQ(ChipSale("debit_pin.card", keys), 2);
    int requests = 0;
    for (const auto& r : host.Records()) requests += Has(r, R"("mti": "0200")");
    EXPECT_EQ(requests, 3);
    EXPECT_EQ(glHostApproved, 0);
    EXPECT_LT(File_Exist("dup_file"), 0);
    uint8_t arc[128];
    int n = 0;
    ASSERT_EQ(EmvLib_GetTLV(0x8A, arc, &n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(arc), 2), "55");
}

}  // namespace

namespace {

TEST_F(ChipTerminal, OfflinePinIsAskedAgainAfterAWrongOneAndTheCardApprovesOffline) {
    std::string text;
    {
        std::ifstream in(Card("debit.card"));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The text holds the card's verification rules: eight zero bytes for the two amounts and the
    // rule 1F03. Exchanging the rule for another of the same size keeps the lengths around it in
    // the record right.
    size_t at = text.find("00000000000000001F03");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 20, "00000000000000000100");  // offline plaintext PIN, always
    text.replace(text.find("ac1 ARQC"), 8, "ac1 TC");
    std::string card = testsupport::DeviceRoot() + "/offline_pin.card";
    std::ofstream(card) << text << "pin 4321\n";
    ASSERT_TRUE(oslayer::payment::InsertCard(card));
    NewSale(1, "1500");
    // Cleared because the flag is global and the test expects to see the amount screen before the
    // first PIN.
    glAmountConfirmed = 0;
    int got = -1, r = -1;
    Start([&] {
        got = GetCard(3);
        if (got == 0) r = ProcEmvTran();
    });
    Type({KEY_ENTER});                                   // card number
    std::wstring amount = ScreenWhenWaiting();
    Type({KEY_ENTER});                                   // amount on the PIN screen
    std::wstring prompt = ScreenWhenWaiting();
    Type({'1', '1', '1', '1', KEY_ENTER});               // wrong
    Type({'4', '3', '2', '1', KEY_ENTER});               // right
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(r, 0);
    EXPECT_NE(amount.find(L"15.00"), std::wstring::npos) << amount;
    EXPECT_NE(prompt.find(L"(脱机明文)"), std::wstring::npos) << prompt;
    EXPECT_EQ(glAmountConfirmed, 1);
    EXPECT_EQ(PosCom.stTrans.iTransNo, 57);
    uint8_t cvm[128];
    int n = 0;
    ASSERT_EQ(EmvLib_GetTLV(0x9F34, cvm, &n), 0);
    // Method 01, condition 00 and result 02, successful: the wrong first PIN leaves no mark once
    // the second is right.
    EXPECT_EQ(HexOf(cvm, 3), "010002");
}

}  // namespace

namespace {

TEST_F(ChipTerminal, ContactlessPaymentRunMarksTheProgramBusyUntilItEnds) {
    ASSERT_EQ(InitDataFiles(), 0);
    stTransCtrl.bSignedOn = 1;
    ASSERT_EQ(SaveCtrl(), 0);
    strcpy(szInvokeAmount, "1");
    // Starts from 0, so that the 1 seen during the payment was set by the run itself.
    InterlockedExchange(&glTxnBusy, 0);
    Start([&] { EcQuickPayThreadProc(&dialog); });
    std::wstring shown = ScreenWhenWaiting();
    EXPECT_NE(shown.find(L"请确认金额"), std::wstring::npos) << shown;
    EXPECT_NE(shown.find(L"0.01"), std::wstring::npos) << shown;  // "1" is one fen
    EXPECT_EQ(glTxnBusy, 1);  // the dialog may not close the program under a payment
    // Ends the run from outside while it waits for a key; the busy mark has to be taken back on
    // this way out too.
    dialog.RequestStop();
    ASSERT_TRUE(Finish());
    EXPECT_EQ(glTxnBusy, 0);
    EXPECT_EQ(HexOf(PosCom.stTrans.sAmount, 6), "000000000001");
}

}  // namespace

namespace {

// The whole online procedure for an inserted card: the kernel's second half,
// the online callback's exchange, the step after the reply and the receipt.
class ChipOnline : public ChipTerminal {
protected:
    // Differs from ChipSale in calling CommProc, which takes care of the reversal, the record and
    // the receipt, so none of them is prepared here. `afterCard` runs on the test's side while the
    // procedure goes on, to answer its later screens.
    int Sale(const char* card, const std::function<void()>& afterCard = {}) {
        EXPECT_TRUE(oslayer::payment::InsertCard(Card(card)));
        NewSale(1, "1500");
        int got = -1, r = -1;
        Start([&] {
            got = GetCard(3);
            if (got != 0) return;
            if (SetTxnFields("0200", "000000") != 0) return;
            r = CommProc();
        });
        Type({KEY_ENTER});
        if (afterCard) afterCard();
        EXPECT_TRUE(Finish(30000));
        EXPECT_EQ(got, 0);
        return r;
    }
    static std::string Receipts() {
        std::string all;
        for (const auto& page : oslayer::payment::PrintedPages()) {
            std::ifstream in(page);
            all += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
        }
        return all;
    }
    // u8 literals are char8_t in C++20 and do not convert to std::string, while the printed pages
    // are read as plain char bytes.
    static std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
    // Answers every screen that waits for Enter (error and result screens)
    // until the procedure ends.
    void EnterUntilDone() {
        while (!done) {
            WaitUntil([&] { return LcdPlainText().find(L"按Ent键继续") != std::wstring::npos || done.load(); }, 20000);
            if (done) break;
            Type({KEY_ENTER});
            // The next look must wait until the answered prompt is gone; otherwise a second Enter
            // could be sent for the same screen and reach the one after it.
            WaitUntil([&] { return LcdPlainText().find(L"按Ent键继续") == std::wstring::npos || done.load(); }, 2000);
        }
    }
};

TEST_F(ChipOnline, ChipSaleGoesThroughTheKernelStoresTheRecordAndPrintsTheReceipt) {
    ChipAcquirer host({"approve", "approve"}, {});
    SignOn(host);
    long trace = stTermParams.lNowTraceNo;
    EXPECT_EQ(Sale("debit.card"), 0);
    std::string icc = host.IccLine();
    ASSERT_FALSE(icc.empty());
    EXPECT_TRUE(Has(icc, R"("icc_order": ["9F26", "9F27", "9F10", "9F37")")) << icc;
    EXPECT_TRUE(Has(icc, R"("9F02": "000000001500")")) << icc;
    EXPECT_EQ(stTermParams.lNowTraceNo, trace + 1);
    EXPECT_LT(File_Exist("dup_file"), 0);
    ASSERT_EQ(stTransCtrl.iTransNum, 1);
    ST_TRANS_RECORD record{};
    ASSERT_EQ(ReadLogRecord(0, &record), 0);
    EXPECT_EQ(record.iTransNo, 1);
    EXPECT_STREQ(record.szCardNo, "6222021234567890123");
    EXPECT_EQ(TagsOf(record.sIccData, record.ucIccDataLen).front(), 0x9F26u);  // list A
    EXPECT_EQ(record.bPrinted, 1);
    // The kernel's transaction log holds the outcome, AID and ATC, no card number.
    std::ifstream log(oslayer::payment::WorkingFolder() + "Emv_Logs.dat", std::ios::binary);
    std::string entry((std::istreambuf_iterator<char>(log)), {});
    ASSERT_EQ(entry.size(), 64u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(entry.data());
    // Byte 0 holds the outcome, byte 1 the AID's length with the AID behind it, and offset 31 the
    // two bytes of the ATC.
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(HexOf(bytes + 2, bytes[1]), "A000000333010101");
    EXPECT_EQ(HexOf(bytes + 31, 2), HexOf(record.sATC, 2));
    EXPECT_EQ(entry.find("\x62\x22\x02\x12"), std::string::npos);
    EmvLib_ClearTransLog();
    EXPECT_LT(File_Exist("Emv_Logs.dat"), 0);
    std::string receipts = Receipts();
    // The first six and the last four digits stay readable and nine stars stand for the middle of
    // the 19.
    EXPECT_TRUE(Has(receipts, "622202*********0123")) << receipts;
    EXPECT_TRUE(Has(receipts, "ARQC")) << receipts;
    EXPECT_FALSE(Has(receipts, "6222021234567890123")) << receipts;
}

TEST_F(ChipOnline, HostDeclineOfAChipSaleEndsAsADeclineWithoutARecord) {
    ChipAcquirer host({"approve", "decline:51"}, {});
    SignOn(host);
    int r = Sale("debit.card", [&] { EnterUntilDone(); });
    EXPECT_EQ(r, 39);
    EXPECT_EQ(stTransCtrl.iTransNum, 0);
    EXPECT_LT(File_Exist("dup_file"), 0);
    EXPECT_TRUE(oslayer::payment::PrintedPages().empty());
}

TEST_F(ChipOnline, UnansweredChipSaleLeavesAReversalThatCarriesTheCardsData) {
    ChipAcquirer host({"approve", "silent", "approve"}, {});
    SignOn(host);
    int r = Sale("debit.card", [&] { EnterUntilDone(); });  // the lost reply's error screen
    EXPECT_EQ(r, 2);
    ASSERT_EQ(File_Exist("dup_file"), 0);
    // 98 marks a lost reply, where the host may have booked the sale; a refusal by the card is
    // stored as 06.
    EXPECT_EQ(ReversalReason(), "98");
    static ST_POS_COM saved;
    ASSERT_EQ(ReadReversalData(), 0);
    // Kept apart because PosCom is used again by the reversal below, and the bytes sent are
    // compared with these.
    saved = PosCom;
    EXPECT_EQ(TagsOf(saved.sRevIccData, saved.iRevIccDataLen), (std::vector<unsigned>{0x95, 0x9F1E, 0x9F10, 0x9F36}));
    EXPECT_EQ(stTransCtrl.iTransNum, 0);

    // The next run sends the 0400 with those bytes in field 55.
    int reversal = -1;
    Start([&] { reversal = ReverseProc(0); });
    ASSERT_TRUE(Finish(20000));
    EXPECT_EQ(reversal, 0);
    EXPECT_LT(File_Exist("dup_file"), 0);
    std::vector<std::string> records = host.Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_TRUE(Has(records.back(), R"("mti": "0400")")) << records.back();
    const std::string& icc = records[records.size() - 2];
    EXPECT_TRUE(Has(icc, R"("icc_order": ["95", "9F1E", "9F10", "9F36"])")) << icc;
    // Tag 9F36 is the last one in the list, so its value is the last two bytes of the buffer.
    EXPECT_TRUE(Has(icc, "\"9F36\": \"" + HexOf(saved.sRevIccData + saved.iRevIccDataLen - 2, 2) + "\"")) << icc;
}

TEST_F(ChipOnline, ContactlessPaymentTakesTheKernelsRoadAndNeedsNoHost) {
    ASSERT_TRUE(oslayer::payment::TapCard(Card("ecash.card")));
    stTransCtrl.bSignedOn = 1;
    NewSale(66, "150");
    stTemp.iTransNo = 66;
    int r = -1;
    Start([&] { r = EcQuickPay(); });
    Type({KEY_ENTER});
    ASSERT_TRUE(Finish(30000));
    EXPECT_EQ(r, 0);
    EXPECT_EQ(oslayer::payment::CardBalance(), 9850);
    ASSERT_EQ(stTransCtrl.iTransNum, 1);
    ST_TRANS_RECORD record{};
    ASSERT_EQ(ReadLogRecord(0, &record), 0);
    EXPECT_EQ(record.iTransNo, 66);
    EXPECT_EQ(TagsOf(record.sIccData, record.ucIccDataLen).front(), 0x9F74u);  // list C
    EXPECT_LT(File_Exist("dup_file"), 0);
    // E-cash receipts carry the whole card number, as offline sales do.
    EXPECT_TRUE(Has(Receipts(), U8(u8"电子现金消费"))) << Receipts();
}

}  // namespace

namespace {

// The CA key of the SDA card, as the parameter download would store it.
EMV_CAPK SdaCaKey() {
    std::ifstream in(Card("sda_ca.key"));
    std::map<std::string, std::string> items;
    std::string name, value;
    // The file holds pairs of a name and a value separated by blanks; a name that starts with #
    // takes the rest of its line with it as a comment.
    while (in >> name) {
        if (name[0] == '#') {
            std::getline(in, value);
            continue;
        }
        in >> items[name];
    }
    EMV_CAPK key{};
    Bytes rid = Hex(items["rid"]), modulus = Hex(items["modulus"]), exponent = Hex(items["exponent"]);
    memcpy(key.RID, rid.data(), 5);
    // The index is written in hex, hence base 16. The lengths below go into one byte each, so a
    // modulus may have up to 255 bytes.
    key.KeyID = static_cast<uint8_t>(std::stoi(items["index"], nullptr, 16));
    key.HashInd = key.ArithInd = 1;
    key.ModulLen = static_cast<uint8_t>(modulus.size());
    memcpy(key.Modul, modulus.data(), modulus.size());
    key.ExponentLen = static_cast<uint8_t>(exponent.size());
    memcpy(key.Exponent, exponent.data(), exponent.size());
    return key;
}

// The SDA card with one record line changed by `edit` (line, its text).
std::string EditedSdaCard(const std::function<void(int, std::string&)>& edit, const char* base = "debit_sda.card") {
    // The path depends on the base card alone, so a new call replaces the card made from the same
    // base before; it has to be inserted before the next one is made.
    std::string path = testsupport::DeviceRoot() + "/edited_" + base;
    std::ifstream in(Card(base));
    std::ofstream out(path);
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        edit(n, line);
        out << line << "\n";
    }
    return path;
}

TEST_F(ChipTerminal, StaticDataAuthenticationChecksTheIssuerCertificateAndTheSignedRecords) {
    EMV_CAPK key = SdaCaKey();
    // Swaps one hex digit for another, so the data changes while the lengths stay right, and the
    // failure comes from the cryptographic check, not from parsing.
    auto flip = [](std::string& text, size_t at) { text[at] = text[at] == '0' ? '1' : '0'; };
    const struct {
        const char* name;
        bool withKey;
        std::function<void(int, std::string&)> edit;
        uint8_t tvr0;  // first TVR byte: 80 not performed, 40 failed, 20 data missing
        bool dac;
    } cases[] = {
        {"valid", true, [](int, std::string&) {}, 0x00, true},
        {"no CA key", false, [](int, std::string&) {}, 0x80, false},
        {"signed record changed", true,
         [](int, std::string& l) { if (l.rfind("record 1 1 ", 0) == 0) l.replace(l.size() - 2, 2, "02"); }, 0x40, false},
        {"certificate changed", true, [&](int, std::string& l) { if (l.rfind("record 1 3 ", 0) == 0) flip(l, 40); }, 0x40, false},
        {"signature changed", true, [&](int, std::string& l) { if (l.rfind("record 1 4 ", 0) == 0) flip(l, 40); }, 0x40, false},
        {"signature missing", true,
         [](int, std::string& l) { if (l.rfind("record 1 4 ", 0) == 0) l = "record 1 4 70055F30020201"; }, 0x60, false},
    };
    for (const auto& c : cases) {
        // The kernel keeps its keys from one case to the next, so the key is taken out first; the
        // "no CA key" case depends on it.
        EmvLib_DelCapk(key.KeyID, key.RID);
        if (c.withKey) {
            ASSERT_EQ(EmvLib_AddCapk(&key), 0);
        }
        ASSERT_TRUE(oslayer::payment::InsertCard(EditedSdaCard(c.edit))) << c.name;
        NewSale(1, "100");
        int r = -1;
        Start([&] { r = InsertCardProc(); });
        Type({KEY_ENTER});
        ASSERT_TRUE(Finish(20000)) << c.name;
        EXPECT_EQ(r, 0) << c.name;  // the outcome goes into the TVR, not the result
        uint8_t value[128];
        int n = 0;
        ASSERT_EQ(EmvLib_GetTLV(0x95, value, &n), 0) << c.name;
        // E0 picks the bits 80, 40 and 20; a missing signature sets two of them, 20 and 40, hence
        // the expected 60.
        EXPECT_EQ(value[0] & 0xE0, c.tvr0) << c.name;
        // Tag 9F45 comes out of the recovered signature, so it must be absent unless the check
        // succeeded.
        EXPECT_EQ(EmvLib_GetTLV(0x9F45, value, &n) == 0, c.dac) << c.name;
        if (c.dac) {
            EXPECT_EQ(HexOf(value, n), "DAC1");
        }
        oslayer::payment::RemoveCard();
    }
}

}  // namespace

namespace {

// A host answer "01" (refer to the card issuer): the operator is asked,
// and the card follows the operator's choice; with the referral switched
// off in TermInfo.dat the sale is declined without a question.
TEST_F(ChipTerminal, ReferralAsksTheOperatorAndTheCardFollowsTheChoice) {
    const struct {
        int choice;  // 0: referral switched off
        int result;
        const char* arc;
    } cases[] = {{'1', 0, "00"}, {'2', 2, "01"}, {0, 2, "01"}};
    for (const auto& c : cases) {
        File_Remove("dup_file");
        glTermInfo[35] = c.choice ? 1 : 0;
        ChipAcquirer host({"approve", "decline:01"}, {});
        SignOn(host);
        ASSERT_TRUE(oslayer::payment::InsertCard(Card("debit.card")));
        NewSale(1, "1500");
        int r = -1;
        Start([&] {
            if (GetCard(3) != 0) return;
            SetTxnFields("0200", "000000");
            SaveReversalData();
            r = ProcEmvTran();
        });
        Type({KEY_ENTER});
        if (c.choice) {
            // Two screens follow each other: the request to call the bank with the card number,
            // then the choice.
            std::wstring shown = ScreenWhenWaiting();
            EXPECT_NE(shown.find(L"请与银行联系"), std::wstring::npos) << c.choice;
            EXPECT_NE(shown.find(L"6222021234567890123"), std::wstring::npos) << c.choice;
            Type({KEY_ENTER});
            shown = ScreenWhenWaiting();
            EXPECT_NE(shown.find(L"1.接受交易"), std::wstring::npos) << c.choice;
            Type({c.choice});
        }
        ASSERT_TRUE(Finish(30000));
        EXPECT_EQ(r, c.result) << c.choice;
        uint8_t arc[128];
        int n = 0;
        ASSERT_EQ(EmvLib_GetTLV(0x8A, arc, &n), 0);
        // Accepting replaces the host's 01 with 00 for the card; a refusal and a switched-off
        // question pass 01 on.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(arc), 2), c.arc) << c.choice;
        oslayer::payment::RemoveCard();
    }
    // The table is global and the last case left the question off, which would change later tests.
    glTermInfo[35] = 1;
}

}  // namespace

namespace {

TEST_F(ChipTerminal, TapReadsTheCardsOwnLogBeforeTheTransaction) {
    // The e-cash card with a log entry (file 11, up to three records) that holds two records.
    std::string card = testsupport::DeviceRoot() + "/ecash_log.card";
    {
        std::ifstream in(Card("ecash.card"));
        std::ofstream out(card);
        std::string line;
        // 9F4D 02 0B 03 inside the new select answer is the log entry: 0B is file 11 and 03 the
        // number of records. The lengths of the templates around it have to count it as well.
        while (std::getline(in, line))
            out << (line.rfind("select ", 0) == 0
                        ? "select A000000333010106 6F2F8408A000000333010106A523500A50424F43204543415348870101"
                          "9F38099F02069F37049F6604BF0C059F4D020B03"
                        : line)
                << "\n";
        out << "record 11 1 9A032612279F02060000000001009C0100\n";
        out << "record 11 2 9A032612269F02060000000005009C0100\n";
    }
    const struct {
        std::string card;
        int records;
    } cases[] = {{card, 2}, {Card("ecash.card"), 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(oslayer::payment::TapCard(c.card));
        unsigned char uid[16] = {}, info[64] = {};
        ASSERT_EQ(Picc_Open(), 0);
        ASSERT_EQ(Picc_Check('A', uid, info), 0);  // the reader activates the card in its field
        EmvLib_TransInit();
        // The result is the number of records found, 2 and not the 3 announced; a card without a
        // log entry gives 0 and no error.
        EXPECT_EQ(EmvLib_AppSelForLog(2), c.records) << c.card;
        EXPECT_EQ(EmvLib_AppSelForLog(1), -1);
        oslayer::payment::RemoveCard();
    }
}

}  // namespace

namespace {

TEST_F(ChipTerminal, DynamicDataAuthenticationChecksTheCardKeyAndItsSignedAnswer) {
    EMV_CAPK key = SdaCaKey();
    ASSERT_EQ(EmvLib_AddCapk(&key), 0);
    auto flip = [](std::string& text, size_t at) { text[at] = text[at] == '0' ? '1' : '0'; };
    const struct {
        const char* name;
        std::function<void(int, std::string&)> edit;
        uint8_t tvr0;  // first TVR byte: 08 DDA failed, 20 data missing
    } cases[] = {
        {"valid", [](int, std::string&) {}, 0x00},
        {"signed answer changed", [&](int, std::string& l) { if (l.rfind("raw 00880000 ", 0) == 0) flip(l, 30); }, 0x08},
        {"card key certificate changed", [&](int, std::string& l) { if (l.rfind("record 1 4 ", 0) == 0) flip(l, 40); }, 0x08},
        {"signed record changed",
         [](int, std::string& l) { if (l.rfind("record 1 1 ", 0) == 0) l.replace(l.size() - 2, 2, "02"); }, 0x08},
        {"card key certificate missing",
         [](int, std::string& l) { if (l.rfind("record 1 4 ", 0) == 0) l = "record 1 4 70055F30020201"; }, 0x28},
    };
    // The signed answer is what the card returns to the command 00 88 00 00. A changed static
    // record fails as well, because the hash in the card key's certificate covers it.
    for (const auto& c : cases) {
        ASSERT_TRUE(oslayer::payment::InsertCard(EditedSdaCard(c.edit, "debit_dda.card"))) << c.name;
        NewSale(1, "100");
        int r = -1;
        Start([&] { r = InsertCardProc(); });
        Type({KEY_ENTER});
        ASSERT_TRUE(Finish(20000)) << c.name;
        EXPECT_EQ(r, 0) << c.name;
        uint8_t value[128];
        int n = 0;
        ASSERT_EQ(EmvLib_GetTLV(0x95, value, &n), 0) << c.name;
        // E8 adds 08, failed dynamic authentication, to the mask; a missing certificate sets 20
        // and 08, hence 28, and the bits 80 and 40 must stay clear.
        EXPECT_EQ(value[0] & 0xE8, c.tvr0) << c.name;
        // Tag 9F4C is recovered from the card's signature, so it must be there in the valid case
        // alone.
        bool number = EmvLib_GetTLV(0x9F4C, value, &n) == 0;
        EXPECT_EQ(number, c.tvr0 == 0) << c.name;
        if (number) {
            EXPECT_EQ(HexOf(value, n), "1122334455667788");
        }
        oslayer::payment::RemoveCard();
    }
}

}  // namespace
