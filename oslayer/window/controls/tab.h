// Internal to the layer: the tab control ("SysTabControl32").
#pragma once

#include <string>
#include <vector>

#include "control_base.h"

namespace oslayer::controls {

class Tab : public Control {
public:
    using Control::Control;
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
    struct Item {
        std::wstring text;
        int image = -1;
        LPARAM param = 0;
        DWORD state = 0;
    };

    int Count() const { return static_cast<int>(items_.size()); }
    int StripHeight();
    int ItemWidth(int index);
    RECT ItemRect(int index);
    int HitTest(POINT pt);
    // The user's choice: TCN_SELCHANGING (the parent may refuse with TRUE),
    // then the change and TCN_SELCHANGE.
    void Choose(int index);
    void SetItem(Item& item, const TCITEM& from);
    void Paint(HDC hdc);

    std::vector<Item> items_;
    int current_ = -1;
    int focusItem_ = -1;
    int fixedWidth_ = 0;   // TCM_SETITEMSIZE
    int fixedHeight_ = 0;
    int padX_ = 6;
    int padY_ = 3;
    HIMAGELIST images_ = nullptr;
};

}  // namespace oslayer::controls
