// The merchant-name editor of the keypad: Chinese characters by pinyin typed
// T9-style on the digit keys, and upper- and lower-case letters by
// multi-tap, editing a GBK text in place on the LCD.
#pragma once

#include <cstdint>

struct PinyinEntry {
    int16_t length;          // letters of the pinyin
    int16_t zero;
    const char* pinyin;      // lower case, no tones
    const char* candidates;  // GBK characters in order of preference
};

struct PinyinIndexEntry {
    int16_t first;  // first entry of the initial, -1 when none
    int16_t count;
};

extern const char* const T9KeyMap[10];
extern const PinyinEntry PinyinTable[415];
extern const PinyinIndexEntry PinyinIndex[26];

#define CHN_ERR_ARGS (-1010)
#define CHN_ERR_TIMEOUT (-1011)
#define CHN_ERR_CANCEL (-1012)

// Edits `text` (at most 255 bytes; the buffer holds maxLength + 1 bytes at
// least) up to `maxLength` bytes (at most 128); `timeout` in tenths of a
// second, 0 for none. 0 with the edited text, or one of the codes above.
int ChineseInput(char* text, int maxLength, int timeout);

// Fills the candidate list for the digits '1'-'9' typed so far (`count` of
// them): 0, or -1 when nothing fits (the list is then left as it was).
int PinyinLookup(const char* digits, int count);
// The candidate list of the last successful lookup (table indexes).
int PinyinCandidateCount();
int PinyinCandidate(int i);
