// Internal to GDI: fonts rendered with FreeType from the terminal's CJK font.
// Everything here expects GdiMutex() held.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "oslayer/gdi.h"

namespace oslayer::gdi {

struct Glyph {
    int width = 0;
    int rows = 0;
    int left = 0;  // from the pen position
    int top = 0;   // from the baseline, upwards
    int advance = 0;
    std::vector<uint8_t> coverage;  // width * rows, 0..255
};

struct FontMetrics {
    int em = 12;
    int ascent = 10;
    int descent = 2;
    int height = 12;
    int internalLeading = 0;
    int aveCharWidth = 6;
    int maxCharWidth = 12;
};

class FontInstance {
public:
    struct Key {
        int face, xppem, yppem, ascent, descent, bold, italic, mono;
    };
    explicit FontInstance(const Key& key);

    const FontMetrics& Metrics() const { return metrics_; }
    const Glyph& GetGlyph(wchar_t c);
    int Advance(wchar_t c) { return GetGlyph(c).advance; }
    int Measure(const wchar_t* text, size_t count);

private:
    Key key_;
    FontMetrics metrics_;
    std::unordered_map<wchar_t, Glyph> glyphs_;
};

std::shared_ptr<FontInstance> InstanceFor(const LOGFONT& lf);

}  // namespace oslayer::gdi
