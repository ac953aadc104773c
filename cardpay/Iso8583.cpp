/*
 * Converts a flat message structure to and from the ISO 8583 wire form by walking a field table
 * and the structure in step. Each defined entry owns a slot of maximum + 2 bytes, an unused entry
 * owns none, and the bitmap has 16 bytes after the head. iPack8583 turns the filled slots into
 * fields with iPackField and derives the bitmap from them; iUnPack8583 reads the bitmap and fills
 * the slots of its set bits with iUnPackField. A change to a table entry therefore moves every
 * later slot, and the structure has to follow. The global bField62Bin switches one field's
 * definition for both directions.
 */
#include "Iso8583.h"

#include <cstddef>
#include <cstring>

#include "PayGlobals.h"

namespace {
constexpr FieldDef A(uint8_t type, uint8_t length, uint32_t maximum) { return FieldDef{type, length, maximum}; }
constexpr FieldDef U = {FT_UNUSED, FL_FIXED, 0};
}  // namespace

// Entry n describes field n + 1.
const FieldDef FieldDefTable[65] = {
    A(FT_BINARY, FL_FIXED, 8),  // 1 bitmap
    A(FT_BCD, FL_LL, 19),       // 2
    A(FT_BCD, FL_FIXED, 6),     // 3
    A(FT_BCD, FL_FIXED, 12),    // 4
    U, U, U, U, U, U,           // 5-10
    A(FT_BCD, FL_FIXED, 6),     // 11
    A(FT_BCD, FL_FIXED, 6),     // 12
    A(FT_BCD, FL_FIXED, 4),     // 13
    A(FT_BCD, FL_FIXED, 4),     // 14
    A(FT_BCD, FL_FIXED, 4),     // 15
    U, U, U, U, U, U,           // 16-21
    A(FT_BCD, FL_FIXED, 4),     // 22
    A(FT_BCD, FL_FIXED, 3),     // 23
    U,                          // 24
    A(FT_BCD, FL_FIXED, 2),     // 25
    A(FT_BCD, FL_FIXED, 2),     // 26
    U, U, U, U, U,              // 27-31
    A(FT_BCD, FL_LL, 11),       // 32
    U, U,                       // 33-34
    A(FT_BCD, FL_LL, 37),       // 35
    A(FT_BCD, FL_LLL, 104),     // 36
    A(FT_ASCII, FL_FIXED, 12),  // 37
    A(FT_ASCII, FL_FIXED, 6),   // 38
    A(FT_ASCII, FL_FIXED, 2),   // 39
    U,                          // 40
    A(FT_ASCII, FL_FIXED, 8),   // 41
    A(FT_ASCII, FL_FIXED, 15),  // 42
    U,                          // 43
    A(FT_ASCII, FL_LL, 25),     // 44
    U, U, U,                    // 45-47
    A(FT_BCD, FL_LLL, 322),     // 48
    A(FT_ASCII, FL_FIXED, 3),   // 49
    U, U,                       // 50-51
    A(FT_BINARY, FL_FIXED, 8),  // 52
    A(FT_BCD, FL_FIXED, 16),    // 53
    A(FT_ASCII, FL_LLL, 40),    // 54
    A(FT_BINARY, FL_LLL, 255),  // 55
    U, U,                       // 56-57
    A(FT_ASCII, FL_LLL, 100),   // 58
    U,                          // 59
    A(FT_BCD, FL_LLL, 128),     // 60
    A(FT_BCD, FL_LLL, 512),     // 61
    A(FT_ASCII, FL_LLL, 512),   // 62
    A(FT_ASCII, FL_LLL, 163),   // 63
    A(FT_BINARY, FL_FIXED, 8),  // 64
    A(FT_END, FL_FIXED, 0),
};

const FieldDef HeadDefTable[2] = {A(FT_BCD, FL_FIXED, 4), A(FT_END, FL_FIXED, 0)};
// The maximum equals that of the table entry it stands in for, so the slot keeps its 514 bytes
// whichever definition is in force.
const FieldDef Field62BinDef = A(FT_BINARY, FL_LLL, 512);
int bField62Bin = 0;

