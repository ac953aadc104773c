// Fonts, text metrics and extents, ExtTextOut.
#include <cstring>
#include <vector>

#include "oslayer/kernel.h"
#include "window/gdi/font_engine.h"
#include "window/gdi/raster.h"

using namespace oslayer::gdi;

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->lf = *lf;
    // The caller's name may fill the whole array with no terminator, so the last element of the
    // copy is cut to zero before anything reads it.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    // Finding the instance and registering the font share one hold of the GDI lock, so a font has
    // its instance before a handle to it exists.
    std::lock_guard lock(GdiMutex());
    f->instance = InstanceFor(f->lf);
    return static_cast<HFONT>(Insert(f));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCWSTR faceName) {
    LOGFONT lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = BYTE(italic);
    lf.lfUnderline = BYTE(underline);
    lf.lfStrikeOut = BYTE(strikeOut);
    lf.lfCharSet = BYTE(charSet);
    lf.lfOutPrecision = BYTE(outPrecision);
    lf.lfClipPrecision = BYTE(clipPrecision);
    lf.lfQuality = BYTE(quality);
    lf.lfPitchAndFamily = BYTE(pitchAndFamily);
    // lf starts zeroed and at most LF_FACESIZE - 1 characters are copied, so a longer name is cut
    // and still ends in zero. A null name leaves the field empty.
    if (faceName) wcsncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc || !tm) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LOGFONT& lf = dc->font->lf;
    const FontMetrics& m = dc->font->instance->Metrics();
    *tm = TEXTMETRIC{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    // A weight of 0 means "don't care" in a LOGFONT; it is reported as FW_NORMAL.
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFE5;
    tm->tmDefaultChar = L'?';
    tm->tmBreakChar = L' ';
    tm->tmItalic = lf.lfItalic ? 1 : 0;
    tm->tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm->tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    tm->tmPitchAndFamily = BYTE(lf.lfPitchAndFamily & 0xF0);  // the family asked for
    tm->tmCharSet = GB2312_CHARSET;
    return TRUE;
}

BOOL GetTextExtentExPoint(HDC hdc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT dx, SIZE* size) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc || count < 0 || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontInstance& font = *dc->font->instance;
    int extent = 0, fits = 0;
    for (int i = 0; i < count; ++i) {
        // extent is a running sum, so dx[i] is the distance from the start of the text to the
        // right edge of character i, not that character's own width.
        extent += font.Advance(text[i]);
        if (dx) dx[i] = extent;
        // fits == i keeps the count to an unbroken prefix. With advances 6, 6, 12 and maxExtent 13
        // the sums are 6, 12, 24 and fits ends at 2. The loop still runs on, because dx and size
        // cover the whole text.
        if (extent <= maxExtent && fits == i) fits = i + 1;
    }
    if (fit) *fit = fits;
    if (size) *size = SIZE{extent, font.Metrics().height};
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCWSTR text, int count, SIZE* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The limit of 0 has no effect here, since no fit count is asked for.
    return GetTextExtentExPoint(hdc, text, count, 0, nullptr, nullptr, size);
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCWSTR text, UINT count, const INT* dx) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc || !dc->surface || (count > 0 && !text)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Surface& s = *dc->surface;
    Region clip = dc->Clip();
    uint32_t bk = ToPixel(dc->bkColor);
    // The fill comes before the clip is narrowed and before the return for empty text, so a call
    // with ETO_OPAQUE and no characters simply paints the rectangle.
    if (rc && (options & ETO_OPAQUE)) FillPixels(s, clip, dc->ToSurface(*rc), bk);
    if (rc && (options & ETO_CLIPPED)) clip.Intersect(dc->ToSurface(*rc));
    if (count == 0) return TRUE;
    FontInstance& font = *dc->font->instance;
    int width = 0;
    // Here dx holds one step per character, unlike the running sums of GetTextExtentExPoint: 5, 7,
    // 9 gives a width of 21. The background then spans the same spacing the text is given.
    for (UINT i = 0; i < count; ++i) width += dx ? dx[i] : font.Advance(text[i]);
    int sx = dc->SX(x), sy = dc->SY(y);
    if (dc->bkMode == OPAQUE) FillPixels(s, clip, RECT{sx, sy, sx + width, sy + font.Metrics().height}, bk);
    RenderText(s, clip, font, dc->font->lf, sx, sy, text, count, dx, dc->textColor);
    return TRUE;
}
