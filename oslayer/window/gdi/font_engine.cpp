// FreeType behind the GDI fonts: one CJK font file, two of its faces, glyphs
// cached per size.
#include "window/gdi/font_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <string>
#include <tuple>

#include "oslayer/debug.h"
#include "window/gdi/face_names.h"

#ifndef TERMINAL_CJK_FONT_DEFAULT
// Turns a LOGFONT into a shared FontInstance whose glyph bitmaps FreeType renders on first use.
// InstanceFor picks a face by name, derives pixel sizes from that face's design metrics and looks
// the result up in a map, so equal requests share one glyph cache. Instances of different sizes
// share the same two FT_Face objects, so GetGlyph sets the size again whenever the last one set
// differs. Nothing here locks; the engine, its faces and the caches rely on the caller holding
// GdiMutex().
#define TERMINAL_CJK_FONT_DEFAULT "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
#endif

namespace oslayer::gdi {
namespace {

// Face numbers inside the font collection.
constexpr int kProportionalFace = 0;
// Both the index FT_New_Face opens in the collection and the slot in Engine::faces, so it has to
// stay below 2.
constexpr int kHalfWidthFace = 1;

// The metric defaults describe a 1024-unit em with 'x' half an em wide; Face() replaces them once
// the font opens.
struct FaceData {
    FT_Face face = nullptr;
    int upem = 1024;
    int ascender = 819;    // typographic, font units
    int descender = 205;   // positive
    int xAdvance = 512;    // of 'x', font units
    // Zero matches no size InstanceFor produces, so the first glyph loaded from a face sets its
    // size.
    int xppem = 0, yppem = 0;  // size currently set on the face
};

struct Engine {
    FT_Library library = nullptr;
    FaceData faces[2];
    // Means tried, not succeeded: a face that failed to open is neither opened nor logged again.
    bool loaded[2] = {false, false};
    std::map<std::tuple<int, int, int, int, int, int, int, int>, std::shared_ptr<FontInstance>> instances;
};

std::string FontPath() {
    // A variable that is set but empty counts as unset.
    if (const char* p = getenv("TERMINAL_FONT"); p && *p) return p;
    return TERMINAL_CJK_FONT_DEFAULT;
}

Engine& TheEngine() {
    static Engine engine = [] {
        Engine e;
        if (FT_Init_FreeType(&e.library) != 0) e.library = nullptr;
        return e;
    }();
    return engine;
}

// Null when the font cannot be opened: text then measures but draws nothing.
FaceData* Face(int index) {
    Engine& e = TheEngine();
    FaceData& f = e.faces[index];
    if (e.loaded[index]) return f.face ? &f : nullptr;
    e.loaded[index] = true;
    std::string path = FontPath();
    if (!e.library || FT_New_Face(e.library, path.c_str(), index, &f.face) != 0) {
        f.face = nullptr;
        std::wstring msg = L"GDI: cannot open font " + std::wstring(path.begin(), path.end()) + L"\n";
        OutputDebugString(msg.c_str());
        return nullptr;
    }
    // InstanceFor divides by this value, so a face reporting zero gets 1024 instead.
    f.upem = f.face->units_per_EM ? f.face->units_per_EM : 1024;
    // Both sources give the descender as a negative distance below the baseline; the sign is
    // flipped to suit the positive field.
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2)); os2 && os2->sTypoAscender > 0) {
        f.ascender = os2->sTypoAscender;
        f.descender = -os2->sTypoDescender;
    } else {
        f.ascender = f.face->ascender;
        f.descender = -f.face->descender;
    }
    FT_Fixed adv = 0;
    // Glyph index 0 means the font lacks the character, and the default width then stays.
    // FT_LOAD_NO_SCALE gives font units, so no pixel size has to be set yet.
    FT_UInt gx = FT_Get_Char_Index(f.face, 'x');
    if (gx && FT_Get_Advance(f.face, gx, FT_LOAD_NO_SCALE, &adv) == 0 && adv > 0) f.xAdvance = int(adv);
    return &f;
}

int FaceFor(const wchar_t* name) {
    // Matches whole names without regard to case: both strings must end together, so "tahoma"
    // finds Tahoma but "Arial Black" does not find Arial.
    for (const FaceName& entry : kFaceNames) {
        const wchar_t* a = entry.name;
        const wchar_t* b = name;
        while (*a && *b && towlower(*a) == towlower(*b)) ++a, ++b;
        if (!*a && !*b) return entry.face == FaceKind::Proportional ? kProportionalFace : kHalfWidthFace;
    }
    return kHalfWidthFace;
}

int Round(double v) { return int(std::lround(v)); }

}  // namespace

