// Tag-length-value data of the chip: the walker shared by every reader of
// card and host TLV, and the fixed tag lists that ICC data is built from.
#pragma once

#include <cstdint>

// One object: tag, value, length. A nonzero result ends the walk.
typedef int (*TlvHandler)(unsigned tag, const uint8_t* value, int length);

// Reads one object at *position of `remaining` bytes, advancing *position.
// 0; -1 no room for the tag or length; -2 the value runs past the end.
int WalkTlv(const uint8_t** position, int remaining, TlvHandler handler, int walkInside);
// Walks every object of `data` the same way; 0 or the first negative result.
int WalkTlvAll(const uint8_t* data, int length, TlvHandler handler, int walkInside);

struct TagItem {
    uint16_t tag;
    uint8_t mandatory;
};
enum TagListId { TAGS_A, TAGS_B, TAGS_C, TAGS_D, TAGS_E, TAGS_F, TAGS_G };

// Builds the TLV data of a list from the kernel's tags into `buffer` of
// `capacity` bytes. 0, or 2 (and length 0) when a mandatory tag is missing
// or the data would not fit.
int PackTagList(TagListId list, uint8_t* buffer, int* length, int capacity);
// Appends one object in the list's form (tag, 1-byte or 0x81 length, value);
// false when it does not fit.
bool AppendTlv(uint8_t* buffer, int* length, int capacity, unsigned tag, const uint8_t* value, int valueLength);
