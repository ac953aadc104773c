// A small EMV kernel over the card readers: application selection by the
// list of AIDs, reading the application, cardholder verification, terminal
// risk management and action analysis, the online step through the
// program's callback, issuer scripts, and the contactless quick path. It
// does what the card-payment program relies on and no more; cryptograms are
// the card's and are never checked here. Offline data authentication: the
// CA key of the kernel's list recovers the issuer's key from its
// certificate, which recovers the card's signed static data (SDA) or the
// card's own key, which recovers its signed answer to INTERNAL
// AUTHENTICATE (DDA, preferred when the card offers both).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "oslayer/emvkernel.h"
#include "oslayer/payment.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Runs card payments through callbacks the program supplies, keeping everything about the current
// transaction in one Kernel object. The expected order is EmvLib_Init once, then for each
// transaction EmvLib_TransInit, EmvLib_AppSel, EmvLib_ReadAppData, EmvLib_CardAuth and
// EmvLib_ProcTrans, or EmvLib_ProcCLTrans for contactless cards. The steps pass results on through
// the tag map: card answers and terminal values are stored by tag, checks add bits to tag 95, and
// the object lists the card sends are filled from the same map. The application and CA key tables
// live in files and are rewritten after each change. Nothing here locks.
constexpr int kMaxApps = 32;
constexpr int kMaxCapks = 64;
// Values the program reads into fixed buffers; a card object above this is refused.
constexpr size_t kMaxCardValue = 128;

// The callbacks, parameters and both tables outlive a transaction. The tags, path, chosen
// application, script results and static data belong to one transaction and are reset by
// EmvLib_TransInit.
struct Kernel {
    EMV_CALLBACKS cb{};
    bool initialised = false;
    EMV_PARAM param{};
    EMV_APPLIST apps[kMaxApps]{};
    bool appUsed[kMaxApps]{};
    EMV_CAPK capks[kMaxCapks]{};
    bool capkUsed[kMaxCapks]{};
    // Holds data elements from the card, the terminal and EmvLib_SetTLV together, so a later value
    // for a tag replaces an earlier one whatever its source.
    std::map<unsigned, Bytes> tags;
    // 0 until a card is first addressed, then 1 for the contact reader or 2 for the contactless
    // one.
    int reader = 0;
    int path = 0;
    // Index into apps of the chosen application. The value -1 means none, and the later steps
    // refuse to run on it.
    int appIndex = -1;
    bool readDone = false;
    Bytes scriptResult;
    bool scriptsRan = false;
    uint32_t random = 0x2545F491;
    Bytes staticData;  // records named by the AFL for offline data authentication
};

Kernel& K() {
    static auto* kernel = new Kernel;
    return *kernel;
}

std::string FilePath(const char* name) { return oslayer::payment::WorkingFolder() + name; }

template <typename T>
void LoadArray(const char* name, T* items, bool* used, int count) {
    std::ifstream in(FilePath(name), std::ios::binary);
    // Each entry is a flag byte followed by the raw structure. After a short read the stream stays
    // failed, so all remaining entries come out empty, and a missing file gives an empty table.
    for (int i = 0; i < count; ++i) {
        uint8_t flag = 0;
        if (!in.read(reinterpret_cast<char*>(&flag), 1) || !in.read(reinterpret_cast<char*>(&items[i]), sizeof(T))) {
            memset(&items[i], 0, sizeof(T));
            used[i] = false;
            continue;
        }
        // Only the value 1 marks a used entry; any other flag byte leaves the slot free.
        used[i] = flag == 1;
    }
}

