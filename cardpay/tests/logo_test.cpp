/*
 * Loads the receipt logo from the program's resources, checks its size and colour depth, and then
 * samples pixels through a memory device context to prove that the picture is not blank.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "CardPayDlg.h"
#include "PayTestSupport.h"

namespace {

class PayLogo : public paytest::Terminal {};

TEST_F(PayLogo, ReceiptLogoIsA400By80OneBitBitmapWithInkInsideItsFrame) {
    HBITMAP logo = LoadBitmap(GetModuleHandle(nullptr), MAKEINTRESOURCE(IDB_RECEIPT_LOGO));
    ASSERT_NE(logo, nullptr);
    BITMAP info{};
    ASSERT_NE(GetObject(logo, sizeof info, &info), 0);
    EXPECT_EQ(info.bmWidth, 400);
    EXPECT_EQ(info.bmHeight, 80);
    EXPECT_EQ(info.bmBitsPixel, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, logo);
    // Frame at the edge, paper inside it, and some ink in the middle band.
    EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(GetPixel(dc, 399, 79) & 0xFFFFFF, 0u);
    EXPECT_EQ(GetPixel(dc, 4, 40) & 0xFFFFFF, 0xFFFFFFu);
    int ink = 0;
    // Row 40 is half way down; more than 20 of these 360 pixels must be black.
    for (int x = 20; x < 380; ++x)
        if ((GetPixel(dc, x, 40) & 0xFFFFFF) == 0) ++ink;
    EXPECT_GT(ink, 20);
    // The logo has to leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(logo);
}

}  // namespace
