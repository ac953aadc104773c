// The shared base of the standard controls.
#include "control_base.h"

#include <vector>

namespace oslayer::controls {

RECT Control::Client() const {
    RECT rc{};
    GetClientRect(hwnd_, &rc);
    return rc;
}

// Goes straight to DefWindowProc, so a derived Handle that intercepts the text messages is
// bypassed. Both counts exclude the terminator: for "abc", length is 3, the buffer holds 4 and n
// is 3.
std::wstring Control::Text() const {
    int length = static_cast<int>(DefWindowProc(hwnd_, WM_GETTEXTLENGTH, 0, 0));
    std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1);
    int n = static_cast<int>(DefWindowProc(hwnd_, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data())));
    return std::wstring(buffer.data(), static_cast<size_t>(n));
}

// The send is synchronous and the parent may destroy this window in it, so callers check Alive()
// before touching the window again.
LRESULT Control::Command(UINT code) {
    HWND parent = Parent();
    if (!parent) return 0;
    return SendMessage(parent, WM_COMMAND, MAKEWPARAM(Id(), code), reinterpret_cast<LPARAM>(hwnd_));
}

LRESULT Control::Notify(UINT code, NMHDR* header) {
    HWND parent = Parent();
    if (!parent) return 0;
    // Can live on the stack because SendMessage returns only after the parent has handled it.
    NMHDR bare{};
    NMHDR* h = header ? header : &bare;
    h->hwndFrom = hwnd_;
    h->idFrom = static_cast<UINT_PTR>(Id());
    h->code = code;
    return SendMessage(parent, WM_NOTIFY, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(h));
}

HDC Control::MeasureDC() {
    if (!measure_) {
        measure_ = CreateCompatibleDC(nullptr);
        if (!measure_) return nullptr;
        measureOldFont_ = GetCurrentObject(measure_, OBJ_FONT);
    }
    // Selected again on each call, so a font set by WM_SETFONT after the DC was created takes
    // effect.
    SelectObject(measure_, font_ ? static_cast<HGDIOBJ>(font_) : measureOldFont_);
    return measure_;
}

void Control::ReleaseMeasureDC() {
    if (!measure_) return;
    // Deselects the control's font first, since GDI cannot properly delete a font still selected
    // into a DC.
    SelectObject(measure_, measureOldFont_);
    DeleteDC(measure_);
    measure_ = nullptr;
}

LRESULT Control::Default(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_SETFONT:
        font_ = reinterpret_cast<HFONT>(wParam);
        if (LOWORD(lParam)) Invalidate(true);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font_);
    case WM_ENABLE:
        Invalidate(true);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd_, msg, wParam, lParam);
        Invalidate(true);
        return r;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_NCDESTROY:
        // The destructor does not free the DC, so a derived Handle must pass this message on to
        // Default.
        ReleaseMeasureDC();
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    default:
        return DefWindowProc(hwnd_, msg, wParam, lParam);
    }
}

void RegisterControlClass(LPCWSTR name, WNDPROC proc, UINT classStyle) {
    WNDCLASS wc{};
    wc.style = classStyle | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    // Room for the object pointer in slot 0; it starts at zero, which ControlProc reads as "no
    // object yet".
    wc.cbWndExtra = static_cast<int>(sizeof(LONG_PTR));
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

}  // namespace oslayer::controls
