/*
 * Puts a list box, two combo boxes and a report list view into one parent window, fills them with
 * Latin and Chinese text, and saves the screen to two PNG files. The first picture has everything
 * closed, the second has the editable combo box dropped down. Nothing is asserted: the pictures
 * and the printed scroll figures are the result, to be judged by eye.
 */
#include "osctl2_support.h"
using namespace osctl2;
TEST(Scratch, Gallery) {
    Parent parent;
    // A negative height asks for 12-pixel characters; a positive one would set the height of the
    // whole cell.
    HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");
    HWND lb = parent.Child(WC_LISTBOX, LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER, 1, RECT{5, 5, 115, 95});
    SendMessage(lb, WM_SETFONT, (WPARAM)font, 0);
    for (const wchar_t* t : {L"服务器设置", L"管理员设置", L"蓝牙设置", L"数据包上传", L"其他设置", L"程序退出", L"Alpha", L"beta"})
        SendMessage(lb, LB_ADDSTRING, 0, (LPARAM)t);
    // With LBS_SORT, index 2 is the third row in sorted order, not the third string added.
    SendMessage(lb, LB_SETCURSEL, 2, 0);
    HWND cb = parent.Child(WC_COMBOBOX, CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 2, RECT{125, 5, 235, 100});
    SendMessage(cb, WM_SETFONT, (WPARAM)font, 0);
    for (const wchar_t* t : {L"收派员", L"司机", L"仓管", L"组长", L"经理", L"客服", L"财务"}) SendMessage(cb, CB_ADDSTRING, 0, (LPARAM)t);
    SendMessage(cb, CB_SETCURSEL, 1, 0);
    HWND cb2 = parent.Child(WC_COMBOBOX, CBS_DROPDOWNLIST, 3, RECT{125, 40, 235, 100});
    SendMessage(cb2, WM_SETFONT, (WPARAM)font, 0);
    SendMessage(cb2, CB_ADDSTRING, 0, (LPARAM)L"DropList 选项");
    SendMessage(cb2, CB_SETCURSEL, 0, 0);
    HWND lv = parent.Child(WC_LISTVIEW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 4, RECT{5, 110, 235, 315});
    SendMessage(lv, WM_SETFONT, (WPARAM)font, 0);
    SendMessage(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    const wchar_t* caps[] = {L"模块", L"最新版本", L"已安装"};
    int widths[] = {86, 90, 60};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMN c{}; c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT; c.pszText = (LPWSTR)caps[i]; c.cx = widths[i]; c.fmt = i == 2 ? LVCFMT_CENTER : 0;
        SendMessage(lv, LVM_INSERTCOLUMN, i, (LPARAM)&c);
    }
    for (int i = 0; i < 14; ++i) {
        std::wstring name = L"模块" + std::to_wstring(i);
        // `name` lives for one round only, which is enough because SendMessage returns after the
        // insertion is done.
        LVITEM it{}; it.mask = LVIF_TEXT | LVIF_PARAM; it.iItem = i; it.pszText = name.data(); it.lParam = i;
        SendMessage(lv, LVM_INSERTITEM, 0, (LPARAM)&it);
        LVITEM s{}; s.iSubItem = 1; s.pszText = (LPWSTR)L"1.0.0.3"; SendMessage(lv, LVM_SETITEMTEXT, i, (LPARAM)&s);
        // Rows 0, 3, 6, 9 and 12 get the text, the others an empty cell.
        s.iSubItem = 2; s.pszText = (LPWSTR)(i % 3 ? L"" : L"未安装"); SendMessage(lv, LVM_SETITEMTEXT, i, (LPARAM)&s);
    }
    // LVS_SHOWSELALWAYS keeps this selection visible although the focus goes to the list box next.
    LVITEM st{}; st.state = st.stateMask = LVIS_SELECTED | LVIS_FOCUSED; SendMessage(lv, LVM_SETITEMSTATE, 2, (LPARAM)&st);
    SetFocus(lb);
    { SCROLLINFO si{sizeof(si), SIF_ALL}; GetScrollInfo(lb, SB_VERT, &si); printf("lb style %lx min %d max %d page %u pos %d\n", (long)GetWindowLong(lb, GWL_STYLE), si.nMin, si.nMax, si.nPage, si.nPos); RECT rc; GetClientRect(lb,&rc); printf("client %ld %ld\n",(long)rc.right,(long)rc.bottom);}
    Pump();
    Pump(); Pump();
    oslayer::window::SaveScreenPng("/tmp/osctl2_gallery1.png");
    SendMessage(cb, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    Pump(); Pump();
    oslayer::window::SaveScreenPng("/tmp/osctl2_gallery2.png");
    SendMessage(cb, CB_SHOWDROPDOWN, FALSE, 0);
    DeleteObject(font);
}
