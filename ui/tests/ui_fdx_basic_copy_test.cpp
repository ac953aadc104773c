// Copies of a control share its window handle and its GDI objects: neither
// the copy nor the original deletes them while the other still draws.
#include <memory>

#include "ui_fdx_basic_view.h"

using namespace fdxtest;

namespace {

// Draws a button object into a 60 x 24 bitmap and reads one pixel.
COLORREF DrawnPixel(CFdxButton& button, UINT state, int x, int y) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 24);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState = state;
    dis.hwndItem = button.m_hWnd;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, 60, 24};
    button.DrawItem(&dis);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return c;
}

TEST_F(FdxBasicTest, CopyOfAButtonKeepsItsBrushesAliveAfterTheOriginalGoes) {
    auto original = std::make_unique<CFdxButton>();
    CFdxButton copy(*original);
    CFdxButton assigned;
    assigned = *original;
    original.reset();
    EXPECT_EQ(DrawnPixel(copy, ODS_FOCUS, 30, 0), RGB(66, 171, 254));
    EXPECT_EQ(DrawnPixel(copy, ODS_DISABLED, 4, 4), RGB(246, 246, 254));
    EXPECT_EQ(DrawnPixel(assigned, 0, 30, 0), RGB(112, 112, 112));
}

TEST_F(FdxBasicTest, CopiesOfAttachedControlsShareTheWindowAndLeaveTheOriginalWorking) {
    HWND ok = view.ok;
    HWND code = view.code;
    HWND top = view.top;
    Pump();  // the static has built its background
    COLORREF background = Pixel(top, 0, 0);
    {
        CFdxButton button(view.ok);
        CFdxEdit edit(view.code);
        CFdxStatic label(view.top);
        CFdxTabCtrl tab(view.tab);
        EXPECT_EQ(button.m_hWnd, ok);
        EXPECT_EQ(edit.m_hWnd, code);
        EXPECT_EQ(label.m_hWnd, top);
        EXPECT_EQ(tab.m_hWnd, view.tab.m_hWnd);
        CFdxEdit other;
        other = view.code;
        EXPECT_EQ(other.m_hWnd, code);
    }
    // The originals still route their window's messages and draw with their
    // own objects.
    SetFocus(ok);
    InvalidateRect(ok, nullptr, TRUE);
    InvalidateRect(code, nullptr, TRUE);
    InvalidateRect(top, nullptr, TRUE);
    EXPECT_EQ(Pixel(ok, ClientSize(ok).cx / 2, 0), RGB(66, 171, 254));
    EXPECT_EQ(Pixel(code, ClientSize(code).cx / 2, 0), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(top, 0, 0), background);
    view.keys.clear();
    SendMessage(code, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(view.keys.size(), 1u);
}

}  // namespace
