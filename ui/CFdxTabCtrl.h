// The tab control of the terminal's screens: it keeps the native look and
// follows the focus like CFdxEdit, but is never remembered as the last edit.
// The navigation keys go to the view.
#pragma once

#include "CFdxFocusCtrl.h"

class CFdxTabCtrl : public CFdxFocusCtrl<CFdxTabCtrl> {
public:
    CFdxTabCtrl();
    ~CFdxTabCtrl() override;
    CFdxTabCtrl(const CFdxTabCtrl& other) = default;
    CFdxTabCtrl& operator=(const CFdxTabCtrl& other) = default;
};
