/*
 * Hands out the process's own writable rows, ordered from the highest range down, so a changed
 * flag is seen by every caller.
 */
#include "BatteryWarning.h"

namespace sharedui {
namespace {

BatteryWarning g_rows[kBatteryWarningRows] = {
    {20, 16, 0, L"电量低于20%或更少，请充电！"},
    {15, 11, 0, L"电量低于15%或更少，请充电！"},
    {10, 6, 0, L"电量低于10%或更少，请充电！"},
    {5, 1, 0, L"电量低于 5%或更少，PDA会在30秒后关闭！"},
};

}  // namespace

BatteryWarning* BatteryWarnings() { return g_rows; }

}  // namespace sharedui
