// Regions as lists of disjoint rectangles, and the HRGN calls over them.
#include <algorithm>

#include "oslayer/kernel.h"
#include "window/gdi/objects.h"

namespace oslayer::gdi {
namespace {

bool Overlap(const RECT& a, const RECT& b, RECT& out) {
    out = RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
    return out.left < out.right && out.top < out.bottom;
}

bool NonEmpty(const RECT& r) { return r.left < r.right && r.top < r.bottom; }

}  // namespace

Region::Region(const RECT& rc) {
    if (NonEmpty(rc)) rects_.push_back(rc);
}

RECT Region::Bounds() const {
    if (rects_.empty()) return RECT{0, 0, 0, 0};
    RECT b = rects_[0];
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

bool Region::Contains(int x, int y) const {
    for (const RECT& r : rects_)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

int Region::Kind() const {
    if (rects_.empty()) return NULLREGION;
    return rects_.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

void Region::Intersect(const RECT& rc) {
    std::vector<RECT> out;
    RECT piece;
    for (const RECT& r : rects_)
        if (Overlap(r, rc, piece)) out.push_back(piece);
    rects_.swap(out);
}

void Region::Intersect(const Region& other) {
    std::vector<RECT> out;
    RECT piece;
    for (const RECT& a : rects_)
        for (const RECT& b : other.rects_)
            if (Overlap(a, b, piece)) out.push_back(piece);
    rects_.swap(out);
}

void Region::Subtract(const RECT& rc) {
    std::vector<RECT> out;
    RECT cut;
    for (const RECT& r : rects_) {
        if (!Overlap(r, rc, cut)) {
            out.push_back(r);
            continue;
        }
        // Up to four pieces: above, below, left and right of the cut.
        if (r.top < cut.top) out.push_back(RECT{r.left, r.top, r.right, cut.top});
        if (cut.bottom < r.bottom) out.push_back(RECT{r.left, cut.bottom, r.right, r.bottom});
        if (r.left < cut.left) out.push_back(RECT{r.left, cut.top, cut.left, cut.bottom});
        if (cut.right < r.right) out.push_back(RECT{cut.right, cut.top, r.right, cut.bottom});
    }
    rects_.swap(out);
}

void Region::Subtract(const Region& other) {
    for (const RECT& r : other.rects_) Subtract(r);
}

void Region::Unite(const RECT& rc) {
    if (!NonEmpty(rc)) return;
    Subtract(rc);
    rects_.push_back(rc);
}

void Region::Unite(const Region& other) {
    for (const RECT& r : other.rects_) Unite(r);
}

void Region::Offset(int dx, int dy) {
    for (RECT& r : rects_) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    }
}

Region Dc::Clip() const {
    Region clip = systemClip;
    if (surface) clip.Intersect(surface->Bounds());
    if (hasAppClip) {
        Region app = appClip;
        app.Offset(origin.x, origin.y);
        clip.Intersect(app);
    }
    return clip;
}

namespace {

std::shared_ptr<RegionObject> FindRegion(HRGN rgn) { return FindAs<RegionObject>(rgn, Kind::Region); }

}  // namespace

bool RegionOfHandle(HRGN rgn, Region& out) {
    std::lock_guard lock(GdiMutex());
    auto r = FindRegion(rgn);
    if (!r) return false;
    out = r->region;
    return true;
}

bool SetRegionOfHandle(HRGN rgn, const Region& region) {
    std::lock_guard lock(GdiMutex());
    auto r = FindRegion(rgn);
    if (!r) return false;
    r->region = region;
    return true;
}
}  // namespace oslayer::gdi

using namespace oslayer::gdi;

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto object = std::make_shared<RegionObject>();
    // Like the device, a region accepts its corners in either order.
    object->region = Region(RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                                 std::max(top, bottom)});
    std::lock_guard lock(GdiMutex());
    return static_cast<HRGN>(Insert(object));
}

HRGN CreateRectRgnIndirect(const RECT* rc) {
    if (!rc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rc->left, rc->top, rc->right, rc->bottom);
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    std::lock_guard lock(GdiMutex());
    auto d = FindRegion(dst);
    auto a = FindRegion(src1);
    auto b = mode == RGN_COPY ? a : FindRegion(src2);
    if (!d || !a || !b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    Region result = a->region;
    switch (mode) {
        case RGN_AND: result.Intersect(b->region); break;
        case RGN_OR: result.Unite(b->region); break;
        case RGN_DIFF: result.Subtract(b->region); break;
        case RGN_COPY: break;
        case RGN_XOR: {
            Region other = b->region;
            other.Subtract(a->region);
            result.Subtract(b->region);
            result.Unite(other);
            break;
        }
        default: SetLastError(ERROR_INVALID_PARAMETER); return RGN_ERROR;
    }
    d->region = std::move(result);
    return d->region.Kind();
}

int GetRgnBox(HRGN rgn, LPRECT rc) {
    std::lock_guard lock(GdiMutex());
    auto r = FindRegion(rgn);
    if (!r || !rc) return RGN_ERROR;
    *rc = r->region.Bounds();
    return r->region.Kind();
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc) return RGN_ERROR;
    if (!rgn) return SelectClipLocked(*dc, nullptr);
    auto r = FindRegion(rgn);
    if (!r) return RGN_ERROR;
    return SelectClipLocked(*dc, &r->region);  // a copy: the caller may delete the region
}

namespace {

// The app clip, started from the whole device when there is none yet.
Region& AppClip(Dc& dc) {
    if (!dc.hasAppClip) {
        dc.hasAppClip = true;
        Region all = dc.systemClip;
        all.Offset(-dc.origin.x, -dc.origin.y);
        dc.appClip = all;
    }
    return dc.appClip;
}

RECT DeviceRect(const Dc& dc, int left, int top, int right, int bottom) {
    return RECT{left + dc.viewport.x, top + dc.viewport.y, right + dc.viewport.x, bottom + dc.viewport.y};
}

}  // namespace

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc) return RGN_ERROR;
    AppClip(*dc).Intersect(DeviceRect(*dc, left, top, right, bottom));
    return dc->Clip().Kind();
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc) return RGN_ERROR;
    AppClip(*dc).Subtract(DeviceRect(*dc, left, top, right, bottom));
    return dc->Clip().Kind();
}

int GetClipBox(HDC hdc, LPRECT rc) {
    std::lock_guard lock(GdiMutex());
    auto dc = FindDc(hdc);
    if (!dc || !rc) return RGN_ERROR;
    Region clip = dc->Clip();
    RECT b = clip.Bounds();
    int dx = dc->origin.x + dc->viewport.x, dy = dc->origin.y + dc->viewport.y;
    *rc = clip.Empty() ? RECT{0, 0, 0, 0} : RECT{b.left - dx, b.top - dy, b.right - dx, b.bottom - dy};
    return clip.Kind();
}
