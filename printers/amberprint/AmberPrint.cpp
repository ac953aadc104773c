// AmberPrint: FS L page commands collected in one page buffer and sent by
// prn_PagePrint; Code 128 data is encoded here with its code-set switches.
#include "Code128Sets.h"
#include "PluginPort.h"
#include "PrinterPlugin.h"

namespace {

using printers::PutByte;
using printers::PutLE16;

constexpr size_t kPageBytes = 5120;
// The length of the closing command in prn_PagePrint: three lead bytes, the mode, a 1 and a
// two-byte zero make 7. Change both together.
constexpr size_t kPrintCommandBytes = 7;
constexpr size_t kConversionBytes = 512;
constexpr DWORD kWriteTimeout = 1000;
constexpr DWORD kStatusReadTimeout = 300;
constexpr int kCode128Type = 12;

struct Printer {
    HANDLE port = nullptr;
    printers::CommandBuffer page{kPageBytes, kPrintCommandBytes};
} g;

std::string Lead(char letter) { return std::string("\x1c\x4c", 2) + letter; }

// A text whose bytes and terminating zero do not fit the conversion buffer
// converts to nothing.
std::string Convert(const wchar_t* text) {
    std::string bytes = printers::ToAnsi(text, printers::kBinaryControls);
    // The terminating zero counts, so 511 bytes still pass and 512 give an empty string.
    return bytes.size() + 1 > kConversionBytes ? std::string() : bytes;
}

bool Send(std::string_view bytes) {
    return printers::WriteBlock(g.port, bytes, kWriteTimeout, 20 * kWriteTimeout);
}

// Sizes 20 to 27 and 40 to 61 set no size bit here; from 40 on SizeByte adds its own. Bold counts
// only as exactly 700. Size 30, bold and underlined gives 0x20 | 0x02 | 0x01 = 0x23.
int FontByte(int fontsize, int bold, int underline, int reverse) {
    int b = 0;
    if (fontsize < 20) b |= 0x10;
    else if (fontsize >= 28 && fontsize <= 39) b |= 0x20;
    else if (fontsize >= 62) b |= 0x20;
    if (underline) b |= 0x01;
    if (bold == 700) b |= 0x02;
    if (reverse) b |= 0x04;
    return b;
}

// Rotations 1 to 3 fill the top two bits and other values leave them clear: size 48 with rotate 2
// gives 0x0A | 0x80 = 0x8A.
int SizeByte(int fontsize, int rotate) {
    int b = fontsize >= 40 ? 0x0A : 0;
    if (rotate >= 1 && rotate <= 3) b |= rotate * 0x40;
    return b;
}

}  // namespace

PRN_EXPORT int prn_Init(HWND, HANDLE port) {
    g.port = port;
    return port ? 1 : 0;
}

PRN_EXPORT int prn_DeInit() {
    g.page.Append(std::string("\x1b\x40", 2));
    return 0;
}

PRN_EXPORT int prn_PageSetup(int width, int height) {
    std::string c = Lead('p');
    PutLE16(c, width);
    PutLE16(c, height);
    PutByte(c, 0);
    g.page.Append(c);
    return 0;
}

PRN_EXPORT int prn_PageClear() { return 0; }

PRN_EXPORT int prn_PageGetCanvas() { return 0; }

PRN_EXPORT int prn_DrawLine(int linewidth, int x0, int y0, int x1, int y1) {
    std::string c = Lead('l');
    PutByte(c, linewidth);
    PutByte(c, 1);
    for (int v : {x0, y0, x1, y1}) PutLE16(c, v);
    g.page.Append(c);
    return 0;
}

PRN_EXPORT int prn_DrawText(int x, int y, const wchar_t* text, int, int fontsize, int rotate, int bold,
                            int underline, int reverse) {
    std::string c = Lead('t');
    PutLE16(c, x);
    PutLE16(c, y);
    PutByte(c, FontByte(fontsize, bold, underline, reverse));
    PutByte(c, SizeByte(fontsize, rotate));
    c += Convert(text);
    // The zero ends the text, so it is written even when the conversion gave nothing.
    PutByte(c, 0);
    g.page.Append(c);
    return 0;
}

PRN_EXPORT int prn_DrawBarcode(int x, int y, const wchar_t* data, int type, int rotate, int linewidth, int height) {
    std::string c = Lead('b');
    PutLE16(c, x);
    PutLE16(c, y);
    PutByte(c, type == kCode128Type ? 1 : 0);
    // Rotation sits above the low six bits, which hold the line width: rotate 1 and width 3 give
    // 67. A width of 64 wraps to 0.
    PutByte(c, rotate * 64 + linewidth % 64);
    PutByte(c, height);
    if (type == kCode128Type) {
        std::string encoded = amberprint::EncodeCode128(Convert(data));
        // Its length travels in one byte.
        if (encoded.size() > 255) return 0;
        PutByte(c, static_cast<int>(encoded.size()));
        c += encoded;
    }
    g.page.Append(c);
    return 0;
}

PRN_EXPORT int prn_PagePrint(int mode) {
    std::string c = Lead('o');
    PutByte(c, mode);
    PutByte(c, 1);
    PutLE16(c, 0);
    bool closed = g.page.AppendClosing(c);
    // A page that could not be closed is not sent. It is cleared in either case, so the next page
    // starts empty, and -1 covers both failures.
    bool sent = closed && Send(g.page.Bytes());
    g.page.Clear();
    return sent ? 0 : -1;
}

PRN_EXPORT int prn_PrinterStatus() {
    // The query goes straight to the port and leaves the collected page alone.
    if (!Send(std::string("\x1d\x4a\x02", 3))) return -1;
    Sleep(1000);
    BYTE status = 0;
    // The raw status byte lies between 0 and 255, so -1 stays free to mean failure.
    return printers::ReadBlock(g.port, &status, 1, kStatusReadTimeout) == 1 ? status : -1;
}

PRN_EXPORT int prn_PrintString(const wchar_t* text) {
    // Nothing is sent yet: the text waits in the page buffer for prn_PagePrint.
    g.page.Append(Convert(text));
    return 0;
}

// The sign picks the command and the amount follows as a positive byte. Success is 1 here, and 0
// means a failed write or nothing to feed.
PRN_EXPORT int prn_Feed(int n) {
    if (n == 0) return 0;
    std::string c = n > 0 ? "\x1b\x4a" : "\x1b\x4b";
    PutByte(c, n > 0 ? n : -n);
    return Send(c) ? 1 : 0;
}

PRN_EXPORT int add(int a, int b) { return a + b; }
