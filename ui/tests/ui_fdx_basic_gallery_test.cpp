// A picture of the basic controls with Chinese captions, for a person to
// look at: saved as ui_fdx_basic_gallery.png in the test's working folder.
#include "ui_fdx_basic_view.h"

using namespace fdxtest;

namespace {

TEST_F(FdxBasicTest, GalleryScreenshot) {
    SetWindowText(view.password, L"secret");
    SetWindowText(view.empty, L"");
    Tap(view.code);
    ASSERT_TRUE(oslayer::automation::SaveScreenshot("ui_fdx_basic_gallery.png", view.m_hWnd));
}

}  // namespace