template <typename T>
bool SaveArray(const char* name, const T* items, const bool* used, int count) {
    // The table is written to a temporary file and renamed over the old one, so a failed write
    // leaves the previous table in place.
    std::string path = FilePath(name), temp = path + ".tmp";
    {
        // The inner block closes the stream before the rename, so buffered data has been written
        // out by then.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (int i = 0; i < count; ++i) {
            uint8_t flag = used[i] ? 1 : 0;
            out.write(reinterpret_cast<const char*>(&flag), 1);
            out.write(reinterpret_cast<const char*>(&items[i]), sizeof(T));
        }
        if (!out) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

void DefaultParam(EMV_PARAM& p) {
    memset(&p, 0, sizeof p);
    memcpy(p.Capability, "\xE0\xE1\xC8", 3);
    memcpy(p.ExCapability, "\x60\x00\xF0\xA0\x01", 5);
    p.TerminalType = 0x22;
    memcpy(p.TransCurrCode, "\x01\x56", 2);
    memcpy(p.ReferCurrCode, "\x01\x56", 2);
    memcpy(p.CountryCode, "\x01\x56", 2);
    p.bReadPinTryCount = 1;
    p.ucKernelFlag = 1;
}

void LoadFiles() {
    Kernel& k = K();
    std::ifstream in(FilePath("Emv_TermP.dat"), std::ios::binary);
    // A missing or short file may have filled part of the structure, and DefaultParam clears it
    // all before setting its values.
    if (!in || !in.read(reinterpret_cast<char*>(&k.param), sizeof k.param)) DefaultParam(k.param);
    LoadArray("Emv_AppLst.dat", k.apps, k.appUsed, kMaxApps);
    LoadArray("Emv_Capk.dat", k.capks, k.capkUsed, kMaxCapks);
}

// ---- TLV ----

// Walks `data`, storing primitives (constructed objects walked inside).
// False on a malformed object or one too large for the program's buffers.
bool StoreTlv(const uint8_t* data, size_t n, std::map<unsigned, Bytes>& out, int depth = 0) {
    // Callers parse into a map of their own and merge it after success, because a failure part way
    // leaves the elements already read in the output. Templates themselves are not stored, only
    // the primitives inside them, and a repeated tag keeps its last value.
    size_t i = 0;
    // The outermost call has depth 0, so at most five levels are walked, which bounds the
    // recursion on card data.
    if (depth > 4) return false;
    while (i < n) {
        // 00 and FF between objects are padding and are skipped.
        if (data[i] == 0x00 || data[i] == 0xFF) {
            ++i;
            continue;
        }
        unsigned tag = data[i++];
        bool constructed = tag & 0x20;
        // Low five bits all set announce a second tag byte: 9F then 38 gives 0x9F38.
        if ((tag & 0x1F) == 0x1F) {
            if (i >= n) return false;
            tag = tag << 8 | data[i++];
            if (tag & 0x80) return false;  // three-byte tags are not used here
        }
        if (i >= n) return false;
        size_t len = data[i++];
        // The long form gives the number of length bytes: 81 80 means 128 and 82 01 00 means 256.
        // More than two length bytes, or the indefinite form 80, is refused.
        if (len & 0x80) {
            int m = static_cast<int>(len & 0x7F);
            if (m < 1 || m > 2 || i + static_cast<size_t>(m) > n) return false;
            len = 0;
            for (int j = 0; j < m; ++j) len = len << 8 | data[i++];
        }
        // Comparing with the bytes that remain avoids adding a card-supplied length to the
        // position.
        if (len > n - i) return false;
        if (constructed) {
            if (!StoreTlv(data + i, len, out, depth + 1)) return false;
        } else {
            // The limit holds for single values only; a template may be longer as long as each
            // value inside it fits.
            if (len > kMaxCardValue) return false;
            out[tag] = Bytes(data + i, data + i + len);
        }
        i += len;
    }
    return true;
}

// Declared early because EmvLib_AppSel calls it, while the definition comes after the public
// selection functions.
int ReadApplication();

// The pointer leads into the map. Setting other tags leaves it valid, setting the same tag changes
// what it shows, and EmvLib_TransInit ends its life. Null means the tag is absent, which differs
// from present but empty.
const Bytes* Tag(unsigned tag) {
    auto it = K().tags.find(tag);
    return it == K().tags.end() ? nullptr : &it->second;
}

void SetTag(unsigned tag, const Bytes& v) { K().tags[tag] = v; }

// Packs two decimal digits per byte from the right: 1234 in four bytes is 00 00 12 34. Digits that
// do not fit are dropped from the left.
Bytes Bcd(unsigned long value, int n) {
    Bytes b(static_cast<size_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        int lo = static_cast<int>(value % 10);
        value /= 10;
        int hi = static_cast<int>(value % 10);
        value /= 10;
        b[static_cast<size_t>(i)] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return b;
}

// Bytes count from 0 here, so OrTvr(2, 0x80) sets the top bit of the third byte. Bits are only
// added during a transaction, and a missing 95 starts as five zero bytes.
void OrTvr(int byte, uint8_t bits) {
    Bytes tvr = Tag(0x95) ? *Tag(0x95) : Bytes(5);
    tvr.resize(5);
    tvr[static_cast<size_t>(byte)] |= bits;
    SetTag(0x95, tvr);
}

// Data of a data object list (PDOL, CDOL): each tag's value cut or padded to its length.
Bytes DolData(const Bytes& dol) {
    // A list of 9F 02 06 9F 37 04 yields ten bytes, the amount and then the random number. The
    // card reads the result by position, so a tag without a value must still fill its length with
    // zeros.
    Bytes out;
    size_t i = 0;
    while (i < dol.size()) {
        unsigned tag = dol[i++];
        if ((tag & 0x1F) == 0x1F && i < dol.size()) tag = tag << 8 | dol[i++];
        if (i >= dol.size()) break;
        size_t len = dol[i++];
        Bytes v = Tag(tag) ? *Tag(tag) : Bytes();
        v.resize(len, 0);
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

// ---- Card dialogue ----

int Command(const uint8_t header[4], const Bytes& data, APDU_RESP& resp) {
    // Zero means only that an answer arrived. The card may still have refused, so each caller
    // tests the status word itself.
    Kernel& k = K();
    if (!k.cb.CardCommand) return EMV_ERR_NOCARD;
    APDU_SEND send{};
    memcpy(send.Command, header, 4);
    // Data beyond the command buffer is cut, and Lc tells the length really sent.
    send.Lc = static_cast<uint16_t>(std::min<size_t>(data.size(), sizeof send.DataIn));
    if (send.Lc) memcpy(send.DataIn, data.data(), send.Lc);
    send.Le = 256;
    memset(&resp, 0, sizeof resp);
    if (k.cb.CardCommand(k.reader, &send, &resp) != 0) return EMV_ERR_NOCARD;
    if (resp.LenOut > sizeof resp.DataOut) return EMV_ERR_DATA;
    return 0;
}

int Sw(const APDU_RESP& r) { return r.SWA << 8 | r.SWB; }

Bytes Select(const Bytes& name, APDU_RESP& resp, int* result) {
    // The result tells whether the exchange worked. The returned bytes are whatever data came
    // back, so the status in resp must be checked before they are used.
    static const uint8_t header[4] = {0x00, 0xA4, 0x04, 0x00};
    *result = Command(header, name, resp);
    return Bytes(resp.DataOut, resp.DataOut + resp.LenOut);
}

void SetTerminalTags() {
    Kernel& k = K();
    SetTag(0x9F33, Bytes(k.param.Capability, k.param.Capability + 3));
    SetTag(0x9F40, Bytes(k.param.ExCapability, k.param.ExCapability + 5));
    SetTag(0x9F35, {k.param.TerminalType});
    SetTag(0x5F2A, Bytes(k.param.TransCurrCode, k.param.TransCurrCode + 2));
    SetTag(0x9F1A, Bytes(k.param.CountryCode, k.param.CountryCode + 2));
    SetTag(0x9F1E, Bytes{'1', '2', '3', '4', '5', '6', '7', '8'});
    // These three are kept if already present, so the program can set the transaction type with
    // EmvLib_SetTLV beforehand and the result bits gathered so far are not lost.
    if (!Tag(0x95)) SetTag(0x95, Bytes(5));
    if (!Tag(0x9B)) SetTag(0x9B, Bytes(2));
    if (!Tag(0x9C)) SetTag(0x9C, {0x00});
    unsigned char now[6] = {};
    if (k.cb.GetDateTime) k.cb.GetDateTime(now);
    // The callback's six bytes are split into the date for 9A and the time for 9F21. Without a
    // callback both are zero.
    SetTag(0x9A, Bytes(now, now + 3));
    SetTag(0x9F21, Bytes(now + 3, now + 6));
    k.random = k.random * 1103515245u + 12345u + now[5];
    SetTag(0x9F37, {static_cast<uint8_t>(k.random >> 24), static_cast<uint8_t>(k.random >> 16),
                    static_cast<uint8_t>(k.random >> 8), static_cast<uint8_t>(k.random)});
    // The amount must be known before the card's PDOL is filled, so it is fetched here unless it
    // was set earlier.
    if (!Tag(0x9F02)) EmvLib_CoreGetAmt();
}

// Selection by the list of AIDs; `ask` lets the operator choose among several.
int SelectApplication(int reader, bool ask) {
    // Tries each AID of the table in turn and collects those the card accepts. Only the chosen
    // candidate's data reaches the tag map. With ask false, or with a single match, the first
    // candidate in table order is taken.
    Kernel& k = K();
    k.reader = reader;
    k.path = reader == 2 ? 1 : 0;
    k.appIndex = -1;
    if (reader == 1) {
        unsigned char atr[40] = {};
        // Only the contact reader needs a reset here, and a missing reset callback counts as a
        // failed one.
        if (!k.cb.CardReset || k.cb.CardReset(1, 0, atr) != 0) return EMV_ERR_RESET;
    }
    APDU_RESP resp{};
    int rc = 0;
    const char* pse = reader == 2 ? "2PAY.SYS.DDF01" : "1PAY.SYS.DDF01";
    // The directory's contents are not used, since the table of AIDs drives the selection. This
    // first command serves to find out whether a card answers at all and whether it reports itself
    // blocked.
    Select(Bytes(pse, pse + 14), resp, &rc);
    if (rc != 0) return EMV_ERR_NOCARD;
    if (Sw(resp) == 0x6A81) return EMV_ERR_CARDBLOCK;
    std::vector<int> candidates;
    std::vector<std::map<unsigned, Bytes>> fcis;
    bool blocked = false;
    for (int i = 0; i < kMaxApps; ++i) {
        if (!k.appUsed[i] || k.apps[i].AidLen == 0 || k.apps[i].AidLen > 16) continue;
        Bytes fci = Select(Bytes(k.apps[i].AID, k.apps[i].AID + k.apps[i].AidLen), resp, &rc);
        if (rc != 0) return EMV_ERR_NOCARD;
        if (Sw(resp) == 0x6283) {
            // A blocked application does not end the search. It decides the error code only when
            // nothing else matches.
            blocked = true;
            continue;
        }
        if (Sw(resp) != 0x9000) continue;
        std::map<unsigned, Bytes> t;
        // An accepted selection with a malformed answer stops the whole selection instead of
        // skipping that AID.
        if (fci.empty() || fci[0] != 0x6F || !StoreTlv(fci.data(), fci.size(), t)) return EMV_ERR_DATA;
        candidates.push_back(i);
        // Kept per candidate because tags such as the label or the PDOL would otherwise overwrite
        // each other. Entry n here belongs to entry n of candidates.
        fcis.push_back(t);
    }
    if (candidates.empty()) return blocked ? EMV_ERR_APPBLOCK : EMV_ERR_NOAPP;
    size_t chosen = 0;
    if (candidates.size() > 1 && ask) {
        std::vector<EMV_APPLIST> list(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) {
            list[i] = k.apps[candidates[i]];
            // The menu shows the card's label rather than the table's name, so a candidate without
            // tag 50 has an empty name.
            memset(list[i].AppName, 0, sizeof list[i].AppName);
            auto label = fcis[i].find(0x50);
            if (label != fcis[i].end())
                memcpy(list[i].AppName, label->second.data(), std::min<size_t>(label->second.size(), 32));
        }
        int pick = k.cb.SelectApp ? k.cb.SelectApp(0, reinterpret_cast<const unsigned char*>(list.data()),
                                                   static_cast<int>(list.size()))
                                  : 0;
        // Any answer outside the list counts as a cancel by the operator.
        if (pick < 0 || pick >= static_cast<int>(list.size())) return EMV_ERR_CANCEL;
        chosen = static_cast<size_t>(pick);
    }
    k.appIndex = candidates[chosen];
    for (auto& [tag, v] : fcis[chosen]) SetTag(tag, v);
    const EMV_APPLIST& app = k.apps[k.appIndex];
    SetTag(0x9F06, Bytes(app.AID, app.AID + app.AidLen));
    // The card's full name from tag 84 is preferred, since the AID in the table may be only its
    // first part.
    if (Tag(0x84)) SetTag(0x4F, *Tag(0x84));
    else SetTag(0x4F, Bytes(app.AID, app.AID + app.AidLen));
    SetTag(0x9F09, Bytes(app.Version, app.Version + 2));
    return 0;
}

// Runs the issuer scripts of one kind (0x71 before, 0x72 after the second
// GENERATE AC) and adds their results to DF31.
void RunScripts(const Bytes& scripts, uint8_t kind) {
    // Each script of the wanted kind adds five bytes: a result and the four-byte script
    // identifier, zero when 9F18 is absent. The results of both kinds gather in the same list, so
    // DF31 covers the scripts from before and after the second GENERATE AC.
    Kernel& k = K();
    size_t i = 0;
    while (i + 2 <= scripts.size()) {
        uint8_t t = scripts[i];
        size_t len = scripts[i + 1], head = 2;
        if (len == 0x81) {
            if (i + 3 > scripts.size()) break;
            len = scripts[i + 2];
            head = 3;
        }
        // A script that claims more bytes than are left ends the walk, but the results of earlier
        // scripts are kept.
        if (i + head + len > scripts.size()) break;
        if (t == kind) {
            k.scriptsRan = true;
            const uint8_t* p = scripts.data() + i + head;
            Bytes id(4, 0);
            uint8_t result = 0x20;
            size_t j = 0;
            int seq = 0;
            while (j + 2 <= len) {
                unsigned tag = p[j];
                size_t h = 1;
                if ((tag & 0x1F) == 0x1F) tag = tag << 8 | p[j + h++];
                if (j + h >= len) {
                    // A result of 10 without a sequence number marks a script whose own structure
                    // could not be read.
                    result = 0x10;
                    break;
                }
                size_t l = p[j + h++];
                if (j + h + l > len) {
                    result = 0x10;
                    break;
                }
                const uint8_t* v = p + j + h;
                if (tag == 0x9F18 && l == 4) id.assign(v, v + 4);
                if (tag == 0x86) {
                    ++seq;
                    APDU_RESP resp{};
                    Bytes data;
                    // The first four bytes are the command header and the fifth is the length, so
                    // data starts at the sixth. Command works out Lc from the data itself.
                    if (l > 5) data.assign(v + 5, v + l);
                    int rc = l >= 4 ? Command(v, data, resp) : EMV_ERR_DATA;
                    // Warnings 62xx and 63xx count as success. Otherwise the script stops at the
                    // failing command, and the third command failing gives 10 | 3 = 13. The number
                    // stays at 15 for later commands, since it has four bits.
                    if (rc != 0 || (resp.SWA != 0x90 && resp.SWA != 0x62 && resp.SWA != 0x63)) {
                        result = static_cast<uint8_t>(0x10 | std::min(seq, 15));
                        break;
                    }
                }
                j += h + l;
            }
            k.scriptResult.push_back(result);
            k.scriptResult.insert(k.scriptResult.end(), id.begin(), id.end());
        }
        i += head + len;
    }
    if (!k.scriptResult.empty()) SetTag(0xDF31, k.scriptResult);
}

// Returns the top two bits of the cryptogram type, 0x40, 0x80 or 0x00 in the usual cases, or a
// negative error from the checks. The data sent is built from the card's own list in dolTag and is
// empty when the card has none.
int GenerateAc(uint8_t p1, unsigned dolTag) {
    static uint8_t header[4] = {0x80, 0xAE, 0x00, 0x00};
    header[2] = p1;
    APDU_RESP resp{};
    Bytes data = Tag(dolTag) ? DolData(*Tag(dolTag)) : Bytes();
    if (Command(header, data, resp) != 0) return EMV_ERR_NOCARD;
    if (Sw(resp) != 0x9000 || resp.LenOut < 2) return EMV_ERR_DATA;
    const uint8_t* d = resp.DataOut;
    if (d[0] == 0x80) {  // format 1: CID, ATC, cryptogram, issuer data
        size_t len = d[1];
        // The fixed part takes 11 bytes: one for the type, two for the counter and eight for the
        // cryptogram. What follows is issuer data of up to 32 bytes.
        if (len + 2 > resp.LenOut || len < 11 || len - 11 > 32) return EMV_ERR_DATA;
        SetTag(0x9F27, {d[2]});
        SetTag(0x9F36, {d[3], d[4]});
        SetTag(0x9F26, Bytes(d + 5, d + 13));
        if (len > 11) SetTag(0x9F10, Bytes(d + 13, d + 2 + len));
    } else {
        std::map<unsigned, Bytes> t;
        // Tag 9F27 must be there with exactly one byte, because the return value is read from it.
        if (d[0] != 0x77 || !StoreTlv(d, resp.LenOut, t) || !t.count(0x9F27) || t[0x9F27].size() != 1)
            return EMV_ERR_DATA;
        for (auto& [tag, v] : t) SetTag(tag, v);
    }
    return (*Tag(0x9F27))[0] & 0xC0;
}

void SetArc(const char* code) { SetTag(0x8A, {static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1])}); }

// The online step; 0 approved by host and card, else a decline code.
int GoOnline() {
    // Asks the host, passes its scripts to the card and lets the card give the final word in the
    // second GENERATE AC. The host's answer is stored in the tags first, since the card's second
    // list may ask for it.
    Kernel& k = K();
    char rsp[3] = {}, auth[7] = {};
    int authLen = 0, iadLen = 0, scriptLen = 0;
    uint8_t iad[16 + 8] = {}, script[512] = {};
    // A missing callback is treated like a failed connection, result 1.
    int r = k.cb.OnlineProc ? k.cb.OnlineProc(rsp, auth, &authLen, iad, &iadLen, script, &scriptLen) : 1;
    bool approve = false;
    // Both 0 and 3 mean that a response code came back, but only 0 can approve directly.
    if (r == 0 || r == 3) {
        // Codes 01 and 02 ask for a call to the issuer. If the operator confirms, the code becomes
        // 00, so the card and the log see an approval; without a referral callback they count as a
        // decline.
        if (rsp[0] == '0' && (rsp[1] == '1' || rsp[1] == '2') && k.cb.Referral) {
            approve = k.cb.Referral() == 1;
            if (approve) memcpy(rsp, "00", 2);
        } else {
            approve = r == 0 && memcmp(rsp, "00", 2) == 0;
        }
        SetArc(rsp);
        if (authLen > 0 && authLen <= 6) SetTag(0x89, Bytes(auth, auth + authLen));
        if (iadLen > 0 && iadLen <= 16) SetTag(0x91, Bytes(iad, iad + iadLen));
    } else {
        SetArc("Z3");  // unable to go online
    }
    Bytes scripts;
    if (scriptLen > 0 && scriptLen <= static_cast<int>(sizeof script)) scripts.assign(script, script + scriptLen);
    RunScripts(scripts, 0x71);
    // A declined or unreachable host still leads to a second GENERATE AC, asking for a decline, so
    // the card can close the transaction.
    int cid = GenerateAc(approve ? 0x40 : 0x00, 0x8D);
    RunScripts(scripts, 0x72);
    // Checked only now, so that scripts of kind 72 run even when the card's last answer failed.
    if (cid < 0) return cid;
    if (approve && cid == 0x40) return 0;
    // The two codes tell who refused: the card after the host approved, or the host.
    return approve ? EMV_ERR_DECLINED : EMV_ERR_ONLINEDECL;
}

// Cardholder verification by the first rule of the card's CVM list.
int VerifyCardholder() {
    // Notes its outcome in 9F34 and in the third byte of 95 for the later action analysis. Only a
    // cancel or a lost card ends the transaction here.
    Kernel& k = K();
    const Bytes* cvm = Tag(0x8E);
    uint8_t code = 0x1F, cond = 0;
    // The list opens with two four-byte amounts, so the first rule is at bytes 8 and 9, method and
    // then condition.
    if (cvm && cvm->size() >= 10) {
        code = (*cvm)[8];
        cond = (*cvm)[9];
    }
    uint8_t result = 0x02;
    // The upper two bits of the method byte are flags and not part of the method number, so they
    // are masked off.
    switch (code & 0x3F) {
    case 0x01:
    case 0x04: {
        bool enciphered = (code & 0x3F) == 0x04;
        for (int round = 0; round < 3; ++round) {
            int r = enciphered ? (k.cb.OfflineEncPin ? k.cb.OfflineEncPin(0, 0) : -1)
                               : (k.cb.OfflinePlainPin ? k.cb.OfflinePlainPin() : -1);
            if (r == EMV_ERR_CANCEL || r == -11) return EMV_ERR_CANCEL;
            if (r != 0) {
                OrTvr(2, 0x80);
                result = 0x01;
                break;
            }
            unsigned char digits[13] = {};
            PinEntryCallbackFn entry = oslayer::payment::PinEntryCallback();
            int n = entry ? entry(4, 12, digits, 60) : -1;
            // A result of 0 means the entry callback did not count the digits, so they are counted
            // up to the terminating zero.
            if (n == 0) n = static_cast<int>(strnlen(reinterpret_cast<char*>(digits), 12));
            if (n <= 0 || n > 12) return EMV_ERR_CANCEL;
            // Filling with FF first pads unused positions. The PIN 1234 becomes 24 12 34 FF FF FF
            // FF FF, and an odd last digit keeps F beside it.
            Bytes block(8, 0xFF);
            block[0] = static_cast<uint8_t>(0x20 | n);
            for (int i = 0; i < n && i < 12; ++i) {
                uint8_t d = static_cast<uint8_t>(digits[i] - '0');
                size_t at = 1 + static_cast<size_t>(i) / 2;
                block[at] = i % 2 ? static_cast<uint8_t>((block[at] & 0xF0) | d)
                                  : static_cast<uint8_t>((d << 4) | 0x0F);
            }
            // The typed digits are cleared as soon as the block is built, and the block once it
            // has been sent.
            memset(digits, 0, sizeof digits);
            static const uint8_t verify[4] = {0x00, 0x20, 0x00, 0x80};
            APDU_RESP resp{};
            int sent = Command(verify, block, resp);
            std::fill(block.begin(), block.end(), 0);
            if (sent != 0) return EMV_ERR_NOCARD;
            if (Sw(resp) == 0x9000) {
                if (k.cb.ShowPinOk) k.cb.ShowPinOk();
                result = 0x02;
                break;
            }
            if (resp.SWA == 0x63 && (resp.SWB & 0x0F) > 0) continue;
            OrTvr(2, 0x20);  // PIN try limit exceeded
            OrTvr(2, 0x80);
            result = 0x01;
            break;
        }
        break;
    }
    case 0x02: {
        // The online PIN is only collected here. Bit 04 reports it as entered and bit 08 as
        // missing, and the host checks it later.
        int r = k.cb.GetHolderPwd ? k.cb.GetHolderPwd(0, 0, cond == 0x00 ? 1 : 0) : -10;
        if (r == EMV_ERR_CANCEL) return EMV_ERR_CANCEL;
        if (r == 0) OrTvr(2, 0x04);
        else OrTvr(2, 0x08);
        result = r == 0 ? 0x00 : 0x01;  // online PIN: outcome unknown to the card
        break;
    }
    case 0x20: {
        int r = k.cb.CheckHolderId ? k.cb.CheckHolderId() : -1;
        if (r != 0) {
            OrTvr(2, 0x80);
            result = 0x01;
        }
        break;
    }
    default:
        break;
    }
    SetTag(0x9F34, {code, cond, result});
    Bytes tsi = Tag(0x9B) ? *Tag(0x9B) : Bytes(2);
    tsi.resize(2);
    // Records that cardholder verification was performed, whatever its result.
    tsi[0] |= 0x40;
    SetTag(0x9B, tsi);
    return 0;
}

// ---- Offline data authentication ----

// Numbers as little-endian 32-bit limbs of one size (the modulus's).
using Limbs = std::vector<uint32_t>;

// The input is big-endian: 01 02 03 04 05 gives limb 0 as 02030405 and limb 1 as 01. Limbs beyond
// the input stay zero.
Limbs ToLimbs(const uint8_t* p, size_t n, size_t limbs) {
    Limbs out(limbs, 0);
    for (size_t i = 0; i < n; ++i) {
        size_t bit = 8 * (n - 1 - i);
        if (bit / 32 < limbs) out[bit / 32] |= static_cast<uint32_t>(p[i]) << (bit % 32);
    }
    return out;
}

Bytes FromLimbs(const Limbs& a, size_t n) {
    Bytes out(n, 0);
    for (size_t i = 0; i < n; ++i) {
        size_t bit = 8 * (n - 1 - i);
        if (bit / 32 < a.size()) out[i] = static_cast<uint8_t>(a[bit / 32] >> (bit % 32));
    }
    return out;
}

// Compares from the highest limb down, and both numbers must have the same number of limbs. Equal
// counts as at least, so a value equal to the modulus is reduced to zero.
bool AtLeast(const Limbs& a, const Limbs& b) {
    for (size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i];
    return true;
}

void Subtract(Limbs& a, const Limbs& b) {
    uint64_t borrow = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t d = static_cast<uint64_t>(a[i]) - b[i] - borrow;
        a[i] = static_cast<uint32_t>(d);
        // A limb that goes below zero wraps in 64 bits and leaves bit 32 set, which is the borrow
        // for the next limb.
        borrow = (d >> 32) & 1;
    }
}

// r := 2r + (add ? b : 0) mod n, for r, b below n; one limb of headroom.
void DoubleAdd(Limbs& r, const Limbs& b, bool add, const Limbs& n) {
    // With r below n the doubled value is below 2n, so one subtraction brings it back into range.
    // The same holds after adding b. The spare top limb takes the bit that doubling shifts out.
    uint32_t carry = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        uint32_t next = r[i] >> 31;
        r[i] = r[i] << 1 | carry;
        carry = next;
    }
    if (AtLeast(r, n)) Subtract(r, n);
    if (!add) return;
    uint64_t sum = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        sum += static_cast<uint64_t>(r[i]) + b[i];
        r[i] = static_cast<uint32_t>(sum);
        sum >>= 32;
    }
    if (AtLeast(r, n)) Subtract(r, n);
}

