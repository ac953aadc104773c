// Internal to the layer: the trackbar ("msctls_trackbar32").
#pragma once

#include <vector>

#include "control_base.h"

namespace oslayer::controls {

class Trackbar : public Control {
public:
    using Control::Control;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    bool Vertical() const { return (Style() & TBS_VERT) != 0; }
    int ThumbLength() const;
    int ThumbWidth() const;
    // The line the thumb's centre runs along, in pixels along the bar.
    void ChannelSpan(int* from, int* to) const;
    RECT ChannelRect() const;
    RECT ThumbRect() const;
    int PixelOf(long pos) const;
    long PosOfPixel(int pixel) const;
    int Along(POINT pt) const { return Vertical() ? pt.y : pt.x; }
    // Tick positions between the ends (the ends always have one).
    std::vector<long> InnerTicks() const;

    // Limits to the range; true when the position moved.
    bool MoveTo(long pos);
    void SetRange(long low, long high, bool redraw);
    // WM_HSCROLL or WM_VSCROLL to the parent.
    void Scroll(UINT code);
    void PageStep();
    // Ends a drag or a paging press; `release` gives the capture back.
    void EndPress(bool release);

    void Paint(HDC hdc);

    long min_ = 0;
    long max_ = 100;
    long pos_ = 0;
    long line_ = 1;
    long page_ = 20;
    bool pageSet_ = false;
    long freq_ = 1;
    std::vector<long> ticks_;              // TBM_SETTIC
    mutable std::vector<DWORD> tickArray_;  // what TBM_GETPTICS hands out
    long selStart_ = 0;
    long selEnd_ = 0;
    int thumbLength_ = 0;  // TBM_SETTHUMBLENGTH; 0 follows the height

    bool dragging_ = false;
    int dragOffset_ = 0;  // pointer minus thumb centre at the press
    bool paging_ = false;
    int pageTarget_ = 0;
    bool pageDown_ = false;
    bool keyTracking_ = false;
};

}  // namespace oslayer::controls
