/*
 * Takes an amount and has one below 1000, the 10 yuan of the prompt, confirmed with Enter.
 */
#include "PayAmountCheck.h"

#include "KeyInput.h"
#include "LcdScreen.h"
#include "PayConvert.h"
#include "PayGlobals.h"
#include "PayScreens.h"

int AppCheckGetAmount(int maxLength, int kind) {
    int r = EnterAmount(maxLength, kind);
    // A contact chip card: the kernel asks for the amount itself.
    if (r == 92) return 0;
    if (r != 0) return r;
    if (BcdToLong(PosCom.stTrans.sAmount, 6) >= 1000) return 0;
    ScreenClearLines(2, 13);
    ScreenShowLine("您输入的金额小于", 4, 1, 0);
    ScreenShowLine("10元，请确认！", 6, 1, 0);
    // Other keys are ignored and start a new wait of 30 seconds.
    for (;;) {
        int key = WaitKeyOrTimeout(30);
        if (key == KEY_ENTER) return 0;
        if (key == KEY_CANCEL || key == KEY_NONE) return 1;
    }
}
