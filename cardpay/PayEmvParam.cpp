/*
 * Prepares the EMV kernel and terminal settings that the card routines share, and holds a few
 * small card checks. At start-up the callback table is filled, the kernel initialised and the
 * 44-byte terminal record loaded or created. Later helpers adjust the kernel to the selected
 * application and the transaction type in stTemp.iTransNo. The remaining functions look at card
 * numbers and text without touching the kernel.
 */
#include "PayEmvParam.h"

#include <cstdio>
#include <cstring>

#include "LcdScreen.h"
#include "PayEmvCallbacks.h"
#include "PayGlobals.h"
#include "PayScreens.h"
#include "oslayer/payment.h"

EMV_PARAM stEmvParam;
uint8_t glTermInfo[44];

// An existing file is used as it is. Only if it cannot be opened is a default record built and
// written; its bytes 31, 32, 35 and 36 are 1, so offline PIN prompts and the referral question
// start out enabled.
void LoadTermInfo() {
    int h = File_Open("TermInfo.dat", 1);
    if (h >= 0) {
        File_Read(h, glTermInfo, sizeof glTermInfo);
        File_Close(h);
        return;
    }
    h = File_Open("TermInfo.dat", 2);
    if (h < 0) {
        memset(glTermInfo, 0, sizeof glTermInfo);
        return;
    }
    memset(glTermInfo, 0, sizeof glTermInfo);
    glTermInfo[1] = 1;
    glTermInfo[3] = 2;
    memcpy(glTermInfo + 28, "\x00\x01\x01", 3);
    glTermInfo[31] = glTermInfo[32] = glTermInfo[33] = glTermInfo[34] = glTermInfo[35] = glTermInfo[36] = 1;
    memcpy(glTermInfo + 37, "\x07\x01\x01", 3);
    const uint32_t one = 1;
    memcpy(glTermInfo + 40, &one, 4);
    File_Write(h, glTermInfo, sizeof glTermInfo);
    File_Close(h);
}

// TermInfo.dat goes too, so the next LoadTermInfo builds the default record again.
void ClearEmvFiles() {
    static const char* const kFiles[] = {"Emv_Logs.dat", "Emv_AppLst.dat", "Emv_TermP.dat", "Emv_Capk.dat",
                                         "termaid.lst",  "TermInfo.dat",   "CAPKrevoke.dat"};
    for (const char* name : kFiles) File_Remove(name);
}

void EmvStartUp() {
    InitEmvCallbacks();
    EmvLib_Init(&glEmvCallbacks);
    LoadTermInfo();
}

// Finds the entry whose length and bytes equal the selected AID and sets the online PIN capability
// from it. The parameters are read first and written back last, so other settings survive; without
// a match they return unchanged.
void SetAidPinCapability() {
    EmvLib_GetParam(&stEmvParam);
    uint8_t aid[128];
    int aidLen = 0;
    if (EmvLib_GetTLV(0x4F, aid, &aidLen) == 0 && aidLen > 0 && aidLen <= 16) {
        int entries = static_cast<int>(sizeof glTermAidList / 19);
        int count = glTermAidCount < entries ? glTermAidCount : entries;
        for (int i = 0; i < count; ++i) {
            // Each entry takes 19 bytes: the AID length, up to 16 AID bytes from offset 1, and the
            // PIN flag at offset 18.
            const uint8_t* e = glTermAidList + 19 * i;
            if (e[0] != aidLen || memcmp(e + 1, aid, static_cast<size_t>(aidLen)) != 0) continue;
            uint8_t cap[128];
            int capLen = 0;
            if (EmvLib_GetTLV(0x9F33, cap, &capLen) == 0 && capLen == 3) {
                // Bit 0x40 of the second capability byte stands for enciphered online PIN: E0
                // without it becomes A0.
                if (e[18]) cap[1] |= 0x40;
                else cap[1] &= static_cast<uint8_t>(~0x40);
                stEmvParam.Capability[1] = cap[1];
                EmvLib_SetTLV(0x9F33, cap, 3);
            }
            break;
        }
    }
    EmvLib_SetParam(&stEmvParam);
}

void SetTransTypeTag() {
    static const struct {
        int type;
        uint8_t value;
    } kTags[] = {{1, 0x00}, {2, 0x03}, {9, 0x31}, {68, 0x63}, {69, 0x60}, {70, 0x62}, {71, 0x17}};
    // A type that is not in the table leaves tag 9C as it was.
    for (const auto& t : kTags) {
        if (t.type == stTemp.iTransNo) {
            EmvLib_SetTLV(0x9C, &t.value, 1);
            return;
        }
    }
}

void DispTransTitle() {
    static const struct {
        int type;
        const char* title;
    } kTitles[] = {{1, "消  费"},       {57, "消  费"},         {2, "预授权"},         {3, "预授权完成(请求)"},
                   {4, "预授权撤销"},   {5, "预授权完成撤销"},   {6, "消费撤销"},       {7, "退    货"},
                   {9, "查余额"},       {12, "签    到"},       {14, "终端签退"},      {15, "批  结"},
                   {16, "批上送"},      {19, "回响测试"},       {20, "离线结算"},      {21, "结算调整"},
                   {23, "预授权完成(通知)"}, {75, "分期消费"}, {76, "分期消费撤销"},  {77, "积分消费"},
                   {78, "积分消费"},    {79, "积分消费撤销"},   {80, "积分消费撤销"},  {81, "积分查询"},
                   {82, "积分退货"}};
    LcdClear();
    for (const auto& t : kTitles) {
        if (t.type == stTemp.iTransNo) {
            ScreenShowLine(t.title, 0, 1, 1);
            return;
        }
    }
}

// Entries are prefixes of 6 to 16 digits, and other lengths are skipped: "123456" matches each
// card number starting with those digits. Returns -1 on a match, otherwise 0.
int CheckBlackList() {
    const char* card = PosCom.stTrans.szCardNo;
    size_t cardLen = strnlen(card, sizeof PosCom.stTrans.szCardNo);
    int count = glBlackList.iCount;
    if (count < 0) count = 0;
    if (count > 256) count = 256;
    for (int i = 0; i < count; ++i) {
        const ST_BLACKLIST_ENTRY& e = glBlackList.entries[i];
        if (e.iLen < 6 || e.iLen > 16) continue;
        size_t n = static_cast<size_t>(e.iLen);
        if (cardLen >= n && memcmp(card, e.szCardNo, n) == 0) return -1;
    }
    return 0;
}

// Keeps at least one character, so "FFF" becomes "F"; an empty text is left alone.
void TrimRight(char* text, char c) {
    size_t n = strlen(text);
    while (n > 1 && text[n - 1] == c) text[--n] = '\0';
}

// Compares the digits before '=', at most 19, with the card number: "1234=2512" matches "1234".
// Returns 1 when equal.
int CheckTrack2Pan(const char* track2, const char* cardNo) {
    char pan[20] = {};
    size_t i = 0;
    while (i < 19 && track2[i] && track2[i] != '=') {
        pan[i] = track2[i];
        ++i;
    }
    return strcmp(pan, cardNo) == 0 ? 1 : 0;
}
