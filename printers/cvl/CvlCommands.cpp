// The ESC/POS command layer: one function per printer function, each
// checking its mode and range, logging under its own name and writing its
// bytes; cached attributes are written only when they change.
#include <random>
#include <string>

#include "CVLSDK.h"
#include "CvlTrace.h"

namespace cvl {
namespace {

// Values are single bits because Simple tests them with a mask.
enum Needs { None = 0, PageMode = 1, LabelMode = 2 };

// Only the low byte of each value is kept, so callers that need a larger range use LE16 for it.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b & 0xFF));
    return s;
}

// Low byte first: 384 is 0x0180 and goes out as 0x80, 0x01. Higher bits are lost, so callers check
// or clamp the value beforehand.
void LE16(std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The limits of the unsigned 16-bit field that LE16 writes.
bool InRange(int v) { return v >= 0 && v <= 65535; }

int Clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

}  // namespace

// Only logs. A non-zero state does not hold the command back.
void CVLSDK::LogStateLine(const char* name) const {
    if (state_ != 0) Log("%s : printer status error. state = %d", name, static_cast<int>(state_));
}

// The common road of a command after its range check: mode, write, result.
int CVLSDK::Simple(const char* name, std::string_view bytes, int needs, bool upperFail) {
    // The mode is tested before the write, so a command in the wrong mode sends nothing.
    if ((needs & PageMode) && !pageMode_) {
        Log("%s : Not page mode", name);
        return kWrongMode;
    }
    if ((needs & LabelMode) && !labelMode_) {
        Log("%s : Not Label mode", name);
        return kWrongMode;
    }
    if (Write(bytes) != static_cast<int>(bytes.size())) {
        Log(upperFail ? "%s : Write fail." : "%s : write fail.", name);
        return kWriteIncomplete;
    }
    return kOk;
}

// The new value is remembered only after a complete write, so a failed command is sent again on
// the next call with the same value. A value that is already remembered returns kOk without
// touching the port.
int CVLSDK::Cached(const char* name, int& remembered, int value, std::string_view bytes) {
    LogStateLine(name);
    if (remembered == value) return kOk;
    int r = Simple(name, bytes, None, true);
    if (r == kOk) remembered = value;
    return r;
}

int CVLSDK::cInitializePrinter() {
    Log("cInitializePrinter : start");
    LogStateLine("cInitializePrinter");
    return Simple("cInitializePrinter", B({0x1B, 0x40}), None);
}

// Sends ESC L or ESC S. The flag follows only a complete write, as it decides whether the page
// commands are let through and whether cPrintText sends its leading block.
int CVLSDK::cSelectPageMode(bool on) {
    Log("cSelectPageMode : start");
    LogStateLine("cSelectPageMode");
    int r = Simple("cSelectPageMode", on ? B({0x1B, 0x4C}) : B({0x1B, 0x53}), None);
    if (r == kOk) pageMode_ = on;
    return r;
}

// Kept apart from page mode: switching one flag does not change the other.
int CVLSDK::cSelectLabelMode(bool on) {
    Log("cSelectLabelMode : start");
    LogStateLine("cSelectLabelMode");
    int r = Simple("cSelectLabelMode", on ? B({0x08, 0x4C, 0x4C}) : B({0x08, 0x4C, 0x52}), None);
    if (r == kOk) labelMode_ = on;
    return r;
}

// Sends one LF byte per line in a single block. The max matters because a negative n converted to
// size_t would ask for an enormous string.
int CVLSDK::cLineFeed(int n) {
    LogStateLine("cLineFeed");
    return Simple("cLineFeed", std::string(static_cast<size_t>(std::max(n, 0)), '\x0a'), None);
}

// Same approach with form feeds, and only in page mode. It logs under cLineFeed, so the log does
// not tell the two functions apart.
int CVLSDK::cPageLineFeed(int n) {
    LogStateLine("cLineFeed");
    return Simple("cLineFeed", std::string(static_cast<size_t>(std::max(n, 0)), '\x0c'), PageMode);
}

// The masked value is remembered because only the low byte is sent; 257 and 1 are the same
// setting.
int CVLSDK::cSetGBFontType(int n) { return Cached("cSetGBFontType", gbFontType_, n & 0xFF, B({0x1C, 0x43, n})); }

int CVLSDK::cSetFontType(int flags) {
    // Bit 0x01 wins over 0x10, so flags of 0x11 select font 1.
    int n = flags & 0x01 ? 1 : flags & 0x10 ? 2 : 0;
    return Cached("cSetFontType", fontType_, n, B({0x1B, 0x4D, n}));
}

int CVLSDK::cSetReverseMode(int v) {
    int n = v & 0x08 ? 1 : 0;
    return Cached("cSetReverseMode", reverse_, n, B({0x1D, 0x42, n}));
}

// Only the value 10 turns it on. The setting is not remembered, so each call writes.
int CVLSDK::cSetUpsideDown(int v) {
    LogStateLine("cSetUpsideDown");
    return Simple("cSetUpsideDown", B({0x1B, 0x7B, v == 10 ? 1 : 0}), None, true);
}

int CVLSDK::cSetLeftMargin(int n) {
    LogStateLine("cSetLeftMargin");
    // Values such as -1 or 70000 are refused before anything is sent, rather than wrapping round
    // in the 16-bit field.
    if (!InRange(n)) {
        Log("cSetLeftMargin : exceed position range. %d", n);
        return kBadValue;
    }
    std::string c = B({0x1D, 0x4C});
    LE16(c, n);
    return Simple("cSetLeftMargin", c, None);
}

int CVLSDK::cSetUnderLine(int v) {
    // Bit 0x04 switches the underline on and 0x02 makes it thicker: 0x04 gives 1, 0x06 gives 2,
    // and 0x02 alone gives 0.
    int n = !(v & 0x04) ? 0 : (v & 0x02) ? 2 : 1;
    return Cached("cSetUnderLine", underline_, n, B({0x1B, 0x2D, n}));
}

int CVLSDK::cSetEmphasizedMode(int v) {
    int n = v & 0x02 ? 1 : 0;
    return Cached("cSetEmphasizedMode", emphasis_, n, B({0x1B, 0x45, n}));
}

int CVLSDK::cSetAlignment(int a) {
    // An alignment outside 0 to 2 goes into the command as 0, so 5 means the same as 0.
    int n = a >= 0 && a <= 2 ? a : 0;
    return Cached("cSetAlignment", alignment_, a, B({0x1B, 0x61, n}));
}

// One byte carries both factors, width in the high half and height in the low half: 17 is 0x11,
// double in both directions.
int CVLSDK::cSetCharSize(int v) { return Cached("cSetCharSize", charSize_, v & 0xFF, B({0x1D, 0x21, v})); }

// Written on each call, even for an unchanged value; charSet_ only serves GetCharSet.
int CVLSDK::cSetCharSet(int n) {
    LogStateLine("cSetCharSet");
    int r = Simple("cSetCharSet", B({0x1B, 0x74, n}), None, true);
    if (r == kOk) charSet_ = n & 0xFF;
    return r;
}

int CVLSDK::cSetICharSet(int n) {
    LogStateLine("cSetICharSet");
    int r = Simple("cSetICharSet", B({0x1B, 0x52, n}), None, true);
    if (r == kOk) iCharSet_ = n & 0xFF;
    return r;
}

int CVLSDK::cSetAbsoluteHorizontal(int x) {
    LogStateLine("cSetAbsoluteHorizontal");
    if (!InRange(x)) {
        Log("cSetAbsoluteHorizontal : exceed position range. %d", x);
        return kBadValue;
    }
    std::string c = B({0x1B, 0x24});
    LE16(c, x);
    return Simple("cSetAbsoluteHorizontal", c, None);
}

// Dots per line by model range: 201 gives 384, 300 gives 576, and 400 or more gives 832.
int CVLSDK::PrinterWidth() const { return model_ < 300 ? 384 : model_ < 400 ? 576 : 832; }

int CVLSDK::cSetPrintingWidth(int w) {
    LogStateLine("cSetPrintingWidth");
    if (!InRange(w)) {
        Log("cSetPrintingWidth : exceed width range. %d", w);
        return kBadValue;
    }
    // 0 is resolved before the comparison, so on a 384-dot printer 0 and 384 count as the same
    // setting and the second request sends nothing.
    if (w == 0) w = PrinterWidth();
    if (printingWidth_ == w) return kOk;
    std::string c = B({0x1D, 0x57});
    LE16(c, w);
    int r = Simple("cSetPrintingWidth", c, None);
    if (r == kOk) printingWidth_ = w;
    return r;
}

// Passes the bytes through unread, so mode or attribute commands inside the block do not update
// pageMode_ or the remembered attributes. size gives the room in answer on entry and takes the
// result of Read on return; if the write fails, it is left unchanged.
int CVLSDK::cDirectIO(std::string_view block, void* answer, int* size) {
    LogStateLine("cDirectIO");
    int r = Simple("cDirectIO", block, None);
    if (r == kOk && answer && size && *size > 0) *size = Read(answer, *size, false);
    return r;
}

int CVLSDK::cAutoCalibrationL() {
    LogStateLine("cAutoCalibrationL");
    return Simple("cAutoCalibrationL", B({0x08, 0x4C, 0x41}), LabelMode, true);
}

// Sends the same byte, 0x0C, as cPrintDataP; what differs is the mode that must be on.
int CVLSDK::cNextPositionL() {
    LogStateLine("cNextPositionL");
    return Simple("cNextPositionL", B({0x0C}), LabelMode);
}

int CVLSDK::cCancelP() {
    LogStateLine("cCancelP");
    return Simple("cCancelP", B({0x18}), PageMode);
}

int CVLSDK::tovrikPrintDataP() {
    LogStateLine("tovrikPrintDataP");
    return Simple("tovrikPrintDataP", B({0x1B, 0x0C}), PageMode);
}

int CVLSDK::cPrintDataP() {
    LogStateLine("cPrintDataP");
    return Simple("cPrintDataP", B({0x0C}), PageMode);
}

// d is a character code, '0' to '3' (48 to 51), and goes out as it stands. A plain number such as
// 0 is refused.
int CVLSDK::cSelectPrintDirectionP(int d) {
    LogStateLine("cSelectPrintDirectionP");
    // Simple is called here for its log line and kWrongMode; the empty block is not written
    // because the mode test returns first. In this way a wrong mode is reported ahead of a bad
    // value.
    if (!pageMode_) return Simple("cSelectPrintDirectionP", {}, PageMode);
    if (d < '0' || d > '3') {
        Log("cSelectPrintDirectionP : Wrong direction. %d", d);
        return kBadValue;
    }
    return Simple("cSelectPrintDirectionP", B({0x1B, 0x54, d}), PageMode);
}

int CVLSDK::cSetAbsoluteVerticalP(int y) {
    LogStateLine("cSetAbsoluteVerticalP");
    if (!pageMode_) return Simple("cSetAbsoluteVerticalP", {}, PageMode);
    if (!InRange(y)) {
        Log("cSetAbsoluteVerticalP : exceed position range. %d", y);
        return kBadValue;
    }
    std::string c = B({0x1D, 0x24});
    LE16(c, y);
    return Simple("cSetAbsoluteVerticalP", c, PageMode);
}

int CVLSDK::cSetRelativeVerticalP(int n) {
    LogStateLine("cSetRelativeVerticalP");
    if (!pageMode_) return Simple("cSetRelativeVerticalP", {}, PageMode);
    // The range test accepts 0 to 65535, so a negative n returns kBadValue.
    if (!InRange(n)) {
        Log("cSetRelativeVerticalP : exceed position range. %d", n);
        return kBadValue;
    }
    std::string c = B({0x1D, 0x5C});
    LE16(c, n);
    return Simple("cSetRelativeVerticalP", c, PageMode);
}

int CVLSDK::cSetPrintAreaP(int x, int y, int w, int h) {
    LogStateLine("cSetPrintAreaP");
    if (!pageMode_) return Simple("cSetPrintAreaP", {}, PageMode);
    if (!InRange(x) || !InRange(y) || !InRange(w) || !InRange(h)) {
        Log("cSetPrintAreaP : exceed position range. x = %d, y = %d, w = %d, h = %d", x, y, w, h);
        return kBadValue;
    }
    std::string c = B({0x1B, 0x57});
    // The order x, y, width, height is part of the command; with its two leading bytes it makes 10
    // bytes.
    for (int v : {x, y, w, h}) LE16(c, v);
    return Simple("cSetPrintAreaP", c, PageMode);
}

int CVLSDK::cPageLotationP(int r) {
    LogStateLine("cPageLotationP");
    return Simple("cPageLotationP", B({0x08, 0x54, r}), PageMode);
}

// Out-of-range values are clamped, not refused: an x of 500 becomes 384 and a width of 20 becomes
// 16. The command is 15 bytes long: 6 for the prefix, 8 for the coordinates and 1 for the width.
int CVLSDK::cDrawLine(int width, int x0, int y0, int x1, int y1) {
    LogStateLine("cDrawLine");
    std::string c = B({0x1C, 0x44, 0x4C, 0x49, 0x4E, 0x45});
    LE16(c, Clamp(x0, 0, 384));
    LE16(c, Clamp(y0, 0, 65535));
    LE16(c, Clamp(x1, 0, 384));
    LE16(c, Clamp(y1, 0, 65535));
    c.push_back(static_cast<char>(Clamp(width, 0, 16)));
    return Simple("cDrawLine", c, PageMode);
}

// Asks three one-byte questions in turn, reading each answer before sending the next query so that
// the answers cannot be mixed up. The collected bits are stored only after the third answer, so on
// a failure go by the result code and not by cGetState.
int CVLSDK::cCheckPrinter() {
    if (state_ & kReaderArmed) Log("cCheckPrinter : printer msr ready. state = %d", static_cast<int>(state_));
    state_ = 0;
    struct Query {
        const char* bytes;
        const char* writeFail;
        const char* readFail;
        const char* answerLine;
    };
    // The row order is fixed: the loop interprets each answer by its index, so moving a row means
    // changing the tests on i as well.
    static constexpr Query kQueries[] = {
        {"\x10\x04\x02", "cCheckPrinter : 2 write fail.", "cCheckPrinter : 2 read fail.", "cCheckPrinter : 2 answer = %02X"},
        {"\x10\x04\x04", "cCheckPrinter : 3 write fail", "cCheckPrinter : 3 read fail.", "cCheckPrinter : 3 answer = %02X"},
        {"\x08\x44\x54", "cCheckPrinter : TPH write fail", "cCheckPrinter : TPH read fail.",
         "cCheckPrinter : TPH answer = %02X"},
    };
    int bits = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Query& q = kQueries[i];
        if (Write(std::string_view(q.bytes, 3)) != 3) {
            Log("%s", q.writeFail);
            return kWriteIncomplete;
        }
        unsigned char answer = 0;
        if (Read(&answer, 1, false) != 1) {
            Log("%s", q.readFail);
            return kNoAnswer;
        }
        Log(q.answerLine, answer);
        if (i == 0 && (answer & 0x04)) bits |= kCoverOpen;
        // Both bits must be set: 0x72 counts as paper end, while 0x32 has only one of them and
        // does not.
        if (i == 1 && (answer & 0x60) == 0x60) bits |= kPaperEnd;
        // This answer is compared as a whole value, not as bits, so only exactly 1 raises the
        // warning.
        if (i == 2 && answer == 1) bits |= kPrintHeadWarning;
    }
    state_ = bits;
    return kOk;
}

