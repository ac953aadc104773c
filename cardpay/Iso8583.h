// The ISO 8583 field engine: a message structure of one slot per defined
// field, packed to and unpacked from the wire form by walking the tables.
#pragma once

#include <cstdint>

struct FieldDef {
    uint8_t dataType;    // 0 ASCII, 1 binary, 2 BCD, 3 BCD digits only, 4 not used, 5 end
    uint8_t lengthType;  // 0 LL, 1 LLL, 2 fixed
    uint32_t maximum;    // characters (ASCII, BCD) or bytes (binary); exact for fixed
};

enum : uint8_t { FT_ASCII = 0, FT_BINARY = 1, FT_BCD = 2, FT_DIGITS = 3, FT_UNUSED = 4, FT_END = 5 };
enum : uint8_t { FL_LL = 0, FL_LLL = 1, FL_FIXED = 2 };

extern const FieldDef FieldDefTable[65];
extern const FieldDef HeadDefTable[2];
extern const FieldDef Field62BinDef;
// While 1, field 62 is packed and unpacked as binary (downloads only).
extern int bField62Bin;

// The message area of a request frame.
constexpr int kIsoMessageMax = 1007;

// 0 and the bytes written in *outLength; -1 head entry, -2 field too long,
// -3 table end misplaced, -6 the message does not fit `capacity`, -7 no field.
int iPack8583(const FieldDef* head, const FieldDef* fields, const void* source, uint8_t* out, int* outLength,
              int capacity = kIsoMessageMax);
// 0; -1 head, -2 bitmap past the table, -3 bit of an unused field, -4 length
// prefix above the maximum, -5 the fields do not use up exactly `length`.
int iUnPack8583(const FieldDef* head, const FieldDef* fields, const uint8_t* in, int length, void* destination);
// 1 packed (*outLength with prefix), 0 empty slot, -1 too long.
int iPackField(const FieldDef& def, const uint8_t* slot, uint8_t* out, int* outLength);
// 0 and *consumed; -1 length prefix above the maximum, -5 past `available`.
int iUnPackField(const FieldDef& def, const uint8_t* in, int available, uint8_t* slot, int* consumed);