// The slots follow from the tables; the structure must stay in step.
static_assert(offsetof(ISO8583_MSG, sField2) == 6 + 16);
// Counted from the end: field 64 takes 8 + 2 bytes, field 63 takes 163 + 2 and field 62 takes 512
// + 2.
static_assert(offsetof(ISO8583_MSG, sField62) == sizeof(ISO8583_MSG) - 10 - 165 - 514);
static_assert(offsetof(ISO8583_MSG, sField64) == sizeof(ISO8583_MSG) - 10);

namespace {

// Characters that are no hex digit give their low four bits, so '=' (0x3D) packs as 13, the same
// nibble as 'D'. Unpacking as FT_BCD returns 'D' for both.
int Nibble(char c, bool digitsOnly) {
    if (digitsOnly) return c & 0x0F;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c & 0x0F;
}

// In digits-only mode the values 10 to 15 become the characters after '9', so 13 gives '=' and not
// 'D'.
char NibbleChar(int v, bool digitsOnly) {
    if (digitsOnly) return static_cast<char>('0' + v);
    return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10);
}

const FieldDef& DefOf(const FieldDef* fields, int position) {
    if (position == 61 && bField62Bin) return Field62BinDef;  // entry 61 is field 62
    return fields[position];
}

}  // namespace

// A binary slot starts with a two-byte length, high byte first; the other types hold
// zero-terminated text. Length zero means the field is absent, so a present but empty field cannot
// be sent.
int iPackField(const FieldDef& def, const uint8_t* slot, uint8_t* out, int* outLength) {
    *outLength = 0;
    if (def.dataType == FT_UNUSED || def.dataType == FT_END) return 0;
    int length = 0;
    const uint8_t* data = slot;
    if (def.dataType == FT_BINARY) {
        length = slot[0] << 8 | slot[1];
        data = slot + 2;
    } else {
        // The scan stays within the slot but can reach maximum + 1, so text that is too long or
        // unterminated is refused below and not silently cut.
        length = static_cast<int>(strnlen(reinterpret_cast<const char*>(slot), def.maximum + 2));
    }
    if (length == 0) return 0;
    if (static_cast<uint32_t>(length) > def.maximum) return -1;
    int n = 0;
    if (def.lengthType == FL_LL) {
        // The prefix is BCD and counts characters, not packed bytes: 19 digits give 0x19 though
        // the body takes 10 bytes. With LLL, 104 gives 0x01 0x04.
        out[n++] = static_cast<uint8_t>((length / 10 % 10) << 4 | length % 10);
    } else if (def.lengthType == FL_LLL) {
        out[n++] = static_cast<uint8_t>(length / 100 % 10);
        out[n++] = static_cast<uint8_t>((length / 10 % 10) << 4 | length % 10);
    }
    bool fixed = def.lengthType == FL_FIXED;
    const char* text = reinterpret_cast<const char*>(data);
    switch (def.dataType) {
    case FT_ASCII:
        memcpy(out + n, data, static_cast<size_t>(length));
        if (fixed) memset(out + n + length, ' ', def.maximum - static_cast<uint32_t>(length));
        n += fixed ? static_cast<int>(def.maximum) : length;
        break;
    case FT_BINARY:
        memcpy(out + n, data, static_cast<size_t>(length));
        if (fixed) memset(out + n + length, 0, def.maximum - static_cast<uint32_t>(length));
        n += fixed ? static_cast<int>(def.maximum) : length;
        break;
    case FT_BCD:
    case FT_DIGITS: {
        bool digits = def.dataType == FT_DIGITS;
        if (!fixed) {
            // Variable BCD is left-aligned: "12345" becomes 12 34 50, and the prefix of 5 tells
            // the reader to ignore the last nibble.
            int bytes = (length + 1) / 2;
            for (int i = 0; i < bytes; ++i) {
                int high = Nibble(text[2 * i], digits);
                int low = 2 * i + 1 < length ? Nibble(text[2 * i + 1], digits) : 0;
                out[n + i] = static_cast<uint8_t>(high << 4 | low);
            }
            n += bytes;
        } else {
            // With a maximum of 6, "45" becomes 00 00 45; with a maximum of 3, "123" becomes 01
            // 23. The zeroed bytes supply the leading digits.
            int bytes = static_cast<int>(def.maximum + 1) / 2;
            memset(out + n, 0, static_cast<size_t>(bytes));
            // Right-aligned: pairs from the end; an odd count leaves the first alone in a low nibble.
            int k = bytes - 1;
            for (int i = length - 1; i >= 0 && k >= 0; i -= 2, --k) {
                int low = Nibble(text[i], digits);
                int high = i - 1 >= 0 ? Nibble(text[i - 1], digits) : 0;
                out[n + k] = static_cast<uint8_t>(high << 4 | low);
            }
            n += bytes;
        }
        break;
    }
    default:
        break;
    }
    *outLength = n;
    return 1;
}

