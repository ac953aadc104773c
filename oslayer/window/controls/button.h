// Internal to the layer: the button control ("Button"): push and default
// push buttons, check boxes, radio buttons, group boxes and owner draw.
#pragma once

#include "control_base.h"

namespace oslayer::controls {

class Button : public Control {
public:
    using Control::Control;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    DWORD Type() const { return Style() & BS_TYPEMASK; }
    bool IsCheckType() const;
    bool IsRadio() const;
    bool IsPushLike() const;
    UINT DialogCode() const;

    void SetPushed(bool pushed);
    void SetCheck(UINT state);
    void Click();
    void CheckRadioInGroup();
    void PressStart();
    void PressEnd(bool click);
    void DrawOwner(HDC hdc, UINT action);
    void RedrawOwner(UINT action);

    void Paint(HDC hdc);
    void PaintPush(HDC hdc, const RECT& rc);
    void PaintCheck(HDC hdc, const RECT& rc);
    void PaintGroup(HDC hdc, const RECT& rc);
    void PaintLabel(HDC hdc, RECT rc, UINT defaultAlign);

    UINT check_ = BST_UNCHECKED;
    bool pushed_ = false;
    bool tracking_ = false;   // stylus pressed on the button, capture held
    bool spaceDown_ = false;  // space bar pressed on the button
    HANDLE image_ = nullptr;  // BM_SETIMAGE
};

}  // namespace oslayer::controls
