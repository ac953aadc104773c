// Internal to the layer: the shared base of the standard controls. Each
// control window keeps a C++ object in its first extra-window slot; the
// class procedure forwards every message to it.
#pragma once

#include <string>

#include "oslayer/controls.h"
#include "oslayer/gdi.h"
#include "oslayer/user.h"

namespace oslayer::controls {

class Control {
public:
    explicit Control(HWND hwnd) : hwnd_(hwnd) {}
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The control's own messages; what it does not handle goes to Default.
    virtual LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) { return Default(msg, wParam, lParam); }

    // False once WM_NCDESTROY has been seen: a notification handler may have
    // destroyed the window while one of our messages was on the stack.
    bool Alive() const { return !dead_; }

    // Used by ControlProc only.
    int depth_ = 0;
    bool dead_ = false;

protected:
    // WM_SETFONT/WM_GETFONT, WM_ENABLE and WM_SETTEXT repaint, WM_ERASEBKGND
    // (controls paint their whole client area), then DefWindowProc.
    LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam);

    HWND Hwnd() const { return hwnd_; }
    DWORD Style() const { return static_cast<DWORD>(GetWindowLong(hwnd_, GWL_STYLE)); }
    void SetStyle(DWORD style) { SetWindowLong(hwnd_, GWL_STYLE, static_cast<LONG_PTR>(style)); }
    int Id() const { return static_cast<int>(GetWindowLong(hwnd_, GWL_ID)); }
    HWND Parent() const { return GetParent(hwnd_); }
    RECT Client() const;
    bool Enabled() const { return IsWindowEnabled(hwnd_) != FALSE; }
    bool Focused() const { return GetFocus() == hwnd_; }
    std::wstring Text() const;
    void Invalidate(bool erase = false) { InvalidateRect(hwnd_, nullptr, erase ? TRUE : FALSE); }

    // WM_COMMAND (id, code) to the parent.
    LRESULT Command(UINT code);
    // WM_NOTIFY with a bare NMHDR, or with a larger structure that starts
    // with one (filled in here).
    LRESULT Notify(UINT code, NMHDR* header = nullptr);

    // The font set with WM_SETFONT, or null (the DC's default font).
    HFONT Font() const { return font_; }
    // A memory DC with the control's font selected, for measuring outside
    // WM_PAINT.
    HDC MeasureDC();

private:
    HWND hwnd_;
    HFONT font_ = nullptr;
    HDC measure_ = nullptr;
    HGDIOBJ measureOldFont_ = nullptr;

protected:
    void ReleaseMeasureDC();
};

// The class procedure of a control type T (T has a constructor taking the
// window handle).
template <class T>
LRESULT ControlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE && GetWindowLong(hwnd, 0) == 0) {
        SetWindowLong(hwnd, 0, reinterpret_cast<LONG_PTR>(new T(hwnd)));
    }
    auto* control = reinterpret_cast<Control*>(GetWindowLong(hwnd, 0));
    if (!control) return DefWindowProc(hwnd, msg, wParam, lParam);
    ++control->depth_;
    LRESULT result = control->Handle(msg, wParam, lParam);
    if (msg == WM_NCDESTROY) {
        control->dead_ = true;
        SetWindowLong(hwnd, 0, 0);
    }
    if (--control->depth_ == 0 && control->dead_) delete control;
    return result;
}

// Registers a control class whose windows keep their object in extra slot 0.
void RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT classStyle = 0);

}  // namespace oslayer::controls
