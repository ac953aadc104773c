// Internal to the layer: the static control ("Static").
#pragma once

#include "control_base.h"

namespace oslayer::controls {

class Static : public Control {
public:
    using Control::Control;
    ~Static() override;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    DWORD Type() const;
    void LoadImageFromName(const CREATESTRUCT* cs);
    void FitToImage();
    void DropImage();
    void Paint(HDC hdc);

    HBITMAP bitmap_ = nullptr;
    HICON icon_ = nullptr;
    bool ownsImage_ = false;  // loaded from the creation text
};

}  // namespace oslayer::controls