Limbs MulMod(const Limbs& a, const Limbs& b, const Limbs& n) {
    Limbs r(n.size(), 0);
    // Takes the bits of a from the top, doubling each time and adding b for a set bit. With a = 5,
    // binary 101, r goes through b, 2b and 4b + b = 5b, reduced at each step.
    for (size_t i = a.size() * 32; i-- > 0;) DoubleAdd(r, b, (a[i / 32] >> (i % 32)) & 1, n);
    return r;
}

// value^exponent mod modulus; empty when the value is not below the modulus.
Bytes PowMod(const Bytes& value, const Bytes& exponent, const uint8_t* modulus, size_t size) {
    // Rounds up to whole limbs and adds one for headroom: 128 bytes give 32 + 1 = 33 limbs.
    size_t limbs = (size + 3) / 4 + 1;
    Limbs n = ToLimbs(modulus, size, limbs), base = ToLimbs(value.data(), value.size(), limbs);
    // The value must have exactly the modulus's length, so a certificate or signature of another
    // size is refused here. Callers notice the empty result in Recovered.
    if (value.size() != size || AtLeast(base, n) || exponent.empty()) return {};
    Limbs r = ToLimbs(reinterpret_cast<const uint8_t*>("\x01"), 1, limbs);
    for (uint8_t e : exponent)
        for (int bit = 7; bit >= 0; --bit) {
            // Square and multiply from the top bit. For exponent 3 the leading zero bits leave r
            // at 1, the first set bit makes it the base, and the second squares and multiplies it
            // to the third power.
            r = MulMod(r, r, n);
            if ((e >> bit) & 1) r = MulMod(r, base, n);
        }
    return FromLimbs(r, size);
}

