/*
 * Pins the numbers of the window messages and the way a tip is packed into a WPARAM. Changing a
 * definition in the header fails here.
 */
#include <gtest/gtest.h>

#include "ZrMessageDef.h"

TEST(MessageCodes, MessagesSitAtTheirWmUserOffsets)
{
    // WM_USER is 1024, so 1132 is offset 108 and 1525 is offset 501.
    struct Case {
        const char* name;
        UINT value;
        UINT expected;
    } cases[] = {
        {"WM_MODULE_NOTIFY", WM_MODULE_NOTIFY, 1132},
        {"WM_STATUS_NOTIFY", WM_STATUS_NOTIFY, 1133},
        {"WM_TITLE_COUNTER", WM_TITLE_COUNTER, 1134},
        {"WM_TITLE_TEXT", WM_TITLE_TEXT, 1135},
        {"WM_UPDATE_DONE", WM_UPDATE_DONE, 1136},
        {"WM_WAIT_COMMAND", WM_WAIT_COMMAND, 1137},
        {"WM_TITLE_COUNTER_INC", WM_TITLE_COUNTER_INC, 1138},
        {"WM_SLIDER_POSITION", WM_SLIDER_POSITION, 1525},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
}

TEST(MessageCodes, TipTravelsInTheHighWordOfWParam)
{
    // The low word carries the tip's own number and the high word the tag 1139, which gives
    // 74645608 in all.
    const WPARAM tip = MAKEWPARAM(104, TIP_TAG);
    EXPECT_EQ(HIWORD(tip), TIP_TAG);
    EXPECT_EQ(LOWORD(tip), 104u);
    EXPECT_EQ(tip, 1139u * 65536u + 104u);
}
