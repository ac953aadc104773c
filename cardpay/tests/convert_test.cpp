/*
 * Checks the conversions between digit texts, packed BCD and numbers, the date checks and the
 * cutting of GBK text, mostly by tables of inputs and expected results. The functions are called
 * directly, without dialog or worker. Packed inputs are often built by Bcd, which itself uses
 * AsciiToBcd, so an error there also shows in the tests for BcdToLong and the amounts. Only the
 * clock test changes shared state, and it releases the clock at its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PayConvert.h"
#include "oslayer/clock.h"

namespace {

std::vector<uint8_t> Bcd(const char* text) {
    // Rounds up, so an odd digit still gets its byte: "123" takes two.
    std::vector<uint8_t> out((strlen(text) + 1) / 2);
    AsciiToBcd(out.data(), text, static_cast<int>(strlen(text)));
    return out;
}

// An odd last digit goes into the high half and the low half is 0, as in "123" giving 12 30. A
// space becomes F, '=' D and '?' F.
TEST(PayConvert, AsciiToBcdPacksPairsAndMapsOtherCharacters) {
    struct Case {
        const char* in;
        std::vector<uint8_t> out;
    } cases[] = {
        {"1234", {0x12, 0x34}}, {"123", {0x12, 0x30}}, {"4A", {0x4A}}, {" ", {0xF0}}, {"=?", {0xDF}}, {"af", {0xAF}},
    };
    for (const auto& c : cases) EXPECT_EQ(Bcd(c.in), c.out) << c.in;
}

TEST(PayConvert, BcdToAsciiFormsReadNibbles) {
    const uint8_t in[] = {0x12, 0xAB, 0x30};
    char out[16];
    // Five digits of three bytes leave one nibble out: this form drops the last one, the
    // right-hand form drops the first and gives 2AB30.
    BcdToAsciiZ(out, in, 5);
    EXPECT_STREQ(out, "12AB3");
    BcdToAsciiRight(out, in, 5);
    EXPECT_STREQ(out, "2AB30");
    EXPECT_EQ(BcdToLong(Bcd("001234").data(), 3), 1234ul);
    uint8_t packed[3];
    EXPECT_EQ(LongToBcd(packed, 9876, 3), 3);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 3), (std::vector<uint8_t>{0x00, 0x98, 0x76}));
}

// All nines plus 1 leaves zeros and returns the carry. In the second sum 1995 + 7 = 2002, so the
// carry passes from the last byte into the one before it.
TEST(PayConvert, BcdAddCarriesOutOfTheFirstByte) {
    uint8_t acc[6] = {0x99, 0x99, 0x99, 0x99, 0x99, 0x99};
    const uint8_t one[6] = {0, 0, 0, 0, 0, 1};
    EXPECT_EQ(BcdAdd(acc, one, 6), 1);
    EXPECT_EQ(IsAllZero(acc, 6), 1);
    uint8_t sum[6] = {0, 0, 0, 0, 0x19, 0x95};
    const uint8_t add[6] = {0, 0, 0, 0, 0x00, 0x07};
    EXPECT_EQ(BcdAdd(sum, add, 6), 0);
    EXPECT_EQ(sum[4], 0x20);
    EXPECT_EQ(sum[5], 0x02);
}

TEST(PayConvert, AmountTexts) {
    struct Case {
        const char* digits;
        const char* text;
    } cases[] = {{"000000000005", "0.05"}, {"000000012345", "123.45"}, {"000000000000", "0.00"}, {"100000000000", "1000000000.00"}};
    for (const auto& c : cases) {
        char out[32];
        BcdAmountToText(Bcd(c.digits).data(), out);
        EXPECT_STREQ(out, c.text) << c.digits;
    }
    // The text grows in place from one character to four, so the buffer must have room beyond the
    // digits passed in.
    char text[32] = "7";
    InsertDecimalPoint(text);
    EXPECT_STREQ(text, "0.07");
    AmountToText(text, 12345);
    EXPECT_STREQ(text, "123.45");
    // Reading stops at the first character that is no digit or at the given length, whichever
    // comes first.
    EXPECT_EQ(DigitsToLong("0042x9", 10), 42);
    EXPECT_EQ(DigitsToLong("123456", 3), 123);
}

// 2000 is a leap year because 400 divides it, 1900 is not. Expiry is year then month, so "2513"
// and "2500" fail on the month.
TEST(PayConvert, DateTimeAndExpiryChecks) {
    struct Case {
        const char* date;
        int result;
    } dates[] = {{"20000229", 0}, {"19000229", 1}, {"20150431", 1}, {"20240229", 0}, {"20230229", 1},
                 {"20231301", 1}, {"20231200", 1}, {"2023121", 1},   {"2023a201", 1}, {"20231231", 0}};
    for (const auto& c : dates) EXPECT_EQ(CheckDate(c.date), c.result) << c.date;
    EXPECT_EQ(CheckTime("235959"), 0);
    EXPECT_EQ(CheckTime("240000"), 1);
    EXPECT_EQ(CheckTime("126000"), 1);
    EXPECT_EQ(CheckExpiry("2512"), 0);
    EXPECT_EQ(CheckExpiry("2513"), 1);
    EXPECT_EQ(CheckExpiry("2500"), 1);
}

TEST(PayConvert, GetDateTimeReadsTheDeviceClock) {
    SYSTEMTIME st{};
    st.wYear = 1999;
    st.wMonth = 12;
    st.wDay = 31;
    st.wHour = 23;
    st.wMinute = 58;
    st.wSecond = 7;
    oslayer::clock::FreezeLocalTime(&st);
    char date[9], time[7];
    GetDateTime(date, time);
    EXPECT_STREQ(date, "19991231");
    EXPECT_STREQ(time, "235807");
    st.wYear = 2026;
    // The changed year is handed over by freezing the clock again.
    oslayer::clock::FreezeLocalTime(&st);
    GetDateTime(date, time);
    EXPECT_STREQ(date, "20261231");
    // Releases the clock; otherwise later tests in the same process would still see the frozen
    // time.
    oslayer::clock::FreezeLocalTime(nullptr);
}

TEST(PayConvert, GbkTextIsNeverSplit) {
    // "消费" is four bytes; a cut inside the second character keeps the first whole.
    const char text[] = "\xCF\xFB\xB7\xD1";
    EXPECT_EQ(GbkSafeLength(text, 3), 2);
    EXPECT_EQ(GbkSafeLength(text, 4), 4);
    const char lone[] = "ab\xCF";
    // The limit of 10 lies beyond the text, yet the lead byte at its end is dropped because its
    // second half is absent.
    EXPECT_EQ(GbkSafeLength(lone, 10), 2);
    char out[3];
    // Three bytes hold one character and the NUL; the second character is left out whole and the
    // call still returns 0.
    EXPECT_EQ(WideToAnsi(L"消费", out, 3), 0);
    EXPECT_STREQ(out, "\xCF\xFB");
}

}  // namespace