Bytes Sha1(const Bytes& data) {
    uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    Bytes m = data;
    uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (int i = 7; i >= 0; --i) m.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    auto rol = [](uint32_t x, int c) { return x << c | x >> (32 - c); };
    for (size_t at = 0; at < m.size(); at += 64) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = static_cast<uint32_t>(m[at + 4 * i]) << 24 | m[at + 4 * i + 1] << 16 | m[at + 4 * i + 2] << 8 |
                   m[at + 4 * i + 3];
        for (int i = 16; i < 80; ++i) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40) f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60) f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else f = b ^ c ^ d, k = 0xCA62C1D6;
            uint32_t t = rol(a, 5) + f + e + k + w[i];
            e = d, d = c, c = rol(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    Bytes out;
    for (uint32_t x : h)
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return out;
}

// Zero stands for success. Missing data is kept apart from a failed check because EmvLib_CardAuth
// sets one more bit for it.
constexpr int kOdaMissing = 1;
constexpr int kOdaFailed = 2;

// Recovered data of a signature: header 6A, the format byte, trailer BC.
bool Recovered(const Bytes& x, uint8_t format) {
    // The size test comes first because it protects the fixed positions read here and the 21 bytes
    // that HashMatches counts back from the end. An empty result from PowMod fails it.
    return x.size() > 22 && x[0] == 0x6A && x[1] == format && x.back() == 0xBC;
}

bool HashMatches(const Bytes& x, const Bytes& tail) {
    // The hash covers what lies between the header byte and the 20-byte hash, followed by the tail
    // that did not fit into the signature. Call it only after Recovered has accepted x.
    Bytes input(x.begin() + 1, x.end() - 21);
    input.insert(input.end(), tail.begin(), tail.end());
    return Sha1(input) == Bytes(x.end() - 21, x.end() - 1);
}

