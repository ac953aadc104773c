/*
 * Downloads the terminal's EMV application parameters, CA public keys and card blacklist from the
 * host. The first two run alike: a query loop collects a list, the old kernel entries are deleted,
 * one exchange per item fills a record through a TLV handler, and the records are then saved. The
 * blacklist arrives in numbered blocks instead. FinishDownload ends each successful run by setting
 * its loaded flag and telling the host. The lists, counters and glItemIndex are globals the
 * handlers write to, so each download resets its own before it starts. Results are 0 for success,
 * 2 for a refusal or unusable data, 39 for an early end, or the code of a failed exchange.
 */
#include "PayDownload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DailyLog.h"
#include "Iso8583.h"
#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayFields.h"
#include "PayGlobals.h"
#include "PayOnline.h"
#include "PayRecords.h"
#include "PayScreens.h"
#include "PayTlv.h"
#include "PayTrans.h"
#include "oslayer/payment.h"

int iAidNum;
// Filled in two passes: CollectAidList stores the AID and its length, then SetEmvAppItem adds the
// parameters at the same position.
EMV_APPLIST glAidRecords[kMaxDownloadAids];
int iCapkNum;
// One entry per key: byte 0 is 1 once the entry is complete, bytes 1-5 hold the RID, byte 6 the
// key index and bytes 7-9 the expiry as BCD YYMMDD.
uint8_t glCapkIndex[kMaxDownloadCapks][11];
EMV_CAPK glCapkRecords[kMaxDownloadCapks];

