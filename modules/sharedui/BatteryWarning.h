// The low-battery warnings: one box per range, shown once until the
// terminal has been charged above the range again.
#pragma once

#include <cstdint>

namespace sharedui {

struct BatteryWarning {
    uint16_t upper;
    uint16_t lower;
    uint32_t shown;
    const wchar_t* text;
};

inline constexpr uint16_t kMainsBand = 5;
inline constexpr int kBatteryWarningRows = 4;

// The process-wide rows, in order.
BatteryWarning* BatteryWarnings();

}  // namespace sharedui
