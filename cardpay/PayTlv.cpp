/*
 * Reads and builds the tag-length-value data exchanged with chip cards. WalkTlv takes one object,
 * hands it to a handler and moves the position past it; WalkTlvAll repeats this over a buffer, and
 * the two call each other to enter nested objects. In the other direction PackTagList fetches the
 * values of a fixed tag list from the EMV kernel and appends them with AppendTlv. Tags have one or
 * two bytes throughout.
 */
#include "PayTlv.h"

#include <cstring>

#include "oslayer/emvkernel.h"

namespace {

// The second value marks a tag as mandatory: without it PackTagList fails, while a missing
// optional tag is left out. The table order is the order in the packed data.
const TagItem kListA[] = {{0x9F26, 1}, {0x9F27, 1}, {0x9F10, 1}, {0x9F37, 1}, {0x9F36, 1}, {0x95, 1},
                          {0x9A, 1},   {0x9C, 1},   {0x9F02, 1}, {0x5F2A, 1}, {0x82, 1},   {0x9F1A, 1},
                          {0x9F03, 1}, {0x9F33, 1}, {0x9F34, 0}, {0x9F35, 0}, {0x9F1E, 0}, {0x9F63, 0}};
const TagItem kListC[] = {{0x9F74, 1}, {0x9F26, 1}, {0x9F27, 1}, {0x9F10, 1}, {0x9F37, 1}, {0x9F36, 1},
                          {0x95, 1},   {0x9A, 1},   {0x9C, 1},   {0x9F02, 1}, {0x5F2A, 1}, {0x82, 1},
                          {0x9F1A, 1}, {0x9F03, 1}, {0x9F33, 1}, {0x9F34, 0}, {0x9F35, 0}, {0x9F1E, 0},
                          {0x8A, 0},   {0x9F63, 0}};
const TagItem kListD[] = {{0x9F26, 1}, {0x9F27, 1}, {0x9F10, 1}, {0x9F37, 1}, {0x9F36, 1}, {0x95, 1},
                          {0x9A, 1},   {0x9C, 1},   {0x9F02, 1}, {0x5F2A, 1}, {0x82, 1},   {0x9F1A, 1},
                          {0x9F03, 1}, {0x9F33, 1}, {0x9F34, 0}, {0x9F35, 0}, {0x9F1E, 0}, {0x8A, 0},
                          {0x9F63, 0}};
// With every tag optional, packing this list can succeed with a length of 0.
const TagItem kListE[] = {{0x95, 0}, {0x9F1E, 0}, {0x9F10, 0}, {0x9F36, 0}, {0xDF31, 0}};
const TagItem kListG[] = {{0x9F33, 0}, {0x95, 1},   {0x9F37, 0}, {0x9F1E, 0}, {0x9F10, 1}, {0x9F26, 1},
                          {0x9F36, 1}, {0x82, 1},   {0xDF31, 1}, {0x9F1A, 1}, {0x9A, 1}};

template <size_t N>
void Pick(const TagItem (&items)[N], const TagItem*& out, int& count) {
    out = items;
    count = static_cast<int>(N);
}

}  // namespace

// Returns 0 on success or when just padding is left, -1 when the data ends before the length byte,
// and -2 for a bad length or a handler that returns a negative value. An outer object reaches the
// handler before the objects inside it.
int WalkTlv(const uint8_t** position, int remaining, TlvHandler handler, int walkInside) {
    const uint8_t* p = *position;
    const uint8_t* end = p + (remaining > 0 ? remaining : 0);
    while (p < end && (*p == 0x00 || *p == 0xFF)) ++p;
    if (p >= end) {
        *position = end;
        return 0;
    }
    const uint8_t* start = p;
    unsigned tag = *p++;
    // Five low bits set mean that the tag goes on, so 9F 26 becomes 0x9F26. Exactly one more byte
    // is read.
    if ((tag & 0x1F) == 0x1F) {
        if (p >= end) return -1;
        tag = tag << 8 | *p++;
    }
    if (p >= end) return -1;
    size_t length = *p++;
    // The low seven bits give the number of length bytes that follow: 82 01 00 means 256. A count
    // of 0, the indefinite form, is refused, and so is more than four.
    if (length & 0x80) {
        size_t n = length & 0x7F;
        if (n == 0 || n > 4 || n > static_cast<size_t>(end - p)) return -2;
        length = 0;
        for (size_t i = 0; i < n; ++i) length = length << 8 | *p++;
    }
    if (length > static_cast<size_t>(end - p)) return -2;
    *position = p + length;
    if (handler && handler(tag, p, static_cast<int>(length)) < 0) return -2;
    // Bit 0x20 of the first tag byte marks an object that contains others: 0x70 has it, 0x9F does
    // not. The inner walk is limited to this object's value.
    if (walkInside && (*start & 0x20)) {
        int r = WalkTlvAll(p, static_cast<int>(length), handler, walkInside);
        if (r < 0) return r;
    }
    return 0;
}

// Stops at the first error, by which time the handler may have seen earlier objects. Every
// successful step moves `p` forward, so the loop ends.
int WalkTlvAll(const uint8_t* data, int length, TlvHandler handler, int walkInside) {
    const uint8_t* p = data;
    const uint8_t* end = data + (length > 0 ? length : 0);
    while (p < end) {
        int r = WalkTlv(&p, static_cast<int>(end - p), handler, walkInside);
        if (r < 0) return r;
    }
    return 0;
}

bool AppendTlv(uint8_t* buffer, int* length, int capacity, unsigned tag, const uint8_t* value, int valueLength) {
    if (valueLength < 0 || valueLength > 255) return false;
    // A value over 127 bytes needs the prefix 0x81 before its length, so tag 0x9F10 with 130 bytes
    // takes 2 + 2 + 130 = 134. The checks come before any write, so a refusal leaves buffer and
    // length unchanged.
    int need = (tag > 0xFF ? 2 : 1) + (valueLength > 127 ? 2 : 1) + valueLength;
    if (*length < 0 || need > capacity - *length) return false;
    uint8_t* p = buffer + *length;
    if (tag > 0xFF) *p++ = static_cast<uint8_t>(tag >> 8);
    *p++ = static_cast<uint8_t>(tag);
    if (valueLength > 127) *p++ = 0x81;
    *p++ = static_cast<uint8_t>(valueLength);
    if (valueLength) memcpy(p, value, static_cast<size_t>(valueLength));
    *length += need;
    return true;
}

// The caller's length is 0 until every tag is packed, so a return of 2 never leaves a partial
// length, though the buffer may already have been written to.
int PackTagList(TagListId list, uint8_t* buffer, int* length, int capacity) {
    const TagItem* items = nullptr;
    int count = 0;
    switch (list) {
    case TAGS_A:
    case TAGS_B: Pick(kListA, items, count); break;
    case TAGS_C: Pick(kListC, items, count); break;
    case TAGS_D: Pick(kListD, items, count); break;
    case TAGS_E:
    case TAGS_F: Pick(kListE, items, count); break;
    case TAGS_G: Pick(kListG, items, count); break;
    }
    *length = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        uint8_t value[256];
        int valueLength = 0;
        // An empty value counts as missing, the same as a failed read.
        if (EmvLib_GetTLV(items[i].tag, value, &valueLength) != 0 || valueLength <= 0) {
            if (items[i].mandatory) return 2;
            continue;
        }
        // A value longer than the kernel's 128-byte read buffer is a broken card.
        if (valueLength > 128 || !AppendTlv(buffer, &n, capacity, items[i].tag, value, valueLength)) return 2;
    }
    *length = n;
    return 0;
}
