// Internal to the layer: the progress bar ("msctls_progress32").
#pragma once

#include "control_base.h"

namespace oslayer::controls {

class Progress : public Control {
public:
    using Control::Control;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    // Sets the position limited to the range; returns the old one.
    int SetPos(long pos);
    void Paint(HDC hdc);

    int low_ = 0;
    int high_ = 100;
    int pos_ = 0;
    int step_ = 10;
    COLORREF bar_ = CLR_DEFAULT;
    COLORREF background_ = CLR_DEFAULT;
};

}  // namespace oslayer::controls
