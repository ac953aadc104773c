// DeltaPrint's FS L commands, one builder per row of its command table.
#pragma once

#include <string>
#include <vector>

namespace deltaprint {

enum class Font { Dots16, Dots24, Dots32 };

struct TextStyle {
    Font font = Font::Dots24;
    int factor1 = 1;
    int factor2 = 1;
    int rotation = 0;
    bool underline = false;
    bool bold = false;
    bool reverse = false;
};

struct Segment {
    int x0, y0, x1, y1;
};

std::string PageCommand(int width, int height);
std::string ClearCommand();
std::string PrintCommand(int mode);
std::string LinesCommand(int width, const std::vector<Segment>& lines);
std::string TextCommand(int x, int y, const TextStyle& style, const std::string& text);
// -1 for barcode types without a symbology.
int SymbologyByte(int type);
std::string BarcodeCommand(int x, int y, int symbology, int moduleWidth, int rotation, int height,
                           const std::string& data);

// The 10-byte status query of the printer's command set, answered by one byte.
std::string StatusQuery();

// Font and factors from a font size, by the thresholds of prn_DrawText.
TextStyle StyleForSize(int size);

}  // namespace deltaprint
