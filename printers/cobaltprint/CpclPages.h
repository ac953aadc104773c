// CobaltPrint's two pages: every element goes to the plain page as given and
// to the turned page a quarter turn round, for printing across a label.
#pragma once

#include <string>

#include "PluginPort.h"

namespace cobaltprint {

class CpclPages {
public:
    void Setup(int width, int height);
    void Line(int linewidth, int x0, int y0, int x1, int y1);
    void Text(int x, int y, const std::string& text, int fontsize, int rotate, int bold, int underline, int reverse);
    // False for a type without a barcode name.
    bool Barcode(int x, int y, const std::string& data, int type, int rotate, int linewidth, int height);
    void Close();
    // Raw bytes to the plain page only.
    void PlainOnly(const std::string& bytes);
    const std::string& Plain() const { return plain_.Bytes(); }
    const std::string& Turned() const { return turned_.Bytes(); }
    void Clear();

private:
    // A point's first turned coordinate.
    int Across(int y) const { return height_ - kTurnOffset - y; }
    // Both parts of one element, or neither.
    void Append(const std::string& plain, const std::string& turned);

    static constexpr int kTurnOffset = 160;
    static constexpr size_t kPageBytes = 4096;
    static constexpr size_t kClosingBytes = 16;
    printers::CommandBuffer plain_{kPageBytes, kClosingBytes};
    printers::CommandBuffer turned_{kPageBytes, kClosingBytes};
    int width_ = 0;
    int height_ = 0;
};

// The CPCL name of a barcode type; empty for types without one.
std::string BarcodeName(int type);

}  // namespace cobaltprint
