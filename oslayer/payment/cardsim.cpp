// The card readers over simulated cards: each card is a fixture file of
// answers, with a little state of its own (ATC, PIN tries, e-cash balance).
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "oslayer/automation.h"
#include "oslayer/cardreaders.h"
#include "oslayer/clock.h"
#include "oslayer/payment.h"

namespace oslayer::payment {

using Bytes = std::vector<uint8_t>;

// Simulates a chip card in the slot and a contactless card in the field, both answering from
// fixture text files. Parse fills a fixture, InsertCard or TapCard copies it into the shared
// reader state, and the Icc_ and Picc_ entry points check presence and activation there before
// passing a command to Exchange. Exchange picks the answer and changes the card's own counter, PIN
// tries and balance, which last until the next insert or tap replaces the fixture. The entry
// points take the state's mutex; Exchange and its helpers take no lock and rely on the caller
// holding it.
struct CardFixture {
    Bytes atr;
    std::map<std::string, Bytes> selects;     // AID hex -> FCI
    std::map<std::string, int> selectSw;      // AID hex -> status
    Bytes pse;
    // Until a pse line appears in the fixture, selecting the payment directory answers 6A82, not
    // found.
    int pseSw = 0x6A82;
    Bytes gpo;
    std::map<int, Bytes> records;             // SFI << 8 | number
    // Exchange also stores an empty entry under 0x10000 to remember that a second GENERATE AC is
    // due. That key cannot clash with a GET DATA lookup, whose tag is built from P1 and P2 and
    // ends at 0xFFFF.
    std::map<int, Bytes> data;                // GET DATA tag -> value
    std::string pin;
    int pinTries = 3;
    std::string ac1 = "ARQC", ac2 = "TC", clac;
    Bytes iad;
    int scriptSw = 0x9000;
    // A negative balance means the card has no e-cash. Each use of the balance in Exchange first
    // tests for zero or more.
    long balance = -1;
    Bytes mobile;
    std::map<std::string, Bytes> raw;         // header hex -> answer with status
    int atc = 1;
    int commands = 0;
    int scripts = 0;
};

namespace {

// Presence is kept apart from power and activation: a newly inserted or tapped card is present but
// idle, so the program must reset or check it before commands get through. Both cards can be
// present at once.
struct ReaderState {
    std::mutex mutex;
    bool contactPresent = false, contactPowered = false;
    CardFixture contact;
    bool fieldPresent = false, fieldActive = false, fieldOpen = false;
    CardFixture field;
};

ReaderState& R() {
    static auto* state = new ReaderState;
    return *state;
}

// Empty text succeeds with no bytes, while an odd length or a character that is not a hex digit
// fails. After a failure the output may hold the bytes read so far, so use it only on success.
bool ParseHex(const std::string& text, Bytes& out) {
    out.clear();
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        // Both digits are tested first because stoi would take a pair such as "5G" as 5 instead of
        // refusing it.
        if (!isxdigit(static_cast<unsigned char>(text[i])) || !isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Each line is a keyword with up to three arguments, and further words are ignored. A branch's
// condition checks the arguments as well as the keyword, so a known keyword with bad arguments
// falls through to the error at the end. A repeated keyword replaces the earlier value.
bool Parse(const std::string& path, CardFixture& card, std::string* error) {
    std::ifstream in(path);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!in) return fail("cannot read " + path);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string what, a, b, c;
        if (!(words >> what)) continue;
        words >> a >> b >> c;
        Bytes v;
        std::string where = "line " + std::to_string(lineNo) + ": ";
        if (what == "atr" && ParseHex(a, v)) {
            card.atr = v;
        } else if (what == "select" && ParseHex(b, v) && !a.empty()) {
            card.selects[Upper(a)] = v;
        } else if (what == "selectsw" && !a.empty() && b.size() == 4) {
            card.selectSw[Upper(a)] = std::stoi(b, nullptr, 16);
        } else if (what == "pse" && a.size() == 4 && ParseHex(a, v)) {
            // Four hex digits after pse are a status word: "pse 6A81" gives 0x6A << 8 | 0x81 =
            // 0x6A81. Any other length is taken by the next branch as the directory's answer,
            // which also sets the status to 9000.
            card.pseSw = v[0] << 8 | v[1];
        } else if (what == "pse" && ParseHex(a, v)) {
            card.pse = v;
            card.pseSw = 0x9000;
        } else if (what == "gpo" && ParseHex(a, v)) {
            card.gpo = v;
        } else if (what == "record" && ParseHex(c, v) && !a.empty() && !b.empty()) {
            // File and record numbers are decimal here: file 1, record 2 gives key 1 << 8 | 2 =
            // 258. READ RECORD builds the same key from P2 and P1.
            card.records[std::stoi(a) << 8 | std::stoi(b)] = v;
        } else if (what == "data" && ParseHex(b, v) && !a.empty()) {
            card.data[std::stoi(a, nullptr, 16)] = v;
        } else if (what == "pin" && !a.empty()) {
            card.pin = a;
        } else if (what == "ac1" && (a == "TC" || a == "ARQC" || a == "AAC")) {
            card.ac1 = a;
        } else if (what == "ac2" && (a == "TC" || a == "AAC")) {
            card.ac2 = a;
        } else if (what == "clac" && (a == "TC" || a == "ARQC" || a == "AAC")) {
            card.clac = a;
        } else if (what == "iad" && ParseHex(a, v)) {
            card.iad = v;
        } else if (what == "script" && a.size() == 4) {
            card.scriptSw = std::stoi(a, nullptr, 16);
        } else if (what == "balance" && a.size() == 12) {
            card.balance = std::stol(a);
        } else if (what == "mobile" && ParseHex(a, v)) {
            card.mobile = v;
        } else if (what == "raw" && a.size() == 8 && ParseHex(b, v) && v.size() >= 2) {
            // The key is the four header bytes in capitals, as Hex writes them in Exchange. The
            // last two bytes of the value are the status word, hence the minimum of two.
            card.raw[Upper(a)] = v;
        } else {
            return fail(where + "cannot read \"" + what + "\"");
        }
    }
    return true;
}

// Data beyond the response buffer is cut, and LenOut reports what was really copied. The status is
// split in two, so 0x6A82 becomes SWA 6A and SWB 82.
void Answer(APDU_RESP* r, const Bytes& data, int sw) {
    size_t n = std::min(data.size(), sizeof r->DataOut);
    if (n) memcpy(r->DataOut, data.data(), n);
    r->LenOut = static_cast<uint16_t>(n);
    r->SWA = static_cast<uint8_t>(sw >> 8);
    r->SWB = static_cast<uint8_t>(sw);
}

// Tags above FF take two bytes, and a value over 127 bytes gets the 81 length prefix. Tag 9F36
// with a two-byte value starts 9F 36 02. The length itself is one byte, so values must stay within
// 255 bytes.
void PutTlv(Bytes& out, int tag, const Bytes& value) {
    if (tag > 0xFF) out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    if (value.size() > 127) out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

// Digits are taken from the right, two per byte, into six bytes: 12345 becomes 00 00 00 01 23 45.
Bytes BcdAmount(long fen) {
    Bytes b(6);
    for (int i = 5; i >= 0; --i) {
        int lo = static_cast<int>(fen % 10);
        fen /= 10;
        int hi = static_cast<int>(fen % 10);
        fen /= 10;
        b[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return b;
}

// The reverse of BcdAmount, adding two digits per byte: 01 23 45 goes through 1 and 123 to 12345.
long BcdValue(const uint8_t* p, int n) {
    long v = 0;
    for (int i = 0; i < n; ++i) v = v * 100 + (p[i] >> 4) * 10 + (p[i] & 15);
    return v;
}

// A cryptogram the host cannot check but that changes with every input.
Bytes Cryptogram(const CardFixture& card, const uint8_t* data, size_t n, int kind) {
    // The counter and the kind go into the starting value, so the same data gives another result
    // once the counter moves. Shifting the kind by 40 bits keeps it clear of the counter's bits.
    // Each data byte is then mixed by XOR and multiply, and equal inputs repeat the same eight
    // bytes.
    uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(card.atc) ^ static_cast<uint64_t>(kind) << 40;
    for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 1099511628211ull;
    Bytes out(8);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(h >> (8 * i));
    return out;
}

// The cryptogram and tag 9F36 both use the counter as it stands, so callers must raise it before
// calling when a new transaction starts.
Bytes GenAcAnswer(CardFixture& card, int cid, const uint8_t* data, size_t n) {
    Bytes body;
    PutTlv(body, 0x9F27, {static_cast<uint8_t>(cid)});
    PutTlv(body, 0x9F36, {static_cast<uint8_t>(card.atc >> 8), static_cast<uint8_t>(card.atc)});
    PutTlv(body, 0x9F26, Cryptogram(card, data, n, cid));
    if (!card.iad.empty()) PutTlv(body, 0x9F10, card.iad);
    Bytes out;
    PutTlv(out, 0x77, body);
    return out;
}

// The results are the top two bits of the cryptogram type: 0x40 approves, 0x00 declines, and every
// other word, ARQC included, gives 0x80 to go online.
int Decision(const std::string& word) { return word == "TC" ? 0x40 : word == "AAC" ? 0x00 : 0x80; }

// The command as one card answers it.
void Exchange(CardFixture& card, const APDU_SEND& c, APDU_RESP* r) {
    ++card.commands;
    const uint8_t cla = c.Command[0], ins = c.Command[1], p1 = c.Command[2], p2 = c.Command[3];
    size_t lc = std::min<size_t>(c.Lc, sizeof c.DataIn);
    // Raw answers come before all built-in behaviour, so a fixture can replace any command. Only
    // the command count has changed by then: a raw answer to VERIFY, for instance, uses up no PIN
    // try.
    auto raw = card.raw.find(Hex(c.Command, 4));
    if (raw != card.raw.end()) {
        Bytes body(raw->second.begin(), raw->second.end() - 2);
        Answer(r, body, raw->second[raw->second.size() - 2] << 8 | raw->second.back());
        return;
    }
    if ((cla & 0xF0) == 0x80 && ins == 0xF2 && !card.mobile.empty()) {  // the phone's card record
        Answer(r, card.mobile, 0x9000);
        return;
    }
    if (ins == 0xA4) {  // SELECT by name
        std::string name = Hex(c.DataIn, lc);
        if (name == Hex(reinterpret_cast<const uint8_t*>("1PAY.SYS.DDF01"), 14) ||
            name == Hex(reinterpret_cast<const uint8_t*>("2PAY.SYS.DDF01"), 14)) {
            Answer(r, card.pse, card.pseSw);
            return;
        }
        auto sw = card.selectSw.find(name);
        // A selectsw status needs the exact name and wins over a select line for the same AID,
        // which lets a fixture show an application as blocked.
        if (sw != card.selectSw.end()) return Answer(r, {}, sw->second);
        for (auto& [aid, fci] : card.selects) {
            // Partial selection: the terminal's AID may be a prefix of the card's.
            if (aid.compare(0, name.size(), name) == 0 && !name.empty()) return Answer(r, fci, 0x9000);
        }
        return Answer(r, {}, 0x6A82);
    }
    if (ins == 0xA8) {  // GET PROCESSING OPTIONS
        if (card.gpo.empty()) return Answer(r, {}, 0x6985);
        Bytes answer = card.gpo;
        if (!card.clac.empty()) {
            // qPBOC: the card decides here; amount authorised is the first 6 bytes after 83 L.
            long amount = lc >= 8 ? BcdValue(c.DataIn + 2, 6) : 0;
            // The fixture's clac word is the card's wish, and the balance below can still turn an
            // approval into an online request.
            int cid = Decision(card.clac);
            // With a balance of 5000, a payment of 3000 is approved and leaves 2000. A second one
            // of 3000 exceeds that, goes online as 0x80 and leaves the balance alone.
            if (cid == 0x40 && card.balance >= 0) {
                if (amount > card.balance) cid = 0x80;
                else card.balance -= amount;
            }
            ++card.atc;
            Bytes body;
            // The fixture's own 77 header is dropped, three bytes long with the 81 length form and
            // two otherwise, because a new template is built around the joined contents. A gpo
            // answer that does not start with 77 adds nothing to the body.
            if (answer.size() > 2 && answer[0] == 0x77) {
                size_t inner = answer[1] == 0x81 ? 3 : 2;
                body.assign(answer.begin() + static_cast<long>(inner), answer.end());
            }
            Bytes ac = GenAcAnswer(card, cid, c.DataIn, lc);
            // Skips the inner template's tag and its length byte, which is a single byte while the
            // cryptogram data stays within 127 bytes.
            body.insert(body.end(), ac.begin() + 2, ac.end());
            if (card.balance >= 0) PutTlv(body, 0x9F5D, BcdAmount(card.balance));
            answer.clear();
            PutTlv(answer, 0x77, body);
        }
        return Answer(r, answer, 0x9000);
    }
    if (ins == 0xB2) {  // READ RECORD
        // The upper five bits of P2 hold the file number: P2 0C gives file 1. P1 is the record
        // number.
        auto rec = card.records.find((p2 >> 3) << 8 | p1);
        if (rec == card.records.end()) return Answer(r, {}, 0x6A83);
        return Answer(r, rec->second, 0x9000);
    }
    if (ins == 0xCA) {  // GET DATA
        int tag = p1 << 8 | p2;
        if (tag == 0x9F79 && card.balance >= 0) {
            Bytes v;
            PutTlv(v, tag, BcdAmount(card.balance));
            return Answer(r, v, 0x9000);
        }
        // The live try counter is reported only if the fixture has no 9F17 of its own, so a data
        // line can fix the answer.
        if (tag == 0x9F17 && !card.pin.empty() && !card.data.count(tag)) {
            Bytes v;
            PutTlv(v, tag, {static_cast<uint8_t>(card.pinTries)});
            return Answer(r, v, 0x9000);
        }
        auto d = card.data.find(tag);
        if (d == card.data.end()) return Answer(r, {}, 0x6A88);
        Bytes v;
        PutTlv(v, tag, d->second);
        return Answer(r, v, 0x9000);
    }
    if (ins == 0x20) {  // VERIFY plaintext PIN (format 2 block)
        if (card.pin.empty()) return Answer(r, {}, 0x6A88);
        if (card.pinTries == 0) return Answer(r, {}, 0x6983);
        std::string digits;
        // A block of 24 12 34 FF FF FF FF FF says format 2, four digits, 1234. Even positions are
        // high nibbles and odd ones low nibbles. A block of another shape leaves the digits empty,
        // which cannot equal the stored PIN and so costs a try.
        if (lc == 8 && (c.DataIn[0] >> 4) == 2) {
            int n = c.DataIn[0] & 15;
            for (int i = 0; i < n && i < 14; ++i) {
                int d = (c.DataIn[1 + i / 2] >> (i % 2 ? 0 : 4)) & 15;
                digits += static_cast<char>('0' + d);
            }
        }
        if (digits == card.pin) {
            card.pinTries = 3;
            return Answer(r, {}, 0x9000);
        }
        --card.pinTries;
        // The low digit tells the tries left: the first wrong PIN leaves 2 and answers 63C2. Once
        // none are left, the check above answers 6983 without comparing.
        return Answer(r, {}, 0x63C0 | card.pinTries);
    }
    if (ins == 0xAE) {  // GENERATE AC
        int asked = p1 & 0xC0;
        int cid;
        // The marker exists only after a first GENERATE AC answered ARQC. It is erased here, so
        // the following GENERATE AC counts as the first of a new transaction, and the counter
        // stays unchanged for this second one.
        if (card.data.count(0x10000)) {  // second GENERATE AC
            cid = (card.ac2 == "AAC" || asked == 0x00) ? 0x00 : 0x40;
            card.data.erase(0x10000);
        } else {
            int mine = Decision(card.ac1);
            // The card never answers above what was asked: AAC < ARQC < TC.
            auto rank = [](int x) { return x == 0x00 ? 0 : x == 0x80 ? 1 : 2; };
            // With ac1 set to TC and the terminal asking for 0x80, rank 2 is not below rank 1, so
            // the card answers 0x80. With ac1 set to AAC it declines whatever was asked.
            cid = rank(mine) < rank(asked) ? mine : asked;
            if (cid == 0x80) card.data[0x10000] = {};
            ++card.atc;
        }
        return Answer(r, GenAcAnswer(card, cid, c.DataIn, lc), 0x9000);
    }
    if ((cla & 0x0C) == 0x04 || cla == 0x84) {  // issuer script commands come secured
        // Instructions handled above never reach this point, even with a secured class byte.
        // CardScriptCommands reports this count.
        ++card.scripts;
        return Answer(r, {}, card.scriptSw);
    }
    if (ins == 0x82) return Answer(r, {}, 0x9000);  // EXTERNAL AUTHENTICATE
    Answer(r, {}, 0x6D00);
}

}  // namespace

// Parses into a fixture that is then discarded, so a file can be checked without touching either
// reader.
bool LoadCardFixture(const std::string& path, std::string* error) {
    CardFixture card;
    return Parse(path, card, error);
}

// Parsing is finished before the lock is taken, so a bad file leaves the card in the slot as it
// was. The new card starts with fresh counters and needs Icc_Reset before it takes commands.
bool InsertCard(const std::string& fixturePath, std::string* error) {
    CardFixture card;
    if (!Parse(fixturePath, card, error)) return false;
    std::lock_guard<std::mutex> lock(R().mutex);
    R().contact = card;
    R().contactPresent = true;
    R().contactPowered = false;
    return true;
}

bool TapCard(const std::string& fixturePath, std::string* error) {
    CardFixture card;
    if (!Parse(fixturePath, card, error)) return false;
    std::lock_guard<std::mutex> lock(R().mutex);
    R().field = card;
    R().fieldPresent = true;
    R().fieldActive = false;
    return true;
}

// Only the flags fall. The fixtures stay, so CardCommandCount still counts the commands of a card
// that has been taken away.
void RemoveCard() {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().contactPresent = R().contactPowered = false;
    R().fieldPresent = R().fieldActive = false;
}

// The slot's card comes first. With the slot empty this is the last tapped card's count, even
// after that card has left the field.
int CardScriptCommands() {
    std::lock_guard<std::mutex> lock(R().mutex);
    return R().contactPresent ? R().contact.scripts : R().field.scripts;
}

// Here the field comes before the slot. The result -1 means either no card or a card without a
// balance.
long CardBalance() {
    std::lock_guard<std::mutex> lock(R().mutex);
    if (R().fieldPresent) return R().field.balance;
    if (R().contactPresent) return R().contact.balance;
    return -1;
}

void RegisterCardCommands() {
    namespace au = oslayer::automation;
    auto put = [](bool (*how)(const std::string&, std::string*), const char* usage) {
        // Both pointers are captured by value because the handler runs long after put has
        // returned.
        return [how, usage](const std::vector<std::string>& args) {
            if (args.size() != 1) return au::Fail(std::string("usage: ") + usage);
            std::string why;
            if (!how(args[0], &why)) return au::Fail(why);
            return au::Reply{};
        };
    };
    au::RegisterCommand("card insert", "card insert FILE: a chip card of a fixture file into the slot",
                        put(InsertCard, "card insert FILE"));
    au::RegisterCommand("card tap", "card tap FILE: a contactless card or phone of a fixture file into the field",
                        put(TapCard, "card tap FILE"));
    au::RegisterCommand("card remove", "card remove: take the card out of the slot and the field",
                        [](const std::vector<std::string>& args) {
                            if (!args.empty()) return au::Fail("usage: card remove");
                            RemoveCard();
                            return au::Reply{};
                        });
}

int CardCommandCount() {
    std::lock_guard<std::mutex> lock(R().mutex);
    return R().contact.commands + R().field.commands;
}

}  // namespace oslayer::payment

using oslayer::payment::R;

int Icc_Detect(int slot) {
    std::lock_guard<std::mutex> lock(R().mutex);
    if (slot != 0 && slot != 1) return READER_ERR_PARAM;
    return R().contactPresent ? 0 : READER_ERR_NOCARD;
}

int Icc_Reset(int slot, int, unsigned char* atr) {
    std::lock_guard<std::mutex> lock(R().mutex);
    if (slot != 0 && slot != 1) return READER_ERR_PARAM;
    if (!R().contactPresent) return READER_ERR_NOCARD;
    R().contactPowered = true;
    if (atr) {
        // The first byte receives the length and at most 32 bytes follow, so the caller's buffer
        // needs 33.
        size_t n = std::min<size_t>(R().contact.atr.size(), 32);
        atr[0] = static_cast<unsigned char>(n);
        if (n) memcpy(atr + 1, R().contact.atr.data(), n);
    }
    return 0;
}

int Icc_Close(int slot) {
    std::lock_guard<std::mutex> lock(R().mutex);
    if (slot != 0 && slot != 1) return READER_ERR_PARAM;
    R().contactPowered = false;
    return 0;
}

int Icc_Command(int slot, APDU_SEND* command, APDU_RESP* response) {
    if (!command || !response) return READER_ERR_PARAM;
    std::lock_guard<std::mutex> lock(R().mutex);
    memset(response, 0, sizeof *response);
    // With the slot empty, slot 0 also reaches an activated contactless card, which is why this
    // test comes before the slot's own checks.
    if (slot == 0 && !R().contactPresent && R().fieldPresent && R().fieldActive) {
        oslayer::payment::Exchange(R().field, *command, response);
        return 0;
    }
    if (slot != 0 && slot != 1) return READER_ERR_PARAM;
    if (!R().contactPresent) return READER_ERR_NOCARD;
    if (!R().contactPowered) return READER_ERR_NOTRESET;
    oslayer::payment::Exchange(R().contact, *command, response);
    return 0;
}

int Picc_Open() {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().fieldOpen = true;
    return 0;
}

int Picc_Close() {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().fieldOpen = false;
    R().fieldActive = false;
    return 0;
}

// Needs Picc_Open first, unlike Picc_Reset and Picc_Command. Finding a card also activates it, so
// commands can follow at once. The first info byte is M for a fixture with a mobile record and A
// for any other.
int Picc_Check(char, unsigned char* uid, unsigned char* info) {
    std::lock_guard<std::mutex> lock(R().mutex);
    if (!R().fieldOpen || !R().fieldPresent) return READER_ERR_NOCARD;
    R().fieldActive = true;
    if (uid) memcpy(uid, "\x04\x12\x34\x56", 4);
    if (info) info[0] = R().field.mobile.empty() ? 'A' : 'M';
    return 0;
}

int Picc_Reset() {
    std::lock_guard<std::mutex> lock(R().mutex);
    if (!R().fieldPresent) return READER_ERR_NOCARD;
    R().fieldActive = true;
    return 0;
}

int Picc_Command(APDU_SEND* command, APDU_RESP* response) {
    if (!command || !response) return READER_ERR_PARAM;
    std::lock_guard<std::mutex> lock(R().mutex);
    memset(response, 0, sizeof *response);
    if (!R().fieldPresent) return READER_ERR_NOCARD;
    if (!R().fieldActive) return READER_ERR_NOTRESET;
    oslayer::payment::Exchange(R().field, *command, response);
    return 0;
}

// Ends the activation but leaves the card in the field, and tells whether it is still there, so a
// caller can poll until the result is 0.
int Picc_Remove() {
    std::lock_guard<std::mutex> lock(R().mutex);
    R().fieldActive = false;
    return R().fieldPresent ? READER_ERR_PRESENT : 0;
}
