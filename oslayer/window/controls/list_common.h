// Internal to the layer: what the list controls (list box, combo box, list
// view, header) share: the object behind each window, notifications, text
// comparison, fonts, 3-D edges.
#pragma once

#include <memory>
#include <string>

#include "oslayer/controls.h"
#include "oslayer/gdi.h"
#include "oslayer/listcontrols.h"
#include "oslayer/user.h"

namespace oslayer::controls::lists {

// The C++ object of a control window lives in its first extra slot. It is
// freed after WM_NCDESTROY, but only once every call of its procedure has
// returned, so a parent that destroys the control inside a notification
// does not pull the object from under the code that sent it.
class ControlBase {
public:
    explicit ControlBase(HWND hwnd) : hwnd_(hwnd) {}
    virtual ~ControlBase() = default;
    virtual LRESULT Proc(UINT msg, WPARAM wParam, LPARAM lParam) = 0;

    HWND Hwnd() const { return hwnd_; }
    bool Destroyed() const { return destroyed_; }

    int depth_ = 0;
    bool destroyed_ = false;

protected:
    HWND hwnd_;
};

constexpr int kObjectSlot = 0;
constexpr int kExtraBytes = sizeof(LONG_PTR);

template <class T>
LRESULT ListControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ControlBase*>(GetWindowLong(hwnd, kObjectSlot));
    if (!self) {
        if (msg != WM_NCCREATE) return DefWindowProc(hwnd, msg, wParam, lParam);
        auto made = std::make_unique<T>(hwnd, *reinterpret_cast<const CREATESTRUCT*>(lParam));
        self = made.release();
        SetWindowLong(hwnd, kObjectSlot, reinterpret_cast<LONG_PTR>(self));
    }
    ++self->depth_;
    LRESULT result = self->Proc(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        self->destroyed_ = true;
        SetWindowLong(hwnd, kObjectSlot, 0);
    }
    if (--self->depth_ == 0 && self->destroyed_) std::unique_ptr<ControlBase>(self).reset();
    return result;
}

// Keeps a control's object alive while code that did not come through its
// procedure (a combo's list or edit calling it) runs on it.
class Hold {
public:
    explicit Hold(ControlBase* control) : control_(control) { ++control_->depth_; }
    ~Hold() {
        if (--control_->depth_ == 0 && control_->destroyed_) std::unique_ptr<ControlBase>(control_).reset();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    ControlBase* control_;
};

template <class T>
T* ObjectOf(HWND hwnd) {
    return dynamic_cast<T*>(reinterpret_cast<ControlBase*>(GetWindowLong(hwnd, kObjectSlot)));
}

DWORD StyleOf(HWND hwnd);
int ControlId(HWND hwnd);

// WM_COMMAND (MAKEWPARAM(id, code), from) to `target`.
LRESULT SendCommand(HWND target, HWND from, UINT code);
// Fills the header and sends WM_NOTIFY to the parent of `from`.
LRESULT SendNotify(HWND from, NMHDR* hdr, UINT code);

// Case-insensitive comparison as the list controls sort and search.
int CompareNoCase(const std::wstring& a, const std::wstring& b);
bool StartsWithNoCase(const std::wstring& text, const std::wstring& prefix);
bool EqualNoCase(const std::wstring& a, const std::wstring& b);

std::wstring TextOf(HWND hwnd);
// Copies into a caller's buffer of `size` characters (with the terminator);
// returns the characters copied.
int CopyOut(const std::wstring& text, LPWSTR buffer, int size);

// Height of a line of text in `font` (NULL: the default font).
int FontHeight(HFONT font);
int TextWidth(HFONT font, const std::wstring& text);

// Raised or sunken 3-D frame one pixel wide, inside `rc`.
void DrawEdge3D(HDC hdc, const RECT& rc, bool sunken);
void FillSolid(HDC hdc, const RECT& rc, COLORREF color);
// A small filled triangle pointing down (combo button) or in `dir`
// (0 up, 1 down, 2 left, 3 right) centred in `rc`.
void DrawArrow(HDC hdc, const RECT& rc, int dir, COLORREF color);

// A message the list controls post themselves once they are created, so
// that owner-drawn item heights are asked again after the creator has had
// the chance to subclass the control or its parent.
UINT RemeasureMessage();

}  // namespace oslayer::controls::lists

