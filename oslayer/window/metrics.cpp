// System metrics of the terminal's screen and window frames.
#include "geometry.h"

using namespace oslayer::window;

// The frame values are the constants DrawFrame paints with, so a layout computed from these
// metrics fits the frame on the screen. Change them in one place only.
int GetSystemMetrics(int index) {
    const SIZE screen = oslayer::gdi::ScreenSize();
    switch (index) {
    // The full-screen and virtual sizes equal the screen itself: nothing is taken off for a
    // caption, and there is one monitor.
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
        return screen.cx;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN:
        return screen.cy;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
        return kScrollBar;
    case SM_CYCAPTION:
    case SM_CYMENU:
        return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return kDialogFrame;
    case SM_CXEDGE:
    case SM_CYEDGE:
        return kEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING:
        return 75;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 8;
    case SM_CMONITORS:
        return 1;
    case SM_MOUSEPRESENT:  // a stylus, not a mouse
    case SM_DEBUG:
    // An unknown index gives 0 too, so callers cannot tell it from a metric that is 0.
    default:
        return 0;
    }
}
