// A picture of every owner-drawn control on one 240 x 320 view with Chinese
// texts, for a person to look at: written as ui_controls.png beside the other
// gallery pictures of the build.
#include <gtest/gtest.h>

#include <windows.h>

#include <oslayer/automation.h>
#include <oslayer/winlib.h>

#include <filesystem>

#include "CFdxBitSlider.h"
#include "CFdxButton.h"
#include "CFdxComBox.h"
#include "CFdxEdit.h"
#include "CFdxListBox.h"
#include "CFdxListCtrl.h"
#include "CFdxStatic.h"
#include "CFdxTabCtrl.h"
#include "test_window.h"
#include "ui_test_screen.h"

namespace {

// The ids run from 2001 to 2011 and must stay distinct, since WM_MEASUREITEM names its control by
// id alone.
enum : int {
    IDC_TITLE = 2001,
    IDC_OK,
    IDC_OFF,
    IDC_PLAIN,
    IDC_CODE,
    IDC_PASSWORD,
    IDC_CITY,
    IDC_NOTES,
    IDC_WAYBILLS,
    IDC_VOLUME,
    IDC_TAB,
};

// With base units of 6 by 12, 160 x 213 dialog units come to 240 x 319.5 pixels, so OnInitDialog
// sets the exact size itself.
const DLGTEMPLATE kGalleryTemplate = {WS_POPUP | WS_VISIBLE | DS_SETFONT, 0, 0, 0, 160, 213, L"", 9, L"宋体",
                                      nullptr, 0};

// The wrappers are members, so they live as long as the view; their windows are made while Create
// handles WM_INITDIALOG.
class GalleryView : public CDialogImpl<GalleryView> {
public:
    LPCDLGTEMPLATE GetDialogTemplate() { return &kGalleryTemplate; }

