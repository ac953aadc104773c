// The battery bands and the low-battery warnings of the touch thread.
#pragma once

// Posted for 1 to 3 percent on battery: below every band of the icon.
inline constexpr unsigned short kBandNearlyEmpty = 65535;

struct BatteryBandRow {
    bool mains;       // the row is for mains power (any percent)
    unsigned low;     // percent range on battery
    unsigned high;
    unsigned short band;
};

// The first row that fits gives the band.
inline constexpr BatteryBandRow kBatteryBands[] = {
    {true, 0, 0, 5},
    {false, 86, 0xFFFF, 4},
    {false, 0, 0, 4},  // a reading of 0 percent
    {false, 61, 85, 3},
    {false, 41, 60, 2},
    {false, 21, 40, 1},
    {false, 4, 20, 0},
    {false, 1, 3, kBandNearlyEmpty},
};

struct PowerWarningRow {
    unsigned every;   // time-out counts divisible by this
    unsigned low;     // latest reading in percent
    unsigned high;
    const wchar_t* text;
};

// Tested in this order after the checks of a time-out.
inline constexpr PowerWarningRow kPowerWarnings[] = {
    {60, 1, 6, L"当前电量低于5%,请提交数据，停止扫描，防止丢数据！"},
    {30, 1, 4, L"当前电量低于3%,PDA扛不住啦！请提交数据，停止扫描，防止丢数据！"},
    {10, 1, 2, L"当前电量低于1%,PDA马上关机！请提交数据，停止扫描，防止丢数据！"},
};

// Sound of the tips Business posts.
inline constexpr unsigned kTipSound = 104;
