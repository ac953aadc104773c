// Signal readings to the status bar's bars, and the modem's CSQ adjustment.
#pragma once

namespace zrdevice {

// WLAN: the first row whose limit the RSSI (dBm) lies below; 5 bars above all.
struct RssiRow {
    int belowDbm;
    int bars;
};
inline constexpr RssiRow kRssiBars[] = {
    {-90, 0},
    {-81, 1},
    {-72, 2},
    {-65, 3},
    {-57, 4},
};
inline constexpr int kRssiTopBars = 5;

// The modem's raw CSQ: the first row whose limit it lies below gets the step.
struct CsqAdjustRow {
    int below;
    int add;
};
inline constexpr CsqAdjustRow kCsqAdjust[] = {
    {9, 3},
    {17, 2},
    {25, 1},
};

// GPRS: the first row whose limit the adjusted CSQ lies above; 0 bars else.
struct CsqRow {
    int above;
    int bars;
};
inline constexpr CsqRow kCsqBars[] = {
    {28, 5},
    {21, 4},
    {15, 3},
    {7, 2},
    {0, 1},
};

// The modem's "no reading" value, and the bars result for "no signal known".
inline constexpr int kCsqUnknown = 99;
inline constexpr int kNoBars = 99;

}  // namespace zrdevice