// A recovered certificate's expiry (MM at `monthAt`, YY after it) lies
// before today (9A, YYMMDD).
bool Expired(const Bytes& x, size_t monthAt) {
    const Bytes* today = Tag(0x9A);
    if (!today || today->size() != 3) return false;
    // Year and month are compared as packed digits: a certificate of 12/25 becomes 2512 and a date
    // in November 2025 becomes 2511, so it is still valid. It stays valid through its last month.
    int expires = x[monthAt + 1] << 8 | x[monthAt], now = (*today)[0] << 8 | (*today)[1];
    return expires < now;
}

// The remainder (`tag`) of a certified key holds exactly the part of the key
// its certificate had no room for.
bool KeyRemainder(unsigned tag, size_t keySize, size_t room, Bytes& remainder) {
    remainder = Tag(tag) ? *Tag(tag) : Bytes();
    // A 128-byte key with room for 108 needs a remainder of exactly 20 bytes. If the key fits, a
    // remainder must not be present.
    return keySize > room ? remainder.size() == keySize - room : remainder.empty();
}

// The certified key: what the certificate holds from `at`, then the remainder.
Bytes CertifiedKey(const Bytes& x, size_t at, size_t keySize, size_t room, const Bytes& remainder) {
    // A key shorter than the room is followed by padding in the certificate, and the smaller of
    // the two sizes leaves that out.
    Bytes key(x.begin() + static_cast<long>(at), x.begin() + static_cast<long>(at + std::min(keySize, room)));
    key.insert(key.end(), remainder.begin(), remainder.end());
    return key;
}

// The issuer's public key from its certificate (90, 92, 9F32) and the CA key.
int RecoverIssuerKey(const EMV_CAPK& capk, Bytes& modulus) {
    const Bytes *cert = Tag(0x90), *exponent = Tag(0x9F32);
    if (!cert || !exponent) return kOdaMissing;
    size_t caSize = capk.ModulLen;
    // 36 bytes of the certificate are not key, so a CA key below 37 bytes would leave no room at
    // all.
    if (caSize < 37 || capk.ExponentLen < 1 || capk.ExponentLen > 3) return kOdaFailed;
    Bytes x = PowMod(*cert, Bytes(capk.Exponent, capk.Exponent + capk.ExponentLen), capk.Modul, caSize);
    // Format 2 marks an issuer certificate, and the two 01 bytes name the hash and the key
    // algorithm, the only ones handled here.
    if (!Recovered(x, 0x02) || x[11] != 0x01 || x[12] != 0x01) return kOdaFailed;
    // The issuer identifier is the card number's leading digits, padded with F.
    const Bytes* pan = Tag(0x5A);
    for (int i = 0; pan && i < 8; ++i) {
        uint8_t id = (x[2 + i / 2] >> (i % 2 ? 0 : 4)) & 15;
        uint8_t digit = static_cast<size_t>(i / 2) < pan->size() ? ((*pan)[i / 2] >> (i % 2 ? 0 : 4)) & 15 : 15;
        // An F in the certificate matches any digit, because shorter identifiers are padded with
        // it. A certificate digit beyond the end of the card number is compared with 15 and fails.
        if (id != 15 && id != digit) return kOdaFailed;
    }
    if (Expired(x, 6)) return kOdaFailed;
    // Fifteen bytes stand before the key part and 21 after it, the hash and the trailer, which
    // makes the 36 taken off.
    size_t issuerSize = x[13], room = caSize - 36;
    if (x[14] != exponent->size() || issuerSize < 37) return kOdaFailed;
    Bytes remainder;
    if (!KeyRemainder(0x92, issuerSize, room, remainder)) return kOdaFailed;
    // The order matters: the signed hash was made over the remainder and then the exponent.
    Bytes tail = remainder;
    tail.insert(tail.end(), exponent->begin(), exponent->end());
    if (!HashMatches(x, tail)) return kOdaFailed;
    modulus = CertifiedKey(x, 15, issuerSize, room, remainder);
    return 0;
}

// The records signed for authentication, with the AIP when 9F4A names it.
Bytes SignedStaticData() {
    // The records were gathered in reading order by ReadApplication, so this is complete only
    // after the application has been read.
    Bytes data = K().staticData;
    if (const Bytes* list = Tag(0x9F4A); list && list->size() == 1 && (*list)[0] == 0x82 && Tag(0x82))
        data.insert(data.end(), Tag(0x82)->begin(), Tag(0x82)->end());
    return data;
}

// 0 when the card's static data carries a valid issuer signature.
int StaticDataAuthentication(const EMV_CAPK& capk) {
    Bytes modulus;
    if (!Tag(0x93)) return kOdaMissing;
    int r = RecoverIssuerKey(capk, modulus);
    if (r != 0) return r;
    const Bytes* ssad = Tag(0x93);
    // Tag 9F32 needs no test here, because RecoverIssuerKey has already failed without it.
    Bytes y = PowMod(*ssad, *Tag(0x9F32), modulus.data(), modulus.size());
    if (!Recovered(y, 0x03) || y[2] != 0x01) return kOdaFailed;
    if (!HashMatches(y, SignedStaticData())) return kOdaFailed;
    SetTag(0x9F45, Bytes(y.begin() + 3, y.begin() + 5));  // data authentication code
    return 0;
}

// 0 when the card signs the terminal's dynamic data with a key the issuer
// certified (9F46-9F48), the static data included in that certificate.
int DynamicDataAuthentication(const EMV_CAPK& capk) {
    // Works down a chain: the CA key opens the issuer's certificate, the issuer's key opens the
    // card's, and the card's key opens the signature over this transaction's data. A break
    // anywhere ends it with a code.
    const Bytes *cert = Tag(0x9F46), *exponent = Tag(0x9F47);
    if (!cert || !exponent) return kOdaMissing;
    Bytes issuer;
    int r = RecoverIssuerKey(capk, issuer);
    if (r != 0) return r;
    size_t issuerSize = issuer.size();
    // A card certificate has 42 bytes that are not key, 21 before it and 21 after, so the issuer
    // key must be longer than that.
    if (issuerSize < 43) return kOdaFailed;
    Bytes x = PowMod(*cert, *Tag(0x9F32), issuer.data(), issuerSize);
    if (!Recovered(x, 0x04) || x[17] != 0x01 || x[18] != 0x01) return kOdaFailed;
    // The certified card number is the card's, padded with F.
    const Bytes* pan = Tag(0x5A);
    if (!pan) return kOdaMissing;
    Bytes padded = *pan;
    // The certificate holds ten bytes for the card number, so a shorter number is filled with F
    // digits before the comparison.
    padded.resize(10, 0xFF);
    if (!std::equal(padded.begin(), padded.end(), x.begin() + 2)) return kOdaFailed;
    if (Expired(x, 12)) return kOdaFailed;
    size_t iccSize = x[19], room = issuerSize - 42;
    if (x[20] != exponent->size() || iccSize < 43) return kOdaFailed;
    Bytes remainder;
    if (!KeyRemainder(0x9F48, iccSize, room, remainder)) return kOdaFailed;
    Bytes tail = remainder;
    tail.insert(tail.end(), exponent->begin(), exponent->end());
    // The static data is hashed along with the card's key, so changed records make this check fail
    // without a separate static signature.
    Bytes signedData = SignedStaticData();
    tail.insert(tail.end(), signedData.begin(), signedData.end());
    if (!HashMatches(x, tail)) return kOdaFailed;
    Bytes icc = CertifiedKey(x, 21, iccSize, room, remainder);
    // INTERNAL AUTHENTICATE with the card's dynamic data object list.
    static const Bytes kDefaultDdol = {0x9F, 0x37, 0x04};
    // The card signs exactly these bytes, and they are hashed again below, so what is sent and
    // what is checked must be the same list. Without a list from the card it is the four-byte
    // random number in 9F37.
    Bytes ddol = DolData(Tag(0x9F49) ? *Tag(0x9F49) : kDefaultDdol);
    static const uint8_t internalAuth[4] = {0x00, 0x88, 0x00, 0x00};
    APDU_RESP resp{};
    if (Command(internalAuth, ddol, resp) != 0) return kOdaFailed;
    if (Sw(resp) != 0x9000 || resp.LenOut < 2) return kOdaFailed;
    Bytes sdad;
    const uint8_t* d = resp.DataOut;
    if (d[0] == 0x80) {
        // Format 80 holds the bare signature. Its length is one byte, or two with the 81 form that
        // signatures over 127 bytes need.
        size_t n = d[1] == 0x81 && resp.LenOut > 2 ? d[2] : d[1];
        size_t at = d[1] == 0x81 ? 3 : 2;
        if (at + n > resp.LenOut) return kOdaFailed;
        sdad.assign(d + at, d + at + n);
    } else {
        std::map<unsigned, Bytes> t;
        if (d[0] != 0x77 || !StoreTlv(d, resp.LenOut, t) || !t.count(0x9F4B)) return kOdaFailed;
        sdad = t[0x9F4B];
    }
    Bytes y = PowMod(sdad, *exponent, icc.data(), iccSize);
    // Byte 3 gives the length of the card's dynamic data from byte 4 on. It must end before the 21
    // bytes of hash and trailer.
    if (!Recovered(y, 0x05) || y[2] != 0x01 || y[3] < 1 || 4u + y[3] > iccSize - 21) return kOdaFailed;
    if (!HashMatches(y, ddol)) return kOdaFailed;
    size_t numberLength = y[4];
    // The dynamic data begins with the length of the card's own number. The number goes to 9F4C
    // only if it has 2 to 8 bytes and fits inside that data.
    if (numberLength >= 2 && numberLength <= 8 && numberLength < y[3])
        SetTag(0x9F4C, Bytes(y.begin() + 5, y.begin() + 5 + static_cast<long>(numberLength)));
    return 0;
}