// Text is stored without a terminator, so the caller must hand in a zeroed slot. Nothing is
// written to the slot before the length has been checked against both the maximum and the bytes
// available.
int iUnPackField(const FieldDef& def, const uint8_t* in, int available, uint8_t* slot, int* consumed) {
    *consumed = 0;
    int n = 0;
    uint32_t length = def.maximum;
    if (def.lengthType == FL_LL) {
        if (available < 1) return -5;
        length = static_cast<uint32_t>((in[0] >> 4) * 10 + (in[0] & 0x0F));
        n = 1;
    } else if (def.lengthType == FL_LLL) {
        if (available < 2) return -5;
        length = static_cast<uint32_t>((in[0] & 0x0F) * 100 + (in[1] >> 4) * 10 + (in[1] & 0x0F));
        n = 2;
    }
    if (length > def.maximum) return -1;
    bool fixed = def.lengthType == FL_FIXED;
    // For BCD the length counts digits, so the bytes are half of it, rounded up.
    int bodyBytes = (def.dataType == FT_BCD || def.dataType == FT_DIGITS)
                        ? static_cast<int>(fixed ? (def.maximum + 1) / 2 : (length + 1) / 2)
                        : static_cast<int>(length);
    if (n + bodyBytes > available) return -5;
    const uint8_t* body = in + n;
    switch (def.dataType) {
    case FT_ASCII:
        memcpy(slot, body, length);
        break;
    case FT_BINARY:
        slot[0] = static_cast<uint8_t>(length >> 8);
        slot[1] = static_cast<uint8_t>(length);
        memcpy(slot + 2, body, length);
        break;
    case FT_BCD:
    case FT_DIGITS: {
        bool digits = def.dataType == FT_DIGITS;
        // An odd fixed field has its padding nibble in front: 01 23 with a maximum of 3 skips the
        // 0 and gives "123". The short value 00 00 45 of a six-digit field comes back as "000045".
        int skip = fixed && (def.maximum % 2) ? 1 : 0;
        for (uint32_t i = 0; i < length; ++i) {
            uint32_t nibble = i + static_cast<uint32_t>(skip);
            int v = nibble % 2 == 0 ? body[nibble / 2] >> 4 : body[nibble / 2] & 0x0F;
            slot[i] = static_cast<uint8_t>(NibbleChar(v, digits));
        }
        break;
    }
    default:
        break;
    }
    *consumed = n + bodyBytes;
    return 0;
}

