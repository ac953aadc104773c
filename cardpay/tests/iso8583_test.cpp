/*
 * Packs and unpacks single fields and whole messages through the field tables, and checks the wire
 * bytes, the restored text and the return codes of refusals. The field cases call iPackField and
 * iUnPackField directly. The message cases mostly start from Request, which fills four fields, and
 * run the packed bytes back through iUnPack8583. The global bField62Bin changes how field 62 is
 * unpacked, so a test that sets it must clear it again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Iso8583.h"
#include "PayGlobals.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const char* hex) {
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        // A space moves on by one character: --i and the loop's += 2 give +1, so "02 00" is read
        // at 0, skipped at 2 and read again at 3.
        if (hex[i] == ' ') {
            --i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    }
    return out;
}

// One field packed alone and unpacked again.
struct FieldCase {
    int field;
    std::string value;  // text, or for binary fields the bytes
    const char* wire;   // hex
    std::string back;   // what unpacking gives
};

TEST(Iso8583, FieldsPackAndUnpackAsATable) {
    // Padding differs by field. Field 4 fills "100" with zeros on the left to 12 digits. Field 2
    // has 19 digits, so a 0 fills the last byte on the right, and the prefix 19 keeps it out of
    // the result. In field 35 '=' travels as the nibble D and comes back as D. Field 60 counts
    // digits in its prefix, not bytes.
    const FieldCase cases[] = {
        {2, "6222021234567890123", "19 62 22 02 12 34 56 78 90 12 30", "6222021234567890123"},
        {4, "100", "00 00 00 00 01 00", "000000000100"},
        {23, "001", "00 01", "001"},
        {35, "6222=2512", "09 62 22 D2 51 20", "6222D2512"},
        {41, "ABCD", "41 42 43 44 20 20 20 20", "ABCD    "},
        {44, "AB", "02 41 42", "AB"},
        {60, "22000001", "00 08 22 00 00 01", "22000001"},
        {48, std::string(120, '1'), nullptr, std::string(120, '1')},
        {63, "CUP", "00 03 43 55 50", "CUP"},
    };
    for (const auto& c : cases) {
        // The table begins with field 1, so entries 54, 63 and 40 used below are fields 55, 64 and
        // 41.
        const FieldDef& def = FieldDefTable[c.field - 1];
        uint8_t slot[600] = {};
        memcpy(slot, c.value.data(), c.value.size());
        uint8_t out[600];
        int length = 0;
        ASSERT_EQ(iPackField(def, slot, out, &length), 1) << c.field;
        if (c.wire) {
            EXPECT_EQ(Bytes(out, out + length), Hex(c.wire)) << c.field;
        }
        uint8_t back[600] = {};
        int consumed = 0;
        ASSERT_EQ(iUnPackField(def, out, length, back, &consumed), 0) << c.field;
        EXPECT_EQ(consumed, length) << c.field;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back)), c.back) << c.field;
    }
    // Binary: a two-byte length in the slot.
    uint8_t slot[300] = {0, 30};
    // The slot holds its length in binary (0, 30), the wire in BCD (00 30), so 30 data bytes
    // become 32.
    memset(slot + 2, 0xAB, 30);
    uint8_t out[300];
    int length = 0;
    ASSERT_EQ(iPackField(FieldDefTable[54], slot, out, &length), 1);
    EXPECT_EQ(length, 32);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x30);
    // Field 64 has a fixed length: the 0, 8 at the head of the slot is not sent.
    uint8_t mac[10] = {0, 8, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(iPackField(FieldDefTable[63], mac, out, &length), 1);
    EXPECT_EQ(Bytes(out, out + length), Hex("0102030405060708"));
    uint8_t empty[10] = {};
    // 0 means an empty slot, as against 1 for a packed field and -1 for nine characters in a field
    // of eight.
    EXPECT_EQ(iPackField(FieldDefTable[40], empty, out, &length), 0);
    uint8_t tooLong[20] = "123456789";
    EXPECT_EQ(iPackField(FieldDefTable[40], tooLong, out, &length), -1);
}

ISO8583_MSG Request() {
    ISO8583_MSG m{};
    strcpy(m.szMsgCode, "0200");
    strcpy(m.sField3, "000000");
    strcpy(m.sField11, "000123");
    strcpy(m.sField41, "12345678");
    m.sField64[1] = 8;
    memset(m.sField64 + 2, 0x11, 8);
    return m;
}

TEST(Iso8583, MessagesRoundTripWithThePrimaryBitmapOnly) {
    ISO8583_MSG m = Request();
    uint8_t out[1100];
    int length = 0;
    ASSERT_EQ(iPack8583(HeadDefTable, FieldDefTable, &m, out, &length), 0);
    // After the type 0200 the bitmap has field 3 as 20 in its first byte, field 11 as 20 in the
    // second, field 41 as 80 in the sixth and field 64 as 01 in the last.
    EXPECT_EQ(Bytes(out, out + 10), Hex("02 00 20 20 00 00 00 80 00 01"));
    EXPECT_EQ(length, 2 + 8 + 3 + 3 + 8 + 8);
    ISO8583_MSG back{};
    ASSERT_EQ(iUnPack8583(HeadDefTable, FieldDefTable, out, length, &back), 0);
    EXPECT_STREQ(back.szMsgCode, "0200");
    EXPECT_STREQ(back.sField11, "000123");
    EXPECT_STREQ(back.sField41, "12345678");
    EXPECT_EQ(back.sField64[1], 8);
    // Faults of a reply.
    Bytes reply(out, out + length);
    reply.push_back(0);
    EXPECT_EQ(iUnPack8583(HeadDefTable, FieldDefTable, reply.data(), static_cast<int>(reply.size()), &back), -5);
    reply.pop_back();
    Bytes secondary = Hex("0210 80000000000000000000000000000000");  // a secondary bitmap
    EXPECT_EQ(iUnPack8583(HeadDefTable, FieldDefTable, secondary.data(), static_cast<int>(secondary.size()), &back), -2);
    reply[2] = 0x28;   // field 5 set
    EXPECT_EQ(iUnPack8583(HeadDefTable, FieldDefTable, reply.data(), static_cast<int>(reply.size()), &back), -3);
    // Twelve bytes hold the type, the bitmap and two of the three bytes of field 3. Too few bytes
    // and one too many share the code -5.
    EXPECT_EQ(iUnPack8583(HeadDefTable, FieldDefTable, out, 12, &back), -5);  // cut short
}

TEST(Iso8583, PackerRefusesWhatDoesNotFit) {
    ISO8583_MSG m = Request();
    strcpy(m.sField41, "123456789");  // one above the maximum
    uint8_t out[1100];
    int length = 0;
    EXPECT_EQ(iPack8583(HeadDefTable, FieldDefTable, &m, out, &length), -2);
    m = Request();
    // Five long fields together overrun the message limit. The call passes no buffer size, so the
    // limit is the packer's own, and it has its own code apart from the -2 of a single field.
    memset(m.sField62, 'x', 512);
    memset(m.sField61, '1', 512);
    memset(m.sField63, 'y', 163);
    memset(m.sField48, '4', 322);
    m.sField55[1] = 255;
    EXPECT_EQ(iPack8583(HeadDefTable, FieldDefTable, &m, out, &length), -6);
    // A type without fields gives -7; fields without a type give -1.
    ISO8583_MSG none{};
    strcpy(none.szMsgCode, "0800");
    EXPECT_EQ(iPack8583(HeadDefTable, FieldDefTable, &none, out, &length), -7);
    ISO8583_MSG noType = Request();
    noType.szMsgCode[0] = 0;
    EXPECT_EQ(iPack8583(HeadDefTable, FieldDefTable, &noType, out, &length), -1);
}

TEST(Iso8583, LengthPrefixAboveTheMaximumIsRefused) {
    // Field 2 with a length prefix of 20.
    Bytes wire = Hex("0200 4000000000000000 20 11111111111111111111");
    // All 20 digits are present, so the data is not cut short and the prefix alone causes the -4.
    ISO8583_MSG back{};
    EXPECT_EQ(iUnPack8583(HeadDefTable, FieldDefTable, wire.data(), static_cast<int>(wire.size()), &back), -4);
}

TEST(Iso8583, Field62IsBinaryWhileTheSwitchIsSet) {
    Bytes wire = Hex("0810 0000000000000004 0003 010203");
    ISO8583_MSG back{};
    bField62Bin = 1;
    ASSERT_EQ(iUnPack8583(HeadDefTable, FieldDefTable, wire.data(), static_cast<int>(wire.size()), &back), 0);
    // Set, the switch keeps the two length bytes 00 03 in front of the data; cleared, the same
    // wire puts the data at the start of the slot.
    bField62Bin = 0;
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(back.sField62), reinterpret_cast<uint8_t*>(back.sField62) + 5),
              Hex("0003010203"));
    ISO8583_MSG text{};
    ASSERT_EQ(iUnPack8583(HeadDefTable, FieldDefTable, wire.data(), static_cast<int>(wire.size()), &text), 0);
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(text.sField62), reinterpret_cast<uint8_t*>(text.sField62) + 3),
              Hex("010203"));
}

}  // namespace