int ActionAnalysis() {
    // Turns the gathered result bits into the P1 of the first GENERATE AC. The order sets the
    // priority: a denial match beats a forced online, which beats the online match, and with no
    // match an offline approval is asked for.
    Kernel& k = K();
    const Bytes* tvr = Tag(0x95);
    const EMV_APPLIST* app = k.appIndex >= 0 ? &k.apps[k.appIndex] : nullptr;
    auto hits = [&](const uint8_t* tac) {
        for (int i = 0; i < 5 && tvr; ++i)
            if ((*tvr)[static_cast<size_t>(i)] & tac[i]) return true;
        return false;
    };
    if (app && hits(app->TACDenial)) return 0x00;
    if (k.param.ForceOnline) return 0x80;
    if (app && hits(app->TACOnline)) return 0x80;
    return 0x40;
}

}  // namespace

// Must run before card work, since without the callbacks each card command ends in EMV_ERR_NOCARD.
// The callbacks are copied, so the caller's structure need not outlive the call.
int EmvLib_Init(const EMV_CALLBACKS* callbacks) {
    if (!callbacks) return -1;
    K().cb = *callbacks;
    K().initialised = true;
    LoadFiles();
    return 0;
}

int EmvLib_GetParam(EMV_PARAM* param) {
    if (!param) return -1;
    // Before EmvLib_Init the files are read on each call, so the parameters can be shown without a
    // running kernel.
    if (!K().initialised) LoadFiles();
    *param = K().param;
    return 0;
}

int EmvLib_SetParam(const EMV_PARAM* param) {
    if (!param) return -1;
    // The new values take effect at once, even if saving them to the file fails and -1 is
    // returned.
    K().param = *param;
    std::string path = FilePath("Emv_TermP.dat"), temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(param), sizeof *param);
        if (!out) return -1;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0 ? 0 : -1;
}

// Call this before each transaction. Leftover tags would otherwise carry over, as SetTerminalTags
// keeps an existing 95, 9B, 9C and 9F02. The reader number stays, which lets EmvLib_GetBalance
// work afterwards.
int EmvLib_TransInit() {
    Kernel& k = K();
    k.tags.clear();
    k.scriptResult.clear();
    k.scriptsRan = false;
    k.path = 0;
    k.appIndex = -1;
    k.readDone = false;
    k.staticData.clear();
    return 0;
}

// Decides before a card is presented whether contactless payment is possible for this amount. One
// application with a higher limit is enough. With limits 5000 and 30000 an amount of 20000 passes,
// and one of 30000 is refused.
int EmvLib_qPBOCPreProcess() {
    Kernel& k = K();
    unsigned long amount = 0, other = 0;
    if (k.cb.GetAmount) k.cb.GetAmount(&amount, &other);
    bool limited = false;
    for (int i = 0; i < kMaxApps; ++i) {
        // A limit of 0 counts as not set. If no application has a limit, each amount passes.
        if (!k.appUsed[i] || k.apps[i].CLTransLimit == 0) continue;
        if (amount < k.apps[i].CLTransLimit) return 0;
        limited = true;
    }
    return limited ? -1 : 0;
}

int EmvLib_AppSel(int reader, unsigned long traceNo) {
    if (reader != 1 && reader != 2) return -1;
    int r = SelectApplication(reader, true);
    if (r != 0) return r;
    // Stores the trace number as eight decimal digits, so 1234 becomes 00 00 12 34.
    SetTag(0x9F41, Bcd(traceNo, 4));
    // The contactless path reads the card at selection: it may leave the field at once.
    if (reader == 2) {
        r = ReadApplication();
        // Lets EmvLib_ReadAppData return at once later instead of asking a card that may be gone.
        K().readDone = r == 0;
        return r;
    }
    return 0;
}

// Selects the card's application and reads the card's own transaction log
// named by its log entry (9F4D: file and number of records); the number of
// log records read, or the selection's error.
int EmvLib_AppSelForLog(int reader) {
    if (reader != 2) return -1;
    int r = SelectApplication(reader, false);
    if (r != 0) return r;
    const Bytes* entry = Tag(0x9F4D);
    // A card without a usable log entry is not an error; it simply has no records to read.
    if (!entry || entry->size() != 2 || (*entry)[0] < 1 || (*entry)[0] > 30) return 0;
    int read = 0;
    for (int n = 1; n <= (*entry)[1]; ++n) {
        // P2 carries the file number in its upper five bits, and 4 means that P1 is a record
        // number: file 11 gives 5C.
        uint8_t header[4] = {0x00, 0xB2, static_cast<uint8_t>(n), static_cast<uint8_t>((*entry)[0] << 3 | 4)};
        APDU_RESP resp{};
        // The first missing record ends the log, so a card with fewer records than announced still
        // gives a proper count.
        if (Command(header, {}, resp) != 0 || Sw(resp) != 0x9000) break;
        ++read;
    }
    return read;
}

int EmvLib_GetPath() { return K().path; }

int EmvLib_ReadAppData() {
    Kernel& k = K();
    if (k.appIndex < 0) return EMV_ERR_NOAPP;
    if (k.path == 1 && k.readDone) return 0;
    return ReadApplication();
}

namespace {

int ReadApplication() {
    // The terminal's values must be in place first, because the PDOL on the next line draws on
    // them.
    SetTerminalTags();
    Bytes pdol = Tag(0x9F38) ? DolData(*Tag(0x9F38)) : Bytes();
    // The card expects the PDOL data wrapped in tag 83, and a card without a PDOL still gets an
    // empty one, 83 00.
    Bytes gpoData{0x83, static_cast<uint8_t>(pdol.size())};
    gpoData.insert(gpoData.end(), pdol.begin(), pdol.end());
    static const uint8_t gpo[4] = {0x80, 0xA8, 0x00, 0x00};
    APDU_RESP resp{};
    if (Command(gpo, gpoData, resp) != 0) return EMV_ERR_NOCARD;
    if (Sw(resp) != 0x9000 || resp.LenOut < 2) return EMV_ERR_DATA;
    const uint8_t* d = resp.DataOut;
    if (d[0] == 0x80) {
        size_t len = d[1];
        // Format 80 is two bytes of card features and then file entries of four bytes each. A
        // length of 0A therefore means two entries, and a remainder after dividing by four is an
        // error.
        if (len + 2 > resp.LenOut || len < 2 || (len - 2) % 4) return EMV_ERR_DATA;
        SetTag(0x82, {d[2], d[3]});
        SetTag(0x94, Bytes(d + 4, d + 2 + len));
    } else {
        std::map<unsigned, Bytes> t;
        if (d[0] != 0x77 || !StoreTlv(d, resp.LenOut, t)) return EMV_ERR_DATA;
        for (auto& [tag, v] : t) SetTag(tag, v);
    }
    // A card that names no files is accepted here. Its data must then have come with the answer
    // itself, as the test at the end requires.
    Bytes afl = Tag(0x94) ? *Tag(0x94) : Bytes();
    if (afl.size() % 4) return EMV_ERR_DATA;
    for (size_t i = 0; i < afl.size(); i += 4) {
        int sfi = afl[i] >> 3;
        // An entry holds the file, the first and last record and the number of signed records. 08
        // 01 03 01 means file 1, records 1 to 3, the first one signed.
        if (sfi < 1 || sfi > 30 || afl[i + 1] == 0 || afl[i + 2] < afl[i + 1]) return EMV_ERR_DATA;
        for (int rec = afl[i + 1]; rec <= afl[i + 2]; ++rec) {
            uint8_t header[4] = {0x00, 0xB2, static_cast<uint8_t>(rec), static_cast<uint8_t>(sfi << 3 | 4)};
            if (Command(header, {}, resp) != 0) return EMV_ERR_NOCARD;
            if (Sw(resp) != 0x9000) return EMV_ERR_DATA;
            std::map<unsigned, Bytes> t;
            // Each record must be a template 70, since the signed part below is cut out by its
            // header length.
            if (resp.LenOut < 2 || resp.DataOut[0] != 0x70 || !StoreTlv(resp.DataOut, resp.LenOut, t))
                return EMV_ERR_DATA;
            for (auto& [tag, v] : t) SetTag(tag, v);
            // Only the first records of an entry are signed, as many as its fourth byte says. They
            // must be added in reading order, or the hashes will not match.
            if (rec < afl[i + 1] + afl[i + 3]) {
                // Files 1 to 10 sign the template's value, the others the whole record.
                size_t skip = sfi > 10 ? 0 : resp.DataOut[1] == 0x81 ? 3 : resp.DataOut[1] == 0x82 ? 4 : 2;
                if (skip < resp.LenOut)
                    K().staticData.insert(K().staticData.end(), resp.DataOut + skip, resp.DataOut + resp.LenOut);
            }
        }
    }
    // The card number must have come from somewhere, either on its own in 5A or inside the track
    // data in 57.
    if (!Tag(0x5A) && !Tag(0x57)) return EMV_ERR_DATA;
    return 0;
}

}  // namespace