// Measuring 'x', 'W' and '中' here already renders them into the glyph cache, so key_ must be set
// before the body runs.
FontInstance::FontInstance(const Key& key) : key_(key) {
    metrics_.em = key.yppem;
    metrics_.ascent = key.ascent;
    metrics_.descent = key.descent;
    metrics_.height = key.ascent + key.descent;
    metrics_.internalLeading = metrics_.height - key.yppem;
    metrics_.aveCharWidth = Advance(L'x');
    metrics_.maxCharWidth = std::max(Advance(L'W'), Advance(L'中'));
}

// The returned reference outlives later insertions, because unordered_map does not move its
// elements when it grows and no glyph is erased.
const Glyph& FontInstance::GetGlyph(wchar_t c) {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    // The entry goes in before rendering, so a character that fails to load stays cached as an
    // empty glyph with no advance and is not retried.
    Glyph& g = glyphs_[c];
    if (c < 0x20 || c == 0x7F) return g;  // control characters take no room
    FaceData* f = Face(key_.face);
    if (!f) {
        // Without the font keep layouts plausible: CJK full width, the rest half.
        g.advance = c >= 0x2E80 ? key_.xppem : key_.xppem / 2;
        return g;
    }
    if (f->xppem != key_.xppem || f->yppem != key_.yppem) {
        FT_Set_Pixel_Sizes(f->face, FT_UInt(key_.xppem), FT_UInt(key_.yppem));
        f->xppem = key_.xppem;
        f->yppem = key_.yppem;
    }
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (key_.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Char(f->face, FT_ULong(c), flags) != 0) return g;
    FT_GlyphSlot slot = f->face->glyph;
    // Slant and weight change the outline, so they come before rendering; the advance is read
    // afterwards to include the widening from bold.
    if (key_.italic) FT_GlyphSlot_Oblique(slot);
    if (key_.bold) FT_GlyphSlot_Embolden(slot);
    if (FT_Render_Glyph(slot, key_.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    // Advances are in 1/64 pixel; adding 32 rounds to nearest, so 416 (6.5 pixels) becomes 448 >>
    // 6 = 7.
    g.advance = int((slot->advance.x + 32) >> 6);
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(bm.width);
    g.rows = int(bm.rows);
    g.coverage.assign(size_t(g.width) * size_t(g.rows), 0);
    for (int y = 0; y < g.rows; ++y) {
        const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            // Mono bitmaps pack eight pixels to a byte, leftmost in the highest bit: x = 10 reads
            // bit 5 of byte 1.
            uint8_t a = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                                            : row[x];
            g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = a;
        }
    }
    return g;
}

int FontInstance::Measure(const wchar_t* text, size_t count) {
    int w = 0;
    for (size_t i = 0; i < count; ++i) w += Advance(text[i]);
    return w;
}

std::shared_ptr<FontInstance> InstanceFor(const LOGFONT& lf) {
    int face = FaceFor(lf.lfFaceName);
    FaceData* f = Face(face);
    double upem = f ? f->upem : 1024, asc = f ? f->ascender : 819, desc = f ? f->descender : 205;
    double xAdvance = f ? f->xAdvance : 512;
    // Bounded so that bad input cannot ask for huge glyphs.
    int em, ascent, descent;
    if (lf.lfHeight > 0) {
        int cell = std::clamp<LONG>(lf.lfHeight, 1, 512);
        // A positive height is the whole cell. With the default metrics a cell of 16 gives em 16,
        // ascent 13 and descent 3; descent takes the remainder so that rounding does not change
        // the cell height.
        em = std::max(1, Round(cell * upem / (asc + desc)));
        ascent = Round(asc * em / upem);
        descent = std::max(0, cell - ascent);
    } else {
        // A negative height is the em itself and zero means 12: -12 gives em 12, ascent 10 and
        // descent 2 with the default metrics.
        em = lf.lfHeight < 0 ? std::clamp<LONG>(-lf.lfHeight, 1, 512) : 12;
        ascent = Round(asc * em / upem);
        descent = Round(desc * em / upem);
    }
    int xppem = em;
    // Scales horizontally until 'x' is about lfWidth wide: width 8 with an 'x' of 512 in 1024
    // units gives 16. Zero or negative widths keep the em's proportions.
    if (lf.lfWidth > 0) xppem = std::clamp(Round(std::min<LONG>(lf.lfWidth, 512) * upem / xAdvance), 1, 1024);
    FontInstance::Key key{face,
                          xppem,
                          em,
                          ascent,
                          descent,
                          lf.lfWeight >= FW_SEMIBOLD ? 1 : 0,
                          lf.lfItalic ? 1 : 0,
                          lf.lfQuality == NONANTIALIASED_QUALITY ? 1 : 0};
    auto tuple = std::make_tuple(key.face, key.xppem, key.yppem, key.ascent, key.descent, key.bold, key.italic,
                                 key.mono);
    auto& slot = TheEngine().instances[tuple];
    if (!slot) slot = std::make_shared<FontInstance>(key);
    return slot;
}

}  // namespace oslayer::gdi