int CVLSDK::cCheckPower() {
    std::string c;
    // Firmware 544 and above takes the other command. While firmware_ still has its starting value
    // 0, this branch is used.
    if (firmware_ < 544) {
        c = B({0x10, 0x14, 0x07, 0x05});
        Log("cCheckPower : Command 2");
    } else {
        c = B({0x1D, 0x49, 0x62, 0x00});
        Log("cCheckPower : Command 1.");
    }
    if (Write(c) != static_cast<int>(c.size())) {
        Log("cCheckPower : Failed to write power cmd");
        return kWriteIncomplete;
    }
    unsigned char answer[4] = {};
    if (Read(answer, 4, false) != 4) {
        Log("cCheckPower : Failed to read power cmd");
        return kNoAnswer;
    }
    // The third byte is read as a decimal digit, so '3' gives 3. It is not checked to be one; any
    // other character gives its distance from '0'.
    power_ = answer[2] - '0';
    Log("cCheckPower : power = %d", power_);
    return kOk;
}

// Text outside page mode must follow a device-authentication block. Ours:
// 1D 28 41, a length byte, then that many random bytes (16 to 48).
std::string CVLSDK::SecuritySequence() {
    // Static, so it is seeded once, on first use, and later calls continue the same sequence.
    static std::mt19937 random{std::random_device{}()};
    // The remainder runs from 0 to 32, giving 16 to 48, which fits the single length byte. The
    // whole block is 20 to 52 bytes long.
    int n = 16 + static_cast<int>(random() % 33);
    std::string s = B({0x1D, 0x28, 0x41, n});
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(random() & 0xFF));
    return s;
}