// A failed authentication does not end the transaction. It only sets bits in the first byte of 95,
// which the action analysis weighs later, so call this after reading the application and before
// EmvLib_ProcTrans.
int EmvLib_CardAuth() {
    Kernel& k = K();
    if (k.appIndex < 0) return EMV_ERR_NOAPP;
    const Bytes* index = Tag(0x8F);
    const EMV_CAPK* capk = nullptr;
    // A key fits if its index equals the card's 8F and its five-byte RID equals the start of the
    // chosen AID. Without a one-byte 8F the loop does not run and no key is found.
    for (int i = 0; index && index->size() == 1 && i < kMaxCapks; ++i)
        if (k.capkUsed[i] && k.capks[i].KeyID == (*index)[0] && memcmp(k.capks[i].RID, k.apps[k.appIndex].AID, 5) == 0)
            capk = &k.capks[i];
    const Bytes* aip = Tag(0x82);
    uint8_t support = aip && !aip->empty() ? (*aip)[0] : 0;
    bool dda = support & 0x20, sda = support & 0x40;
    if (!capk || (!sda && !dda)) {
        OrTvr(0, 0x80);  // offline data authentication not performed
        return 0;
    }
    Bytes tsi = Tag(0x9B) ? *Tag(0x9B) : Bytes(2);
    tsi.resize(2);
    // Marks in 9B that the authentication was carried out, whether it succeeds or not.
    tsi[0] |= 0x80;
    SetTag(0x9B, tsi);
    // The dynamic kind when the card offers it, else the static one.
    int r = dda ? DynamicDataAuthentication(*capk) : StaticDataAuthentication(*capk);
    if (r == kOdaMissing) OrTvr(0, 0x20);  // ICC data missing
    // Missing data sets this bit as well as the one above, so it counts as a failure of the method
    // that was tried.
    if (r != 0) OrTvr(0, dda ? 0x08 : 0x40);  // DDA or SDA failed
    return 0;
}

namespace {

// The checks come first and the card's decision after them, because the card list in 8C may ask
// for the result bits in 95 and they must be complete by then.
int ContactTransaction() {
    Kernel& k = K();
    if (k.appIndex < 0) return EMV_ERR_NOAPP;
    const Bytes* expiry = Tag(0x5F24);
    const Bytes* today = Tag(0x9A);
    // Both dates are packed as year, month and day, so comparing the bytes compares the dates. An
    // expired card is only marked, not refused here.
    if (expiry && today && expiry->size() == 3 && today->size() == 3 && memcmp(expiry->data(), today->data(), 3) < 0)
        OrTvr(1, 0x40);
    int r = VerifyCardholder();
    if (r != 0) return r;
    const EMV_APPLIST& app = k.apps[k.appIndex];
    const Bytes* amount = Tag(0x9F02);
    if (app.FloorLimitCheck && amount && amount->size() == 6) {
        unsigned long fen = 0;
        for (uint8_t b : *amount) fen = fen * 100 + (b >> 4) * 10 + (b & 15);
        // Reaching the limit is enough: with a limit of 10000 the amount 00 00 00 01 00 00 counts
        // as 10000 and sets the bit.
        if (fen >= app.FloorLimit) OrTvr(3, 0x80);
    }
    int cid = GenerateAc(static_cast<uint8_t>(ActionAnalysis()), 0x8C);
    if (cid < 0) return cid;
    // The card may answer below what was asked, so its reply decides and not the action analysis.
    // An approval or decline is final here, and anything else goes to the host.
    if (cid == 0x40) {
        SetArc("Y1");
        return 0;
    }
    if (cid == 0x00) {
        SetArc("Z1");
        return EMV_ERR_DECLINED;
    }
    return GoOnline();
}

int ContactlessTransaction() {
    Kernel& k = K();
    if (k.appIndex < 0 || k.path != 1) return EMV_ERR_NOAPP;
    // The card gave its decision while it was being read, so no further card command is needed and
    // it may have left the field already.
    const Bytes* cid = Tag(0x9F27);
    if (!cid || cid->size() != 1) return EMV_ERR_DATA;
    if (((*cid)[0] & 0xC0) == 0x40) return 0;
    if (((*cid)[0] & 0xC0) == 0x00) return EMV_ERR_DECLINED;
    char rsp[3] = {}, auth[7] = {};
    int authLen = 0, iadLen = 0, scriptLen = 0;
    uint8_t iad[24] = {}, script[512] = {};
    int r = k.cb.OnlineProc ? k.cb.OnlineProc(rsp, auth, &authLen, iad, &iadLen, script, &scriptLen) : 1;
    // The host's approval is final on this path. There is no second GENERATE AC, and a missing
    // connection counts as a decline.
    if (r == 0 && memcmp(rsp, "00", 2) == 0) {
        SetArc(rsp);
        return 0;
    }
    return EMV_ERR_ONLINEDECL;
}

// One record of the kernel's transaction log "Emv_Logs.dat": the outcome
// and the card's data elements of the transaction (no card number).
constexpr size_t kLogRecord = 64;
constexpr size_t kLogRecords = 300;

void LogTransaction(int result) {
    // Fields sit at fixed offsets, and whatever the transaction did not produce stays zero. The
    // last one ends at byte 49, which leaves the rest of the 64 bytes free.
    Bytes record(kLogRecord, 0);
    auto put = [&](size_t at, unsigned tag, size_t size) {
        const Bytes* v = Tag(tag);
        // A shorter value leaves zeros behind it and a longer one is cut, so no field can run into
        // the next.
        if (v) memcpy(record.data() + at, v->data(), std::min(size, v->size()));
    };
    // Only the low byte of the result is kept, so -1 is stored as FF.
    record[0] = static_cast<uint8_t>(result);
    if (const Bytes* aid = Tag(0x4F)) record[1] = static_cast<uint8_t>(std::min<size_t>(aid->size(), 16));
    put(2, 0x4F, 16);
    put(18, 0x5F34, 1);
    put(19, 0x9F02, 6);
    put(25, 0x9A, 3);
    put(28, 0x9F21, 3);
    put(31, 0x9F36, 2);
    put(33, 0x9F27, 1);
    put(34, 0x9F26, 8);
    put(42, 0x8A, 2);
    put(44, 0x95, 5);
    put(49, 0x9C, 1);
    std::string path = FilePath("Emv_Logs.dat");
    Bytes all;
    {
        std::ifstream in(path, std::ios::binary);
        all.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Drops an incomplete record at the end, which would shift each record added after it.
    all.resize(all.size() / kLogRecord * kLogRecord);
    all.insert(all.end(), record.begin(), record.end());
    // Once 300 records are exceeded, the oldest go first, so the file stays within 300 * 64 =
    // 19200 bytes.
    if (all.size() > kLogRecords * kLogRecord) all.erase(all.begin(), all.end() - kLogRecords * kLogRecord);
    std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size()))) return;
    }
    std::rename(temp.c_str(), path.c_str());
}

}  // namespace