int iPack8583(const FieldDef* head, const FieldDef* fields, const void* source, uint8_t* out, int* outLength,
              int capacity) {
    *outLength = 0;
    const uint8_t* src = static_cast<const uint8_t*>(source);
    // The message is built in a work area and copied out only when it fits
    // `capacity`: nothing is ever written past the caller's message area.
    uint8_t work[4096];
    // Holds one packed field. The longest in the table is 512 bytes plus a two-byte prefix; a
    // larger maximum must still fit here.
    uint8_t scratch[1040];
    int n = 0;
    for (const FieldDef* h = head; h->dataType != FT_END; ++h) {
        int len = 0;
        // Head entries have no bitmap bit to mark them absent, so an empty one is an error as
        // well.
        if (iPackField(*h, src, scratch, &len) != 1) return -1;
        memcpy(work + n, scratch, static_cast<size_t>(len));
        n += len;
        src += h->maximum + 2;
    }
    const int bitmapLength = 8;
    uint8_t bitmap[16] = {};
    int bitmapAt = n;
    // Room for both bitmaps is reserved, since the need for the second is known only after the
    // last field. The bitmap in the source structure is skipped, not read.
    n += 2 * bitmapLength;
    src += 2 * bitmapLength;
    int position = 1;
    bool any = false;
    for (; position < 16 * bitmapLength; ++position) {
        if (fields[position].dataType == FT_END) break;
        if (fields[position].dataType == FT_UNUSED) continue;
        int len = 0;
        int r = iPackField(DefOf(fields, position), src, scratch, &len);
        if (r < 0) return -2;
        if (r == 1) {
            if (n + len > static_cast<int>(sizeof work)) return -6;
            // Entry n maps to bit n from the left: position 1 (field 2) sets 0x40 in byte 0, and
            // position 61 (field 62) sets 0x04 in byte 7.
            bitmap[position / 8] |= static_cast<uint8_t>(0x80 >> (position % 8));
            memcpy(work + n, scratch, static_cast<size_t>(len));
            n += len;
            any = true;
        }
        // The step comes from the table even for an empty slot or the binary field 62, or every
        // later slot would be read from the wrong place.
        src += fields[position].maximum + 2;
    }
    // The walk must end on a whole bitmap. The 65-entry table puts its end mark at position 64,
    // which passes; one entry more or less fails.
    if (position % (8 * bitmapLength) != 0) return -3;
    if (!any) return -7;
    bool secondary = false;
    for (int i = 8; i < 16; ++i) secondary = secondary || bitmap[i];
    if (!secondary) {
        // Without a field above 64 the second bitmap is dropped and the fields move down 8 bytes;
        // source and target overlap, hence memmove.
        memmove(work + bitmapAt + bitmapLength, work + bitmapAt + 2 * bitmapLength,
                static_cast<size_t>(n - bitmapAt - 2 * bitmapLength));
        n -= bitmapLength;
        memcpy(work + bitmapAt, bitmap, bitmapLength);
    } else {
        // The first bit announces the second bitmap; the reader relies on it to find where the
        // fields start.
        bitmap[0] |= 0x80;
        memcpy(work + bitmapAt, bitmap, 16);
    }
    if (n > capacity) return -6;
    memcpy(out, work, static_cast<size_t>(n));
    *outLength = n;
    return 0;
}

// Slots of absent fields are passed over, not cleared, so the destination must be zeroed
// beforehand. After an error, the slots filled up to then keep their values.
int iUnPack8583(const FieldDef* head, const FieldDef* fields, const uint8_t* in, int length, void* destination) {
    uint8_t* dst = static_cast<uint8_t*>(destination);
    int used = 0;
    for (const FieldDef* h = head; h->dataType != FT_END; ++h) {
        int consumed = 0;
        if (iUnPackField(*h, in + used, length - used, dst, &consumed) != 0) return -1;
        used += consumed;
        dst += h->maximum + 2;
    }
    if (length - used < 8) return -5;
    int bitmapLength = (in[used] & 0x80) ? 16 : 8;
    if (length - used < bitmapLength) return -5;
    const uint8_t* bitmap = in + used;
    memcpy(dst, bitmap, static_cast<size_t>(bitmapLength));
    used += bitmapLength;
    // The structure reserves 16 bytes for the bitmap even when only 8 arrived.
    dst += 16;
    for (int position = 1; position < bitmapLength * 8; ++position) {
        // A 16-byte bitmap needs a table of 128 positions; with FieldDefTable the walk meets the
        // end mark at position 64 and the message is refused.
        if (fields[position].dataType == FT_END) return -2;
        bool set = bitmap[position / 8] & (0x80 >> (position % 8));
        if (fields[position].dataType == FT_UNUSED) {
            // An unused entry has no known length, so the start of the next field could not be
            // found.
            if (set) return -3;
            continue;
        }
        if (set) {
            int consumed = 0;
            int r = iUnPackField(DefOf(fields, position), in + used, length - used, dst, &consumed);
            if (r == -5) return -5;
            if (r != 0) return -4;
            used += consumed;
        }
        dst += fields[position].maximum + 2;
    }
    // Bytes left over mean that bitmap and data disagree, so the message fails although all its
    // slots are filled.
    return used == length ? 0 : -5;
}
