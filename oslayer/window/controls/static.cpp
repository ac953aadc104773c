// The static control: text, bitmap, icon, rectangles and frames, owner
// draw, and STN_ notifications with SS_NOTIFY.
#include "static.h"

#include "draw.h"
#include "oslayer/resource.h"

namespace oslayer::controls {

namespace {

// Paints a static control according to the type bits of its style and manages the image it may
// show. An image named at creation is loaded, and the window is resized to it unless the style
// centres the image; later messages can swap it. Ownership is one flag shared by bitmap and icon,
// and it decides whether the handles are destroyed when the control goes away. Plain shapes and
// owner draw finish early in Paint, while text and images are drawn over a background brush
// obtained for WM_CTLCOLORSTATIC. Mouse and enable notifications are sent only with SS_NOTIFY.
UINT TextFormat(DWORD style) {
    UINT format = DT_EXPANDTABS;
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    switch (style & SS_TYPEMASK) {
    case SS_CENTER:
        format |= DT_CENTER | DT_WORDBREAK;
        break;
    case SS_RIGHT:
        format |= DT_RIGHT | DT_WORDBREAK;
        break;
    case SS_LEFTNOWORDWRAP:
        format |= DT_LEFT;
        break;
    case SS_SIMPLE:
        format |= DT_LEFT | DT_SINGLELINE;
        break;
    default:
        format |= DT_LEFT | DT_WORDBREAK;
        break;
    }
    // A centred image style centres a single line of text vertically.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    return format;
}

// Types are numbers within the mask, not separate bits, so they are compared whole. The caller
// must have masked the style already.
bool IsTextType(DWORD type) {
    return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE;
}

}  // namespace

Static::~Static() { DropImage(); }

DWORD Static::Type() const { return Style() & SS_TYPEMASK; }

// Handles the control does not own are only forgotten. Clearing the fields makes a second call
// harmless, which matters because both WM_NCDESTROY and the destructor come here.
void Static::DropImage() {
    if (ownsImage_) {
        if (bitmap_) DeleteObject(bitmap_);
        if (icon_) DestroyIcon(icon_);
    }
    bitmap_ = nullptr;
    icon_ = nullptr;
    ownsImage_ = false;
}

void Static::FitToImage() {
    // With SS_CENTERIMAGE the window keeps its size and the image is placed inside it instead.
    if (Style() & SS_CENTERIMAGE) return;
    int width = 0;
    int height = 0;
    if (bitmap_) {
        BITMAP bm{};
        if (!GetObject(bitmap_, sizeof(bm), &bm)) return;
        width = bm.bmWidth;
        height = bm.bmHeight;
    } else if (icon_) {
        ICONINFO info{};
        if (!GetIconInfo(icon_, &info)) return;
        BITMAP bm{};
        HBITMAP shape = info.hbmColor ? info.hbmColor : info.hbmMask;
        if (shape && GetObject(shape, sizeof(bm), &bm)) {
            width = bm.bmWidth;
            height = bm.bmHeight;
        }
        // GetIconInfo creates new bitmaps for the caller, so both must be deleted here or each
        // call would leak them.
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    // The size stays 0 when there is no image, and the window is then left as it is.
    if (width > 0 && height > 0) {
        SetWindowPos(Hwnd(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Expects the type to be SS_BITMAP or SS_ICON, as WM_CREATE ensures; anything but a bitmap is
// loaded as an icon.
void Static::LoadImageFromName(const CREATESTRUCT* cs) {
    LPCWSTR name = cs->lpszName;
    // An integer resource id is not a pointer to text, so it must be recognised before the first
    // character is read.
    if (!name || (!IS_INTRESOURCE(name) && !*name)) return;
    if (Type() == SS_BITMAP) {
        bitmap_ = LoadBitmap(cs->hInstance, name);
    } else {
        icon_ = LoadIcon(cs->hInstance, name);
    }
    // Bitmaps come fresh from each load and are ours; loaded icons are shared.
    ownsImage_ = bitmap_ != nullptr;
    FitToImage();
}

void Static::Paint(HDC hdc) {
    RECT rc = Client();
    DWORD style = Style();
    DWORD type = style & SS_TYPEMASK;
    switch (type) {
    case SS_BLACKRECT:
        FillSys(hdc, rc, COLOR_WINDOWFRAME);
        return;
    case SS_GRAYRECT:
        FillSys(hdc, rc, COLOR_BTNSHADOW);
        return;
    case SS_WHITERECT:
        FillSys(hdc, rc, COLOR_WINDOW);
        return;
    case SS_BLACKFRAME:
        FrameSolid(hdc, rc, GetSysColor(COLOR_WINDOWFRAME));
        return;
    case SS_GRAYFRAME:
        FrameSolid(hdc, rc, GetSysColor(COLOR_BTNSHADOW));
        return;
    case SS_WHITEFRAME:
        FrameSolid(hdc, rc, GetSysColor(COLOR_WINDOW));
        return;
    case SS_OWNERDRAW: {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_STATIC;
        dis.CtlID = static_cast<UINT>(Id());
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = Enabled() ? 0 : ODS_DISABLED;
        dis.hwndItem = Hwnd();
        dis.hDC = hdc;
        dis.rcItem = rc;
        // The parent does all the drawing for this type; without one the area stays unpainted.
        if (HWND parent = Parent()) {
            SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(Id()), reinterpret_cast<LPARAM>(&dis));
        }
        return;
    }
    default:
        break;
    }

    // Obtained before any text is drawn, because handling the colour message can also set text
    // colours on the device context. The grey for a disabled control is set later and so takes
    // precedence.
    HBRUSH brush = oslayer::window::ControlColor(Hwnd(), hdc, WM_CTLCOLORSTATIC);
    FillRect(hdc, &rc, brush);
    if (type == SS_BITMAP && bitmap_) {
        BITMAP bm{};
        GetObject(bitmap_, sizeof(bm), &bm);
        int x = 0;
        int y = 0;
        if (style & SS_CENTERIMAGE) {
            // A 40-pixel bitmap in a client area 100 wide starts at 30. One 140 wide starts at -20
            // and loses the same amount on each side.
            x = (rc.right - bm.bmWidth) / 2;
            y = (rc.bottom - bm.bmHeight) / 2;
        }
        HDC mem = CreateCompatibleDC(hdc);
        HGDIOBJ old = SelectObject(mem, bitmap_);
        BitBlt(hdc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap has to be taken out of the memory context before that is deleted, since it
        // stays in use for later paints.
        SelectObject(mem, old);
        DeleteDC(mem);
    } else if (type == SS_ICON && icon_) {
        if (style & SS_CENTERIMAGE) {
            int cx = GetSystemMetrics(SM_CXICON);
            int cy = GetSystemMetrics(SM_CYICON);
            // DrawIcon draws at the system icon size, so centring uses those metrics and not the
            // icon's own dimensions.
            DrawIcon(hdc, (rc.right - cx) / 2, (rc.bottom - cy) / 2, icon_);
        } else {
            DrawIcon(hdc, 0, 0, icon_);
        }
    } else if (IsTextType(type)) {
        std::wstring text = Text();
        if (!text.empty()) {
            FontScope font(hdc, Font());
            if (!Enabled()) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
            DrawText(hdc, text.c_str(), static_cast<int>(text.size()), &rc, TextFormat(style));
        }
    }
    // Drawn last so the background and image do not cover the edge. Rectangles, frames and owner
    // draw have returned by now and do not get it.
    if (style & SS_SUNKEN) ThinEdge(hdc, rc, true);
}

LRESULT Static::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE: {
        DWORD type = Type();
        if (type == SS_BITMAP || type == SS_ICON) LoadImageFromName(reinterpret_cast<const CREATESTRUCT*>(lParam));
        return 0;
    }
    case WM_PAINT: {
        PaintScope paint(Hwnd());
        Paint(paint.Dc());
        return 0;
    }
    case WM_NCHITTEST:
        // Without SS_NOTIFY the control is transparent to the mouse, so clicks go to a window of
        // the same thread lying beneath it.
        return (Style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_LBUTTONDOWN:
        if (Style() & SS_NOTIFY) Command(STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (Style() & SS_NOTIFY) Command(STN_DBLCLK);
        return 0;
    case WM_ENABLE:
        if (Style() & SS_NOTIFY) Command(wParam ? STN_ENABLE : STN_DISABLE);
        return Default(msg, wParam, lParam);
    case WM_SETTEXT:
        // An image static keeps its image; the text is only stored.
        if (Type() == SS_BITMAP || Type() == SS_ICON) return DefWindowProc(Hwnd(), msg, wParam, lParam);
        return Default(msg, wParam, lParam);
    case STM_SETIMAGE: {
        // Any other image kind is refused with 0 before the stored handles or the ownership flag
        // are touched.
        if (wParam != IMAGE_BITMAP && wParam != IMAGE_ICON) return 0;
        // Read before the field is overwritten, since the previous handle is the message's answer.
        HANDLE old = wParam == IMAGE_BITMAP ? static_cast<HANDLE>(bitmap_) : static_cast<HANDLE>(icon_);
        // The old image goes back to the caller, who now owns it.
        ownsImage_ = false;
        if (wParam == IMAGE_BITMAP) {
            bitmap_ = reinterpret_cast<HBITMAP>(lParam);
        } else {
            icon_ = reinterpret_cast<HICON>(lParam);
        }
        // The new image may differ in size, so the window is fitted first and then repainted.
        // Passing null removes the image of that kind.
        FitToImage();
        Invalidate(true);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
        if (wParam == IMAGE_BITMAP) return reinterpret_cast<LRESULT>(bitmap_);
        if (wParam == IMAGE_ICON) return reinterpret_cast<LRESULT>(icon_);
        return 0;
    // Works like STM_SETIMAGE for icons, except that the new handle arrives in wParam.
    case STM_SETICON: {
        HICON old = icon_;
        ownsImage_ = false;
        icon_ = reinterpret_cast<HICON>(wParam);
        FitToImage();
        Invalidate(true);
        return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
        return reinterpret_cast<LRESULT>(icon_);
    case WM_NCDESTROY:
        // Releases an owned image while the window is being torn down, before the default handling
        // runs.
        DropImage();
        return Default(msg, wParam, lParam);
    default:
        return Default(msg, wParam, lParam);
    }
}

}  // namespace oslayer::controls