    // Owner-drawn controls send their measure and draw requests to the parent; reflection hands
    // them back to the wrappers, which could not answer them otherwise.
    BEGIN_MSG_MAP(GalleryView)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        REFLECT_NOTIFICATIONS()
    END_MSG_MAP()

    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
        MoveWindow(0, 0, 240, 320);
        title.SubclassWindow(Child(WC_STATIC, 0, IDC_TITLE, L"控件一览", 0, 0, 240, 24));
        ok.SubclassWindow(Child(WC_BUTTON, BS_OWNERDRAW | WS_TABSTOP, IDC_OK, L"确定", 8, 28, 70, 24));
        // Disabled from the start, so the picture also shows a button in that state.
        off.SubclassWindow(Child(WC_BUTTON, BS_OWNERDRAW | WS_DISABLED, IDC_OFF, L"取消", 85, 28, 70, 24));
        plain.SubclassWindow(Child(WC_BUTTON, BS_OWNERDRAW | WS_TABSTOP, IDC_PLAIN, L"返回", 162, 28, 70, 24));
        code.SubclassWindow(Child(WC_EDIT, WS_TABSTOP | ES_AUTOHSCROLL, IDC_CODE, L"运单123456", 8, 56, 120, 22));
        password.SubclassWindow(
            Child(WC_EDIT, WS_TABSTOP | ES_PASSWORD | ES_AUTOHSCROLL, IDC_PASSWORD, L"secret", 134, 56, 98, 22));
        // The height of 160 includes the dropped list; closed, the box takes far less, so it does
        // not cover the list box at 112.
        HWND city = Child(WC_COMBOBOX,
                          CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | CBS_AUTOHSCROLL | WS_VSCROLL |
                              WS_TABSTOP,
                          IDC_CITY, L"", 8, 82, 224, 160);
        // Without CBS_SORT the strings keep this order, so selecting index 1 shows the second one.
        for (const wchar_t* t : {L"北京分拨中心", L"上海分拨中心", L"广州分拨中心"})
            ::SendMessage(city, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
        ::SendMessage(city, CB_SETCURSEL, 1, 0);
        combo.SubclassWindow(city);
        // With variable heights the list box asks for each item's height as it is added, so the
        // wrapper must be attached before the strings go in.
        notes.SubclassWindow(Child(WC_LISTBOX, LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOTIFY | WS_VSCROLL,
                                   IDC_NOTES, L"", 8, 112, 224, 62));
        notes.AddString(L"这是一条较长的提示文字，会在列表框里自动换行显示");
        notes.AddString(L"第二条提示");
        HWND grid = Child(WC_LISTVIEW, LVS_REPORT, IDC_WAYBILLS, L"", 8, 178, 224, 86);
        waybills.SubclassWindow(grid);
        ::ShowWindow(grid, SW_SHOW);
        // The widths add up to 200 of the 224 pixels, which leaves room for the border and a
        // scroll bar.
        waybills.InsertColumnEx(0, L"运单号", LVCFMT_LEFT, 90, CFdxListCtrl::TYPE_STRING, 1);
        waybills.InsertColumnEx(1, L"件数", LVCFMT_LEFT, 50, CFdxListCtrl::TYPE_INT, 0);
        waybills.InsertColumnEx(2, L"重量", LVCFMT_LEFT, 60, CFdxListCtrl::TYPE_DOUBLE, 0);
        const wchar_t* rows[][3] = {{L"5000001", L"3", L"12.5"}, {L"5000002", L"1", L"0.8"}, {L"5000003", L"12", L"40"}};
        for (int i = 0; i < 3; ++i) {
            // The row must exist before SetItemText can fill columns 1 and 2.
            waybills.InsertItem(i, rows[i][0]);
            waybills.SetItemText(i, 1, rows[i][1]);
            waybills.SetItemText(i, 2, rows[i][2]);
        }
        // The row is named by its text in column 0, not by its index: this is the second row.
        waybills.SetItemColor(L"5000002", RGB(255, 200, 120), -1);
        waybills.SetItemFontColor(L"5000003", RGB(200, 0, 0), -1);
        HWND volume = Child(TRACKBAR_CLASS, 0, IDC_VOLUME, L"", 8, 268, 224, 28);
        slider.SubclassWindow(volume);
        // The range comes before the position because SetPos clamps to it; 6 in 0 to 10 puts the
        // thumb right of the middle.
        slider.SetRange(0, 10, TRUE);
        slider.SetPos(6);
        HWND tabs = Child(WC_TABCONTROL, WS_TABSTOP, IDC_TAB, L"", 8, 298, 224, 20);
        TCITEM item{};
        item.mask = TCIF_TEXT;
        // pszText is not const, hence the arrays; the control copies the text on insertion, so one
        // item serves both tabs.
        wchar_t first[] = L"基本设置";
        wchar_t second[] = L"高级设置";
        item.pszText = first;
        ::SendMessage(tabs, TCM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        item.pszText = second;
        ::SendMessage(tabs, TCM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&item));
        tab.SubclassWindow(tabs);
        return TRUE;
    }

    CFdxStatic title;
    CFdxButton ok, off, plain;
    CFdxEdit code, password;
    CFdxComBox combo;
    CFdxListBox notes;
    CFdxListCtrl waybills;
    CFdxBitSlider slider;
    CFdxTabCtrl tab;

private:
    // Needs m_hWnd, so it works only once the dialog window exists. For a child window the menu
    // argument carries the control id.
    HWND Child(LPCWSTR cls, DWORD style, int id, LPCWSTR text, int x, int y, int cx, int cy) {
        return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, m_hWnd,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
};

using uitest::Pump;

TEST(UiGallery, EveryControlOnOneView) {
    testwin::ManualClock clock;  // the caret must not blink into the picture
    GalleryView view;
    ASSERT_NE(view.Create(nullptr), nullptr);
    Pump();
    ::SetFocus(view.ok.m_hWnd);
    // Lets the focus change be painted before the picture is taken.
    Pump();
    std::filesystem::create_directories(UI_GALLERY_DIR);
    const std::string path = std::string(UI_GALLERY_DIR) + "/ui_controls.png";
    ASSERT_TRUE(oslayer::automation::SaveScreenshot(path, view.m_hWnd));
    // Catches only an empty or stunted file; the look itself is not compared with anything.
    EXPECT_GT(std::filesystem::file_size(path), 1000u);
    // The window goes while the view and its wrappers still exist, as they are attached to its
    // children.
    view.DestroyWindow();
    Pump();
}

}  // namespace
