// What the owner-drawn controls share: handing keys to the view, GDI objects
// shared between copies of a control, off-screen painting and gradients.
#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace fdx {

// Sends a key message to the window's parent (the view) with the same
// wParam and lParam; the view moves the focus and reacts to function keys.
inline LRESULT SendKeyToParent(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND parent = ::IsWindow(hwnd) ? ::GetParent(hwnd) : nullptr;
    return parent ? ::SendMessage(parent, msg, wParam, lParam) : 0;
}

// A pen, brush, bitmap or font deleted when the last copy holding it goes:
// copies of a control share their GDI objects instead of duplicating them.
template <class H>
class GdiRef {
public:
    GdiRef() = default;
    explicit GdiRef(H handle) { Reset(handle); }

    void Reset(H handle = nullptr) {
        if (handle) {
            object_ = std::shared_ptr<void>(static_cast<HGDIOBJ>(handle), [](HGDIOBJ o) { ::DeleteObject(o); });
        } else {
            object_.reset();
        }
    }
    H Get() const { return static_cast<H>(object_.get()); }
    operator H() const { return Get(); }
    explicit operator bool() const { return object_ != nullptr; }

private:
    std::shared_ptr<void> object_;
};

// A top-to-bottom gradient over [left, right) x [top, bottom).
inline BOOL FillVerticalGradient(HDC hdc, int left, int top, int right, int bottom, COLORREF from, COLORREF to) {
    TRIVERTEX v[2] = {
        {left, top, static_cast<COLOR16>(GetRValue(from) << 8), static_cast<COLOR16>(GetGValue(from) << 8),
         static_cast<COLOR16>(GetBValue(from) << 8), 0},
        {right, bottom, static_cast<COLOR16>(GetRValue(to) << 8), static_cast<COLOR16>(GetGValue(to) << 8),
         static_cast<COLOR16>(GetBValue(to) << 8), 0},
    };
    GRADIENT_RECT mesh{0, 1};
    return ::GradientFill(hdc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

// WM_PAINT into an off-screen bitmap of the client size, copied to the
// window at the end of the scope; so the control never flickers through an
// unfinished frame.
class OffscreenPaint {
public:
    explicit OffscreenPaint(HWND hwnd) : hwnd_(hwnd) {
        target_ = ::BeginPaint(hwnd_, &ps_);
        ::GetClientRect(hwnd_, &client_);
        if (!target_) return;
        memory_ = ::CreateCompatibleDC(target_);
        bitmap_ = ::CreateCompatibleBitmap(target_, Width() > 0 ? Width() : 1, Height() > 0 ? Height() : 1);
        if (memory_ && bitmap_) oldBitmap_ = ::SelectObject(memory_, bitmap_);
    }
    ~OffscreenPaint() {
        if (memory_ && bitmap_) {
            ::BitBlt(target_, 0, 0, Width(), Height(), memory_, 0, 0, SRCCOPY);
            ::SelectObject(memory_, oldBitmap_);
        }
        if (bitmap_) ::DeleteObject(bitmap_);
        if (memory_) ::DeleteDC(memory_);
        ::EndPaint(hwnd_, &ps_);
    }
    OffscreenPaint(const OffscreenPaint&) = delete;
    OffscreenPaint& operator=(const OffscreenPaint&) = delete;

    // Null when nothing can be painted.
    HDC Dc() const { return memory_ && bitmap_ ? memory_ : nullptr; }
    HDC Target() const { return target_; }
    const RECT& Client() const { return client_; }
    int Width() const { return static_cast<int>(client_.right - client_.left); }
    int Height() const { return static_cast<int>(client_.bottom - client_.top); }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC target_ = nullptr;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    RECT client_{};
};

// Selects an object for a scope and puts the previous one back.
class SelectScope {
public:
    SelectScope(HDC hdc, HGDIOBJ object) : hdc_(hdc), old_(hdc && object ? ::SelectObject(hdc, object) : nullptr) {}
    ~SelectScope() {
        if (old_) ::SelectObject(hdc_, old_);
    }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

private:
    HDC hdc_;
    HGDIOBJ old_;
};

}  // namespace fdx
