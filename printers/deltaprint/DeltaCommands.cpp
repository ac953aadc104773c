/*
 * Builds the printer's commands as byte strings and keeps no state. Each one starts with 1C 4C and
 * a letter, followed by its parameters; text and barcode data come last and are closed by a zero
 * byte. The callers decide whether a command goes into a page or straight to the port.
 */
#include "DeltaCommands.h"

#include "PluginPort.h"

namespace deltaprint {
namespace {

using printers::PutByte;
using printers::PutLE16;

std::string Lead(char letter) { return std::string("\x1c\x4c", 2) + letter; }

// A value below the range becomes belowLow, not low: a factor of -1 turns into 1, while 7 turns
// into 3 and 0 stays 0.
int Clamp(int v, int low, int high, int belowLow) { return v < low ? belowLow : v > high ? high : v; }

}  // namespace

std::string PageCommand(int width, int height) {
    std::string c = Lead('p');
    PutLE16(c, width);
    PutLE16(c, height);
    PutByte(c, 0);
    return c;
}

std::string ClearCommand() { return Lead('c'); }

std::string PrintCommand(int mode) {
    std::string c = Lead('o');
    PutByte(c, mode);
    PutByte(c, 1);
    PutLE16(c, 200);
    return c;
}

std::string LinesCommand(int width, const std::vector<Segment>& lines) {
    std::string c = Lead('l');
    PutByte(c, width);
    PutByte(c, static_cast<int>(lines.size()));
    for (const Segment& s : lines)
        for (int v : {s.x0, s.y0, s.x1, s.y1}) PutLE16(c, v);
    return c;
}

std::string TextCommand(int x, int y, const TextStyle& s, const std::string& text) {
    std::string c = Lead('t');
    PutLE16(c, x);
    PutLE16(c, y);
    int font = s.font == Font::Dots16 ? 0x10 : s.font == Font::Dots32 ? 0x20 : 0;
    if (s.underline) font |= 0x01;
    if (s.bold) font |= 0x02;
    if (s.reverse) font |= 0x04;
    PutByte(c, font);
    int factor1 = Clamp(s.factor1, 0, 3, 1);
    int factor2 = Clamp(s.factor2, 0, 3, 1);
    int rotation = Clamp(s.rotation, 0, 3, 0);
    // Factors 2 and 2 with rotation 1 give 2 | 8 | 64 = 0x4A.
    PutByte(c, factor1 | factor2 << 2 | rotation << 6);
    c += text;
    PutByte(c, 0);
    return c;
}

int SymbologyByte(int type) {
    if (type >= 0 && type <= 3) return 0;
    if (type >= 8 && type <= 12) return 1;
    if (type == 4 || type == 5) return 2;
    if (type == 6 || type == 7) return 3;
    if (type == 15) return 4;
    if (type == 16) return 5;
    if (type == 13 || type == 14) return 6;
    return -1;
}

std::string BarcodeCommand(int x, int y, int symbology, int moduleWidth, int rotation, int height,
                           const std::string& data) {
    std::string c = Lead('b');
    PutLE16(c, x);
    PutLE16(c, y);
    PutByte(c, symbology);
    // The double modulo brings negative rotations into 0 to 3: -1 becomes 3, or 192 in the top two
    // bits. moduleWidth must stay below 64 to keep clear of them.
    PutByte(c, moduleWidth | ((rotation % 4 + 4) % 4) * 64);
    PutByte(c, height);
    c += data;
    PutByte(c, 0);
    return c;
}

std::string StatusQuery() { return Lead('s') + std::string(7, '\0'); }

TextStyle StyleForSize(int size) {
    TextStyle s;
    if (size <= 20) s.font = Font::Dots16;
    else if (size <= 28) s.font = Font::Dots24;
    else if (size <= 36) s.font = Font::Dots32;
    else if (size <= 56) s.font = Font::Dots24, s.factor1 = s.factor2 = 2;
    else s.font = Font::Dots32, s.factor1 = s.factor2 = 2;
    return s;
}

}  // namespace deltaprint