// In page mode the text goes out alone. Otherwise the block is written first, and if that write
// falls short the text is not sent.
int CVLSDK::cPrintText(const std::string& ansiText) {
    LogStateLine("cPrintText");
    if (!pageMode_) {
        std::string code = SecuritySequence();
        if (Write(code) != static_cast<int>(code.size())) {
            Log("cPrintText : SecurityCode Write fail.");
            return kWriteIncomplete;
        }
    }
    // The zero byte is part of the text sent and is counted in the length check, so an empty
    // string still writes one byte.
    std::string text = ansiText + '\0';
    if (Write(text) != static_cast<int>(text.size())) {
        Log("cPrintText : Write fail.");
        return kWriteIncomplete;
    }
    return kOk;
}

// size matters only when the text does not begin with an ASCII letter or digit. Otherwise the font
// and character size stay as earlier calls left them.
int CVLSDK::tovrikPrintText(const std::string& ansiText, int size) {
    if (state_ != 0) Log("tovrikPrintText : printer status error. state = %d", static_cast<int>(state_));
    if (!pageMode_) {
        std::string code = SecuritySequence();
        if (Write(code) != static_cast<int>(code.size())) {
            Log("tovrikPrintText : SecurityCode Write fail.");
            return kWriteIncomplete;
        }
    }
    // The unsigned conversion is needed because isalnum is undefined for negative values, which
    // bytes from 0x80 up could give. Empty text yields 0 and so takes the branch that sets a size.
    unsigned char first = ansiText.empty() ? 0 : static_cast<unsigned char>(ansiText[0]);
    if (isalnum(first)) {
        Log("tovrikPrintText : input alpha or num.");
    } else {
        Log("tovrikPrintText : input no alpha or num.");
        struct Gb {
            int upTo, font, charSize;
            const char* line;
        };
        // upTo is inclusive and the rows must stay in ascending order, as the first match wins.
        // Size 17 gives 16 x 16, 18 to 29 give 24 x 24, and sizes from 58 take the last row.
        static constexpr Gb kSizes[] = {{17, 1, 0, "tovrikPrintText : GB 16 x 16"},
                                        {29, 0, 0, "tovrikPrintText : GB 24 x 24"},
                                        {40, 1, 17, "tovrikPrintText : GB 32 x 32"},
                                        {57, 0, 17, "tovrikPrintText : GB 48 x 48"},
                                        {1 << 30, 1, 34, "tovrikPrintText : GB 64 x 64"}};
        for (const Gb& g : kSizes) {
            if (size > g.upTo) continue;
            // Both setters go through Cached, so repeating a size sends nothing new. If one fails,
            // it logs under its own name and the text is still written.
            cSetGBFontType(g.font);
            cSetCharSize(g.charSize);
            Log("%s", g.line);
            break;
        }
    }
    std::string text = ansiText + '\0';
    if (Write(text) != static_cast<int>(text.size())) {
        Log("tovrikPrintText : Write fail.");
        return kWriteIncomplete;
    }
    return kOk;
}

}  // namespace cvl