namespace {

// The record the item handlers fill.
int glItemIndex;
// Marks of CollectCapkList: RID, index and expiry seen for the next entry.
bool glCapkSeen[3];

void Frame() { LcdDrawRect(0, 0, 128, 112); }

void Log(const char* format, int value) {
    if (glLogOff <= 0) DebugLogA(format, value);
}

// The text goes through "%s" so that a percent sign in it is not read as a format.
void LogLine(const char* text) {
    if (glLogOff <= 0) DebugLogA("%s", text);
}

bool IcSupported() { return stTermParams.cEmvEnabled == '1'; }

bool Approved() { return strcmp(glRecvPack.szRspCode, "00") == 0; }

// One exchange of the download family: fresh context, the message's id,
// its fields, field 62 (text, or binary bytes when `binary`), the exchange.
int Exchange(int id, const char* msgType, const void* field62, int length, bool binary) {
    // The reset has to come first, as the ids and fields set below belong to the new message.
    ResetPosCom();
    stTemp.iTransNo = id;
    PosCom.stTrans.iTransNo = id;
    int r = SetTxnFields(msgType, nullptr);
    if (r != 0) return r;
    if (field62 && length > 0) {
        if (binary) {
            auto* slot = reinterpret_cast<uint8_t*>(glSendPack.sField62);
            // Binary data is preceded by its length in two bytes, high byte first: 12 bytes start
            // with 00 0C. UnpackBinTlvData expects the same prefix in replies.
            slot[0] = static_cast<uint8_t>(length >> 8);
            slot[1] = static_cast<uint8_t>(length & 0xFF);
            memcpy(slot + 2, field62, static_cast<size_t>(length));
        } else {
            snprintf(glSendPack.sField62, sizeof glSendPack.sField62, "%.*s", length,
                     static_cast<const char*>(field62));
        }
    }
    // The flag is raised for this one exchange and lowered whatever the result, so a later text
    // message is not handled as binary.
    bField62Bin = binary ? 1 : 0;
    r = SendRecvPacket();
    bField62Bin = 0;
    return r;
}

// Big-endian binary value of up to four bytes (the last four when longer).
uint32_t Binary(const uint8_t* value, int length) {
    if (length > 4) {
        value += length - 4;
        length = 4;
    }
    uint32_t n = 0;
    // For example, 00 00 27 10 gives 10000.
    for (int i = 0; i < length; ++i) n = n << 8 | value[i];
    return n;
}

int BcdByte(uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// BCD digits as a number; twelve digits fit, so longer values keep their end.
uint32_t BcdNumber(const uint8_t* value, int length) {
    // Five bytes are ten digits, so a six-byte amount loses its two leading digits: 00 00 00 05 00
    // 00 still gives 50000.
    if (length > 5) {
        value += length - 5;
        length = 5;
    }
    uint64_t n = 0;
    for (int i = 0; i < length; ++i) n = n * 100 + static_cast<uint64_t>(BcdByte(value[i]));
    // Ten digits can exceed 32 bits; 9999999999 is held at 4294967295 rather than wrapping to a
    // small limit.
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

// The smaller of the two. The TLV handlers use it to keep a copy within its destination field when
// the host sends a longer value.
int Cut(int length, int width) { return length < width ? length : width; }

void ShowLine3(const char* text, int seconds) {
    ScreenClearLines(2, 13);
    ScreenShowLine(text, 3, 1, 0);
    Frame();
    WaitKeyOrCancel(seconds);
}

void ShowLine4(const char* text, int seconds) {
    ScreenClearLines(2, 13);
    ScreenShowLine(text, 4, 1, 0);
    Frame();
    WaitKeyOrCancel(seconds);
}

// Returns -1 at the first character that is not a digit. The terminator counts as one, so short
// text is not read beyond its end.
int ThreeDigits(const char* text) {
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n;
}

}  // namespace

int UnpackTlvData(TlvItemHandler handler) {
    // The query replies are text fields; the items after the status
    // character are read over a fixed window, zeros after the end are fill.
    const auto* start = reinterpret_cast<const uint8_t*>(glRecvPack.sField62) + 1;
    const uint8_t* end = start + 280;
    const uint8_t* p = start;
    while (p < end) {
        // WalkTlv receives the address of p and moves it on; the loop depends on that to reach the
        // end of the window.
        int r = WalkTlv(&p, static_cast<int>(end - p), handler, 1);
        if (glLogOff <= 0) DebugLogA("UnpackTlvData--psTemp:%ld,ret:%d", static_cast<long>(p - start), r);
        if (r < 0) return 2;
    }
    return 0;
}

// Reads a binary reply: two length bytes, one status byte that the length includes, then the
// items. That is why the walk starts at byte 3 with length - 1.
int UnpackBinTlvData(TlvItemHandler handler) {
    const auto* slot = reinterpret_cast<const uint8_t*>(glRecvPack.sField62);
    int length = slot[0] << 8 | slot[1];
    // The length comes from the host, so it is checked against the field before the walk relies on
    // it.
    if (length > static_cast<int>(sizeof glRecvPack.sField62) - 2) return 2;
    if (length < 1) return 0;
    return WalkTlvAll(slot + 3, length - 1, handler, 1) < 0 ? 2 : 0;
}

// Takes the AIDs out of a query reply. Other tags, and AIDs beyond the table's size, are passed
// over without an error so that the walk goes on.
int CollectAidList(unsigned tag, const uint8_t* value, int length) {
    if (tag != 0x9F06 || iAidNum >= kMaxDownloadAids) return 0;
    EMV_APPLIST& app = glAidRecords[iAidNum];
    int n = Cut(length, 16);
    memcpy(app.AID, value, static_cast<size_t>(n));
    app.AidLen = static_cast<uint8_t>(n);
    ++iAidNum;
    return 0;
}

// Builds one index entry from three separate items, which may come in any order. The entry counts
// only when RID, index and expiry have all been seen; until then further items keep writing to the
// same slot.
int CollectCapkList(unsigned tag, const uint8_t* value, int length) {
    if (iCapkNum >= kMaxDownloadCapks) return 0;
    uint8_t* entry = glCapkIndex[iCapkNum];
    if (tag == 0x9F06) {
        memcpy(entry + 1, value, static_cast<size_t>(Cut(length, 5)));
        glCapkSeen[0] = true;
    } else if (tag == 0x9F22 && length >= 1) {
        entry[6] = value[0];
        glCapkSeen[1] = true;
    } else if (tag == 0xDF05) {
        // The expiry comes as text YYYYMMDD. "20251231" packs to 20 25 12 31, and the century byte
        // is dropped to leave 25 12 31. Shorter text is filled up with '0'.
        char digits[9] = "00000000";
        memcpy(digits, value, static_cast<size_t>(Cut(length, 8)));
        uint8_t bcd[4];
        AsciiToBcd(bcd, digits, 8);
        memcpy(entry + 7, bcd + 1, 3);
        glCapkSeen[2] = true;
    } else {
        // Other tags leave early, so they cannot complete an entry.
        return 0;
    }
    if (glCapkSeen[0] && glCapkSeen[1] && glCapkSeen[2]) {
        entry[0] = 1;
        memset(glCapkSeen, 0, sizeof glCapkSeen);
        ++iCapkNum;
    }
    return 0;
}

// Stores one parameter in the record chosen by glItemIndex, which the caller must set before the
// walk. Unknown tags are ignored, and 0 is returned throughout so that one odd item does not stop
// the rest.
int SetEmvAppItem(unsigned tag, const uint8_t* value, int length) {
    EMV_APPLIST& app = glAidRecords[glItemIndex];
    // Entries in the terminal AID list are 19 bytes: the AID length, up to 16 AID bytes, and at
    // offset 18 the value of DF18.
    uint8_t* aidEntry = glTermAidList + 19 * glItemIndex;
    switch (tag) {
    case 0x9F06:
        // A reply about a different AID must not be saved under this one. Length 0 marks the
        // record, and both the kernel update and the list file then skip it.
        if (length != app.AidLen || memcmp(value, app.AID, static_cast<size_t>(app.AidLen)) != 0) app.AidLen = 0;
        break;
    case 0xDF01: app.SelFlag = length >= 1 && value[0] != 0 ? 1 : 0; break;
    // Percentages are BCD: 0x25 is stored as 25.
    case 0xDF17: if (length >= 1) app.TargetPer = static_cast<uint8_t>(BcdByte(value[0])); break;
    case 0xDF16: if (length >= 1) app.MaxTargetPer = static_cast<uint8_t>(BcdByte(value[0])); break;
    case 0x9F1B:
        // Receiving a floor limit also switches its check on; without this tag the check stays
        // off.
        app.FloorLimitCheck = 1;
        app.FloorLimit = Binary(value, Cut(length, 4));
        break;
    case 0xDF15: app.Threshold = Binary(value, Cut(length, 4)); break;
    case 0xDF13: memcpy(app.TACDenial, value, static_cast<size_t>(Cut(length, 5))); break;
    case 0xDF12: memcpy(app.TACOnline, value, static_cast<size_t>(Cut(length, 5))); break;
    case 0xDF11: memcpy(app.TACDefault, value, static_cast<size_t>(Cut(length, 5))); break;
    case 0xDF14:
        app.dDOLLen = static_cast<uint8_t>(Cut(length, 255));
        memcpy(app.dDOL, value, app.dDOLLen);
        break;
    case 0x9F08: memcpy(app.Version, value, static_cast<size_t>(Cut(length, 2))); break;
    case 0x9F7B: app.ECTTLVal = Binary(value, Cut(length, 6)); break;
    // These three limits are read as BCD digits, unlike the binary floor limit of 9F1B.
    case 0xDF19: app.CLFloorLimit = BcdNumber(value, length); break;
    case 0xDF20: app.CLTransLimit = BcdNumber(value, length); break;
    case 0xDF21: app.CVMLimit = BcdNumber(value, length); break;
    case 0xDF18: if (length >= 1) aidEntry[18] = value[0]; break;
    default: break;
    }
    return 0;
}

// Stores one item of a public key in the record chosen by glItemIndex, each copy cut to the width
// of its field.
int SetCapkItem(unsigned tag, const uint8_t* value, int length) {
    EMV_CAPK& key = glCapkRecords[glItemIndex];
    switch (tag) {
    case 0x9F06: memcpy(key.RID, value, static_cast<size_t>(Cut(length, 5))); break;
    case 0x9F22: if (length >= 1) key.KeyID = value[0]; break;
    case 0xDF06: if (length >= 1) key.HashInd = value[0]; break;
    case 0xDF07: if (length >= 1) key.ArithInd = value[0]; break;
    case 0xDF02:
        // A length above zero is also what SaveNewEmvCapk takes as proof that the key was
        // received.
        key.ModulLen = static_cast<uint8_t>(Cut(length, 248));
        memcpy(key.Modul, value, key.ModulLen);
        break;
    case 0xDF04:
        key.ExponentLen = static_cast<uint8_t>(Cut(length, 3));
        memcpy(key.Exponent, value, key.ExponentLen);
        break;
    case 0xDF05: {
        char digits[9] = "00000000";
        memcpy(digits, value, static_cast<size_t>(Cut(length, 8)));
        uint8_t bcd[4];
        AsciiToBcd(bcd, digits, 8);
        // Same form as in CollectCapkList: three BCD bytes without the century.
        memcpy(key.ExpDate, bcd + 1, 3);
        break;
    }
    case 0xDF03: memcpy(key.CheckSum, value, static_cast<size_t>(Cut(length, 20))); break;
    default: break;
    }
    return 0;
}

// Collects the AID list over as many exchanges as the host needs. Status '0' means nothing to
// take, '2' means another block follows, and other values end the loop once their block is read.
int QueryEmvParam() {
    for (;;) {
        char field62[8];
        // The request is '1' and the number of AIDs held so far, which tells the host where to go
        // on: "100" at first, "115" after fifteen.
        snprintf(field62, sizeof field62, "1%02d", iAidNum % 100);
        LogLine("-----------------start online:QUERY_EMV_PARAM-----------------------------");
        int r = Exchange(53, "0820", field62, 3, false);
        if (r != 0) return r;
        if (!Approved()) return 2;
        char status = glRecvPack.sField62[0];
        if (glLogOff <= 0) DebugLogA("QueryEmvParam--glRecvPack.sField62[0]:%c", status ? status : ' ');
        if (status == '0') break;
        if ((r = UnpackTlvData(CollectAidList)) != 0) return r;
        if (status != '2') break;
    }
    Log("QueryEmvParam--iAidNum:%d", iAidNum);
    if (iAidNum == 0) {
        ShowLine3("无参数下载", 2);
        // With nothing to fetch the flag is still set and saved, so DownloadMissingEmvData does
        // not ask again each time.
        stTransCtrl.bEmvAppLoaded = 1;
        SaveCtrl();
        return 39;
    }
    return 0;
}

// Deletes the applications the kernel holds, slot by slot; nothing is added here. Slots that
// return no application are skipped, and a failed deletion gives 2.
int UpdateCoreAppInfo() {
    for (int i = 0; i < kMaxDownloadAids; ++i) {
        EMV_APPLIST app;
        if (EmvLib_GetApp(i, &app) != 0) continue;
        if (EmvLib_DelApp(app.AID, app.AidLen) != 0) return 2;
    }
    return 0;
}

int SaveEmvAppList() {
    UpdateCoreAppInfo();
    for (int i = 0; i < iAidNum; ++i) {
        // A record whose reply named another AID has no AID left to add.
        if (glAidRecords[i].AidLen == 0) continue;
        if (EmvLib_AddApp(&glAidRecords[i]) != 0) return 2;
    }
    // The list file is written anew, so entries of an earlier download do not survive in it.
    File_Remove("termaid.lst");
    int h = File_Open("termaid.lst", 3);
    if (h < 0) return 2;
    bool ok = true;
    for (int i = 0; i < kMaxDownloadAids && ok; ++i) {
        const uint8_t* entry = glTermAidList + 19 * i;
        // Length 0 marks an unused position or a record whose AID did not match.
        if (entry[0] == 0) continue;
        ok = File_Write(h, entry, 19) == 19;
    }
    // A failed close counts as a failed write.
    if (File_Close(h) < 0) ok = false;
    if (!ok) return 2;
    return LoadTermAidList();
}

int DownLoadEmvParam() {
    if (!IcSupported()) {
        stTransCtrl.bEmvAppLoaded = 1;
        SaveCtrl();
        return 39;
    }
    LcdClear();
    ShowTitle("EMV参数下载");
    // QueryEmvParam appends at iAidNum and sends it to the host, so the count and the tables must
    // be empty before it runs.
    iAidNum = 0;
    memset(glAidRecords, 0, sizeof glAidRecords);
    memset(glTermAidList, 0, sizeof glTermAidList);
    int r = QueryEmvParam();
    Log("DownLoadEmvParam--QueryEmvParam ret:%d", r);
    if (r != 0) return r;
    // The old applications go only after the new list has arrived; a failed query leaves them in
    // place.
    r = UpdateCoreAppInfo();
    Log("DownLoadEmvParam--UpdateCoreAppInfo ret:%d", r);
    if (r != 0) return r;
    // Cleared until FinishDownload sets it again, so a download that breaks off below still counts
    // as missing.
    stTransCtrl.bEmvAppLoaded = 0;
    Log("DownLoadEmvParam--iAidNum:%d", iAidNum);
    for (int i = 0; i < iAidNum; ++i) {
        EMV_APPLIST& app = glAidRecords[i];
        // The request is one TLV item: an 8-byte AID gives 9F 06 08 and the AID, 11 bytes in all.
        uint8_t request[19] = {0x9F, 0x06, app.AidLen};
        memcpy(request + 3, app.AID, app.AidLen);
        LogLine("-----------------start online:DOWNLOAD_EMV_PARAM--------------------------");
        r = Exchange(49, "0800", request, 3 + app.AidLen, true);
        if (r != 0) return r;
        if (!Approved()) return 2;
        glItemIndex = i;
        if (UnpackBinTlvData(SetEmvAppItem) != 0) return 2;
        // These two are not taken from the reply; they are set to 1 for each record.
        app.RandTransSel = 1;
        app.VelocityCheck = 1;
        uint8_t* entry = glTermAidList + 19 * i;
        // Copied after the reply is unpacked, so the zero length of a mismatched AID reaches the
        // list as well.
        entry[0] = app.AidLen;
        memcpy(entry + 1, app.AID, 16);
    }
    if ((r = SaveEmvAppList()) != 0) return r;
    return FinishDownload(55);
}

// Works like QueryEmvParam, with the number of complete keys in the request.
int QueryEmvCapk() {
    for (;;) {
        char field62[8];
        snprintf(field62, sizeof field62, "1%02d", iCapkNum % 100);
        LogLine("-----------------start online:QUERY_EMV_CAPK-------------------------");
        int r = Exchange(52, "0820", field62, 3, false);
        Log("QueryEmvCapk--SendRecvPacket ret:%d", r);
        if (r != 0) return r;
        if (!Approved()) {
            if (glLogOff <= 0) DebugLogA("glRecvPack.szRspCode:%s", glRecvPack.szRspCode);
            return 2;
        }
        char status = glRecvPack.sField62[0];
        if (status == '0') break;
        // An entry left incomplete by one block must not be completed with items from the next.
        memset(glCapkSeen, 0, sizeof glCapkSeen);
        r = UnpackTlvData(CollectCapkList);
        Log("QueryEmvCapk--UnpackTlvData ret:%d", r);
        if (r != 0) return r;
        if (glLogOff <= 0) DebugLogA("QueryEmvCapk--glRecvPack.sField62[2]:%c", status);
        if (status != '2') break;
    }
    if (iCapkNum == 0) {
        ShowLine3("无公钥下载", 2);
        stTransCtrl.bEmvCapkLoaded = 1;
        SaveCtrl();
        return 39;
    }
    return 0;
}

// Deletes the keys the kernel holds, as UpdateCoreAppInfo does for applications. A key is
// identified by its index together with its RID.
int UpdateCoreCapkInfo() {
    for (int i = 0; i < kMaxDownloadCapks; ++i) {
        EMV_CAPK key;
        if (EmvLib_GetCapk(i, &key) != 0) continue;
        if (EmvLib_DelCapk(key.KeyID, key.RID) != 0) return 2;
    }
    return 0;
}

int SaveNewEmvCapk() {
    for (int i = 0; i < iCapkNum; ++i) {
        if (glCapkIndex[i][0] != 1) continue;
        // A key the host refused was never filled in.
        if (glCapkRecords[i].ModulLen == 0) continue;
        if (EmvLib_AddCapk(&glCapkRecords[i]) != 0) return 2;
    }
    return 0;
}

int DownLoadCAPK() {
    if (!IcSupported()) {
        stTransCtrl.bEmvCapkLoaded = 1;
        SaveCtrl();
        return 39;
    }
    LcdClear();
    ShowTitle("下载EMV公钥");
    iCapkNum = 0;
    memset(glCapkIndex, 0, sizeof glCapkIndex);
    memset(glCapkRecords, 0, sizeof glCapkRecords);
    memset(glCapkSeen, 0, sizeof glCapkSeen);
    LogLine("DownLoadCAPK--QueryEmvCapk start");
    int r = QueryEmvCapk();
    if (r != 0) return r;
    LogLine("DownLoadCAPK--QueryEmvCapk over");
    r = UpdateCoreCapkInfo();
    Log("DownLoadCAPK--UpdateCoreCapkInfo ret:%d", r);
    if (r != 0) return r;
    stTransCtrl.bEmvCapkLoaded = 0;
    Log("DownLoadCAPK--iCapkNum:%d", iCapkNum);
    for (int i = 0; i < iCapkNum; ++i) {
        const uint8_t* entry = glCapkIndex[i];
        if (entry[0] != 1) continue;
        // Two TLV items make up the 12 bytes: 9F 06 05 with the RID, then 9F 22 01 with the key
        // index.
        uint8_t request[12] = {0x9F, 0x06, 0x05};
        memcpy(request + 3, entry + 1, 5);
        memcpy(request + 8, "\x9F\x22\x01", 3);
        request[11] = entry[6];
        LogLine("-----------------start online:DOWNLOAD_EMV_CAPK-----------------------------");
        r = Exchange(48, "0800", request, sizeof request, true);
        if (r != 0) return r;
        // A refused key is passed over and the others still load, whereas a refused AID ends the
        // parameter download.
        if (!Approved()) continue;
        glItemIndex = i;
        if ((r = UnpackBinTlvData(SetCapkItem)) != 0) return r;
    }
    r = SaveNewEmvCapk();
    Log("DownLoadCAPK--SaveNewEmvCapk ret:%d", r);
    if (r != 0) return r;
    return FinishDownload(54);
}

// Appends one block to the blacklist. The block is a status character, the three-digit number of
// its last entry, then the entries, each a two-digit length and a card number. Returns 1 or 2 for
// those status values and 0 otherwise, including when the block is unusable.
int SaveBlackListBlock() {
    const char* f = glRecvPack.sField62;
    size_t length = strnlen(f, sizeof glRecvPack.sField62);
    char status = f[0];
    // A block without its four leading characters leaves the list and its version untouched.
    if (status == '0' || length < 4) return 0;
    int number = ThreeDigits(f + 1);
    int last = ThreeDigits(glBlackList.szVersion);
    if (number < 0) return 0;
    if (last < 0) last = 0;
    // The version holds the number of the last entry already taken, so the difference is the count
    // in this block: version "005" and number 012 mean seven entries.
    int n = number - last;
    char version[8];
    snprintf(version, sizeof version, "%03d", number % 1000);
    memcpy(glBlackList.szVersion, version, 4);
    // Entries beyond the store's 256, or longer than its 16 characters,
    // cannot be kept; a block that ends early ends the reading.
    size_t at = 4;
    for (int i = 0; i < n; ++i) {
        if (at + 2 > length || f[at] < '0' || f[at] > '9' || f[at + 1] < '0' || f[at + 1] > '9') break;
        size_t size = static_cast<size_t>((f[at] - '0') * 10 + (f[at + 1] - '0'));
        at += 2;
        // The entry's stated length must fit in what was received before its number is copied.
        if (at + size > length) break;
        if (size > 0 && size <= sizeof glBlackList.entries[0].szCardNo && glBlackList.iCount < 256) {
            ST_BLACKLIST_ENTRY& e = glBlackList.entries[glBlackList.iCount++];
            memset(&e, 0, sizeof e);
            e.iLen = static_cast<int32_t>(size);
            memcpy(e.szCardNo, f + at, size);
        } else {
            Log("SaveBlackListBlock--entry not stored, length:%d", static_cast<int>(size));
        }
        // Entries that are not stored are stepped over too, so the following one is still read
        // from its start.
        at += size;
    }
    if (status == '1') return 1;
    if (status == '2') return 2;
    return 0;
}

int DownLoadBlackList() {
    LcdClear();
    ShowTitle("黑名单下载");
    memset(&glBlackList, 0, sizeof glBlackList);
    strcpy(glBlackList.szVersion, "000");
    int received = 0;  // blocks taken so far
    for (;;) {
        char field62[8] = "000";
        int last = ThreeDigits(glBlackList.szVersion);
        // The first request is "000"; later ones name the next entry wanted, so after version
        // "005" the request is "006".
        if (received > 0) snprintf(field62, sizeof field62, "%03d", (last + 1) % 1000);
        LogLine("-----------------start online:DOWNLOAD_BLACKLIST------------------------");
        int r = Exchange(50, "0800", field62, 3, false);
        if (r != 0) return r;
        if (!Approved()) {
            ShowLine4("黑名单下载失败", 1);
            return 39;
        }
        ++received;
        int status = SaveBlackListBlock();
        // A host that asks for more without moving on, or past the last
        // number there is, would keep the terminal here for ever.
        int now = ThreeDigits(glBlackList.szVersion);
        if (status != 2 || now <= last || now >= 999) break;
    }
    // Stored before the host is told, so the finish message follows a list already handed to
    // SaveBlackList.
    SaveBlackList();
    ShowLine4("下载成功", 1);
    return FinishDownload(51);
}

// Closes a download: 55 for parameters, 54 for keys, other ids for the blacklist. The flag is
// saved before the exchange, so if the message fails the error is returned but the data still
// counts as loaded.
int FinishDownload(int id) {
    LcdClear();
    if (id == 55) {
        ShowTitle("参数下载结束");
        stTransCtrl.bEmvAppLoaded = 1;
    } else if (id == 54) {
        ShowTitle("公钥下载结束");
        stTransCtrl.bEmvCapkLoaded = 1;
    } else {
        ShowTitle("黑名单下载结束");
        stTransCtrl.bBlackListLoaded = 1;
    }
    SaveCtrl();
    LogLine("-----------------start online:finish download-------------------------");
    int r = Exchange(id, "0800", nullptr, 0, false);
    if (r != 0) return r;
    return Approved() ? 0 : 2;
}

// Runs the download the host asked for in its last reply. The sixth character of the response
// header selects it, and other values do nothing.
void DoHostDownloadRequest() {
    char digit = stTemp.szRspHeader[5];
    int r = 0;
    const char* failure = nullptr;
    if (digit == '4') {
        r = DownLoadCAPK();
        failure = "IC卡公钥下载失败";
    } else if (digit == '5') {
        r = DownLoadEmvParam();
        failure = "IC卡参数下载失败";
    } else if (digit == '7') {
        r = DownLoadBlackList();
        failure = "黑名单下载失败";
    } else {
        return;
    }
    if (r != 0) ShowLine3(failure, 1);
}

int IcParamDownloadMenu() {
    static const char* const items[] = {"  IC卡参数下载  ", " 1.公钥下载   ", " 2.EMV参数下载", " 3.黑名单下载"};
    // The first item is the heading, so only keys '1' to '3' lead to a download; any other result
    // returns 39.
    int key = SelectMenu(items, 4, 1, '1', '3', stTermParams.ucTimeOut);
    switch (key) {
    case '1':
        stTemp.iTransNo = 48;
        return DownLoadCAPK();
    case '2':
        stTemp.iTransNo = 49;
        return DownLoadEmvParam();
    case '3':
        stTemp.iTransNo = 50;
        return DownLoadBlackList();
    default:
        return 39;
    }
}

int DownloadMissingEmvData() {
    auto show = [](const char* text) {
        ScreenClearLines(2, 13);
        ScreenShowLine(text, 2, 0, 0);
        Frame();
    };
    show(" 正下载参数 ");
    // Each exchange resets PosCom and replaces the transaction id, so the transaction in progress
    // is put aside here and restored after the downloads.
    SaveTransContext();
    // Results are not examined: a failed download does not hold up the next one, and the loaded
    // flags decide what is fetched at the next call.
    if (!stTransCtrl.bEmvAppLoaded) DownLoadEmvParam();
    show(" 正下载公钥 ");
    if (!stTransCtrl.bEmvCapkLoaded) DownLoadCAPK();
    show(" 正下载黑名单");
    if (!stTransCtrl.bBlackListLoaded) DownLoadBlackList();
    RestoreTransContext();
    return 0;
}
