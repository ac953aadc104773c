// Internal to the layer: the header control ("SysHeader32") a report list
// view puts over its columns, also usable on its own.
#pragma once

#include <string>
#include <vector>

#include "list_common.h"

namespace oslayer::controls::lists {

class Header : public ControlBase {
public:
    Header(HWND hwnd, const CREATESTRUCT& cs);
    LRESULT Proc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    int Count() const { return static_cast<int>(items_.size()); }
    int Width(int index) const;
    int TotalWidth() const;
    // Left edge of an item in the header's coordinates.
    int Left(int index) const;
    int PreferredHeight() const;
    const std::wstring& Text(int index) const { return items_[static_cast<size_t>(index)].text; }
    int Format(int index) const { return items_[static_cast<size_t>(index)].fmt; }

private:
    struct Item {
        std::wstring text;
        int cxy = 0;
        int fmt = HDF_LEFT | HDF_STRING;
        LPARAM lParam = 0;
        HBITMAP hbm = nullptr;
        int image = 0;
    };

    RECT ItemRect(int index) const;
    // The item whose right edge is near x (-1 none), and the item under x.
    int DividerAt(int x) const;
    int ItemAt(POINT pt) const;
    LRESULT Notify(UINT code, int index, HDITEM* item);
    void Assign(Item& item, const HDITEM& from);
    void Fill(const Item& item, int index, HDITEM& to) const;
    bool SetItem(int index, const HDITEM& item);
    bool SetWidth(int index, int width);
    void Paint();

    void MouseDown(POINT pt, bool doubleClick);
    void MouseMove(POINT pt);
    void MouseUp(POINT pt);
    void EndCapture();

    std::vector<Item> items_;
    HFONT font_ = nullptr;
    int pressed_ = -1;
    bool pressedInside_ = false;
    int tracking_ = -1;
    int trackStartX_ = 0;
    int trackStartWidth_ = 0;
    bool releasing_ = false;
};

LRESULT HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace oslayer::controls::lists