// Declines and errors are logged as well as approvals, as long as an application had been chosen.
int EmvLib_ProcTrans() {
    int r = ContactTransaction();
    if (K().appIndex >= 0) LogTransaction(r);
    return r;
}

int EmvLib_ProcCLTrans() {
    int r = ContactlessTransaction();
    if (K().appIndex >= 0 && K().path == 1) LogTransaction(r);
    return r;
}

int EmvLib_CoreGetAmt() {
    Kernel& k = K();
    unsigned long amount = 0, other = 0;
    // A callback that reports failure leaves the tags as they were, while a missing callback
    // stores an amount of zero.
    if (k.cb.GetAmount && k.cb.GetAmount(&amount, &other) != 0) return -1;
    // The amount is stored twice: 10000 becomes 00 00 00 01 00 00 in decimal digits in 9F02 and 00
    // 00 27 10 in binary in 81.
    SetTag(0x9F02, Bcd(amount, 6));
    SetTag(0x81, {static_cast<uint8_t>(amount >> 24), static_cast<uint8_t>(amount >> 16),
                  static_cast<uint8_t>(amount >> 8), static_cast<uint8_t>(amount)});
    if (!Tag(0x9F03)) SetTag(0x9F03, Bcd(other, 6));
    return 0;
}

// The length is output only and does not limit the copy, so the caller's buffer must be large
// enough for the tag it asks for. A null value can be passed to learn the length first.
int EmvLib_GetTLV(unsigned int tag, unsigned char* value, int* length) {
    const Bytes* v = Tag(tag);
    if (!v) {
        if (length) *length = 0;
        return -1;
    }
    if (value && !v->empty()) memcpy(value, v->data(), v->size());
    if (length) *length = static_cast<int>(v->size());
    return 0;
}

// A length of 0 stores an empty value, which Tag then reports as present. Setting a tag before the
// application is read can influence what the card is sent.
int EmvLib_SetTLV(unsigned int tag, const unsigned char* value, int length) {
    if (length < 0 || length > 255 || (!value && length)) return -1;
    SetTag(tag, Bytes(value, value + length));
    return 0;
}

int EmvLib_GetBalance(unsigned char* bcd6) {
    if (!bcd6) return -1;
    static const uint8_t header[4] = {0x80, 0xCA, 0x9F, 0x79};
    APDU_RESP resp{};
    if (K().reader == 0 || Command(header, {}, resp) != 0) return EMV_ERR_NOCARD;
    // The one accepted answer is 9F 79 06 and six bytes of packed digits, nine bytes in all.
    if (Sw(resp) != 0x9000 || resp.LenOut != 9 || resp.DataOut[0] != 0x9F || resp.DataOut[1] != 0x79 ||
        resp.DataOut[2] != 6)
        return EMV_ERR_DATA;
    memcpy(bcd6, resp.DataOut + 3, 6);
    return 0;
}

int EmvLib_GetScriptResult(unsigned char* result, int* length) {
    Kernel& k = K();
    // Scripts must have run in this transaction, so a caller can tell no scripts from scripts that
    // failed.
    if (!k.scriptsRan || k.scriptResult.empty()) return -1;
    size_t n = std::min<size_t>(k.scriptResult.size(), 128);
    if (result) memcpy(result, k.scriptResult.data(), n);
    if (length) *length = static_cast<int>(n);
    return 0;
}

int EmvLib_CupMobile_ReadCard(int reader, unsigned char* record157) {
    if (reader != 2 || !record157) return -1;
    // Works without a selection before it, so the reader number has to be set here for Command.
    K().reader = 2;
    static const uint8_t header[4] = {0x80, 0xF2, 0x00, 0x00};
    APDU_RESP resp{};
    if (Command(header, {}, resp) != 0) return EMV_ERR_NOCARD;
    if (Sw(resp) != 0x9000 || resp.LenOut != 157) return EMV_ERR_DATA;
    memcpy(record157, resp.DataOut, 157);
    return 0;
}

int EmvLib_GetApp(int index, EMV_APPLIST* app) {
    if (index < 0 || index >= kMaxApps || !app) return -1;
    if (!K().appUsed[index]) return -1;
    *app = K().apps[index];
    return 0;
}

// An entry with the same AID is replaced, otherwise the first free slot is taken. The codes are -1
// for a bad entry, -2 for a full table and -3 if the file could not be written, in which case the
// entry still works until the program ends.
int EmvLib_AddApp(const EMV_APPLIST* app) {
    if (!app || app->AidLen == 0 || app->AidLen > 16) return -1;
    Kernel& k = K();
    int slot = -1;
    for (int i = 0; i < kMaxApps; ++i) {
        if (k.appUsed[i] && k.apps[i].AidLen == app->AidLen && memcmp(k.apps[i].AID, app->AID, app->AidLen) == 0) {
            slot = i;
            break;
        }
        // Only the first free slot is remembered, and the search goes on, since the same AID may
        // still follow in a later slot.
        if (!k.appUsed[i] && slot < 0) slot = i;
    }
    if (slot < 0) return -2;
    k.apps[slot] = *app;
    k.appUsed[slot] = true;
    return SaveArray("Emv_AppLst.dat", k.apps, k.appUsed, kMaxApps) ? 0 : -3;
}

int EmvLib_DelApp(const unsigned char* aid, int aidLen) {
    if (!aid || aidLen <= 0 || aidLen > 16) return -1;
    Kernel& k = K();
    for (int i = 0; i < kMaxApps; ++i) {
        // The length must match too, so deleting a short AID does not touch longer ones that begin
        // with it.
        if (k.appUsed[i] && k.apps[i].AidLen == aidLen && memcmp(k.apps[i].AID, aid, static_cast<size_t>(aidLen)) == 0) {
            k.appUsed[i] = false;
            memset(&k.apps[i], 0, sizeof k.apps[i]);
            return SaveArray("Emv_AppLst.dat", k.apps, k.appUsed, kMaxApps) ? 0 : -3;
        }
    }
    return -1;
}

int EmvLib_GetCapk(int index, EMV_CAPK* capk) {
    if (index < 0 || index >= kMaxCapks || !capk || !K().capkUsed[index]) return -1;
    *capk = K().capks[index];
    return 0;
}

int EmvLib_AddCapk(const EMV_CAPK* capk) {
    // The size limits keep a key within what RecoverIssuerKey can use, which also refuses keys
    // that are too short.
    if (!capk || capk->ModulLen > 248 || capk->ExponentLen > 3) return -1;
    Kernel& k = K();
    int slot = -1;
    for (int i = 0; i < kMaxCapks; ++i) {
        // A CA key is identified by its index together with the RID, since different schemes may
        // use the same index.
        if (k.capkUsed[i] && k.capks[i].KeyID == capk->KeyID && memcmp(k.capks[i].RID, capk->RID, 5) == 0) {
            slot = i;
            break;
        }
        if (!k.capkUsed[i] && slot < 0) slot = i;
    }
    if (slot < 0) return -2;
    k.capks[slot] = *capk;
    k.capkUsed[slot] = true;
    return SaveArray("Emv_Capk.dat", k.capks, k.capkUsed, kMaxCapks) ? 0 : -3;
}

int EmvLib_DelCapk(unsigned char keyIndex, const unsigned char* rid) {
    if (!rid) return -1;
    Kernel& k = K();
    for (int i = 0; i < kMaxCapks; ++i) {
        if (k.capkUsed[i] && k.capks[i].KeyID == keyIndex && memcmp(k.capks[i].RID, rid, 5) == 0) {
            k.capkUsed[i] = false;
            memset(&k.capks[i], 0, sizeof k.capks[i]);
            return SaveArray("Emv_Capk.dat", k.capks, k.capkUsed, kMaxCapks) ? 0 : -3;
        }
    }
    return -1;
}

// Succeeds even if there is no log file, as the result is the same empty log.
int EmvLib_ClearTransLog() {
    std::remove(FilePath("Emv_Logs.dat").c_str());
    return 0;
}

// The structures are written to the files and passed to the program as raw memory. A change of
// size would make saved tables unreadable, so it must fail the build here.
static_assert(sizeof(EMV_PARAM) == 0x140);
static_assert(sizeof(EMV_APPLIST) == 644);
static_assert(sizeof(EMV_CAPK) == 284);
static_assert(sizeof(EMV_CALLBACKS) == 20 * sizeof(void*));
