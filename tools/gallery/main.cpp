// The gallery: every standard control on one 240 x 320 screen, with Chinese
// and ASCII text, saved as PNG so anyone can look at what the layer draws.
// usage: gallery OUTPUT.png
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "windows.h"

namespace {

// One row holds the CreateWindowEx arguments of one control; main adds WS_CHILD and WS_VISIBLE to
// the style. Fill and main address the controls by the literal id, so a changed id must be changed
// there too.
struct Item {
    const wchar_t* className;
    const wchar_t* text;
    DWORD style;
    DWORD exStyle;
    int x, y, cx, cy;
    int id;
};

// In creation (tab) order; the screen is 240 x 320.
constexpr Item kItems[] = {
    {WC_STATIC, L"静态文本 Static text", SS_LEFT, 0, 4, 2, 232, 16, 100},
    {WC_BUTTON, L"确定 OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 4, 20, 70, 22, 101},
    {WC_BUTTON, L"按钮", BS_PUSHBUTTON | WS_TABSTOP, 0, 78, 20, 60, 22, 102},
    {WC_BUTTON, L"复选 Check", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 142, 20, 94, 22, 103},
    {WC_BUTTON, L"单选 Radio A", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 4, 44, 112, 18, 104},
    {WC_BUTTON, L"单选 B", BS_AUTORADIOBUTTON, 0, 120, 44, 116, 18, 105},
    {WC_EDIT, L"编辑 Edit 123", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 4, 64, 112, 20, 106},
    {WC_EDIT, L"secret", ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, 120, 64, 116, 20, 107},
    {WC_LISTBOX, L"", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 0, 4, 88, 112, 52, 108},
    {WC_COMBOBOX, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 120, 88, 116, 100, 109},
    {WC_COMBOBOX, L"", CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 0, 120, 114, 116, 100, 110},
    {WC_LISTVIEW, L"", LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, 0, 4, 144, 232, 80, 111},
    {WC_TABCONTROL, L"", WS_TABSTOP, 0, 4, 228, 232, 50, 112},
    {TRACKBAR_CLASS, L"", TBS_HORZ | TBS_AUTOTICKS | WS_TABSTOP, 0, 4, 282, 112, 28, 113},
    {PROGRESS_CLASS, L"", WS_BORDER, 0, 120, 288, 116, 16, 114},
};

// Neither the list box nor the combo boxes have a sort style, so this order is also their index
// order.
constexpr const wchar_t* kCities[] = {L"北京 Beijing", L"上海 Shanghai", L"广州 Guangzhou", L"深圳 Shenzhen"};

// The frame adds no behaviour of its own; the default handling erases its background with the
// class brush.
LRESULT FrameProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Gives the controls their content and selections. It needs all of them created first, and has to
// finish before the screen is painted and saved.
void Fill(HWND frame) {
    for (const wchar_t* city : kCities) {
        SendDlgItemMessage(frame, 108, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(city));
        SendDlgItemMessage(frame, 109, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(city));
        SendDlgItemMessage(frame, 110, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(city));
    }
    // Indexes start at 0, so the list box selects Shanghai and the drop-down list below shows
    // Beijing.
    SendDlgItemMessage(frame, 108, LB_SETCURSEL, 1, 0);
    SendDlgItemMessage(frame, 109, CB_SETCURSEL, 0, 0);
    // Control 110 is CBS_DROPDOWN, whose edit field can hold text that is not in its list.
    SetDlgItemText(frame, 110, L"输入 Type");
    CheckDlgButton(frame, 103, BST_CHECKED);
    // Checks 104 and clears the rest of the range 104 to 105.
    CheckRadioButton(frame, 104, 105, 104);

    HWND list = GetDlgItem(frame, 111);
    // The first value is the mask of styles to change, the second their new state.
    SendMessage(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES,
                LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    static constexpr struct {
        const wchar_t* title;
        // The widths add up to 228, which fits the 232-wide list view without scrolling sideways.
        int width;
    } kColumns[] = {{L"单号 No.", 90}, {L"城市 City", 80}, {L"件数", 58}};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMN col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.cx = kColumns[c].width;
        // The structure is shared with calls that write text, so its pointer is not const; an
        // insert only reads it.
        col.pszText = const_cast<LPWSTR>(kColumns[c].title);
        col.iSubItem = c;
        SendMessage(list, LVM_INSERTCOLUMN, c, reinterpret_cast<LPARAM>(&col));
    }
    static constexpr const wchar_t* kRows[][3] = {
        {L"1234567890", L"北京", L"3"}, {L"2345678901", L"上海 SH", L"12"}, {L"3456789012", L"广州", L"1"}};
    for (int r = 0; r < 3; ++r) {
        LVITEM item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<LPWSTR>(kRows[r][0]);
        // Inserting creates the row with its column 0 text only. The other columns can be set only
        // once the row exists, hence the inner loop from 1.
        SendMessage(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 1; c < 3; ++c) {
            LVITEM sub{};
            sub.iSubItem = c;
            sub.pszText = const_cast<LPWSTR>(kRows[r][c]);
            // The row travels in wParam and the column in iSubItem; this message needs no mask.
            SendMessage(list, LVM_SETITEMTEXT, r, reinterpret_cast<LPARAM>(&sub));
        }
    }
    LVITEM selected{};
    // Only bits named in stateMask are changed, so this selects row 1 (2345678901) and leaves its
    // other state alone.
    selected.stateMask = LVIS_SELECTED;
    selected.state = LVIS_SELECTED;
    SendMessage(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&selected));

    HWND tabs = GetDlgItem(frame, 112);
    static constexpr const wchar_t* kTabs[] = {L"常规 General", L"高级", L"About"};
    for (int t = 0; t < 3; ++t) {
        TCITEM tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = const_cast<LPWSTR>(kTabs[t]);
        SendMessage(tabs, TCM_INSERTITEM, t, reinterpret_cast<LPARAM>(&tab));
    }

    // MAKELPARAM packs the minimum in the low word and the maximum in the high word, giving 0 to
    // 100.
    SendDlgItemMessage(frame, 113, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendDlgItemMessage(frame, 113, TBM_SETPOS, TRUE, 40);
    SendDlgItemMessage(frame, 114, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    // The progress bar takes its position in wParam, whereas the trackbar above takes it in lParam
    // and uses wParam as the redraw flag.
    SendDlgItemMessage(frame, 114, PBM_SETPOS, 60, 0);
}

}  // namespace

// Returns 2 when the argument or the scratch folder fails, 1 when the frame, a control or the PNG
// fails, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: gallery OUTPUT.png\n");
        return 2;
    }
    const std::string output = std::filesystem::absolute(argv[1]).string();
    // A device root of its own, so the picture never depends on what else ran.
    char tmpl[] = "/tmp/terminal-gallery-XXXXXX";
    // mkdtemp fills in the name inside tmpl and returns that same buffer, so root is valid only as
    // long as tmpl.
    const char* root = mkdtemp(tmpl);
    if (!root) return 2;
    setenv("TERMINAL_ROOT", root, 1);

    int rc = 0;
    {
        // Registers the common control classes, which must exist before the list view, tab,
        // trackbar and progress rows are created.
        InitCommonControls();
        WNDCLASS wc{};
        wc.lpfnWndProc = FrameProc;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = L"Gallery";
        RegisterClass(&wc);
        // A popup without caption or border has its client area at the screen origin, so the
        // kItems coordinates are also pixel positions in the picture.
        HWND frame = CreateWindowEx(0, L"Gallery", L"控件 Gallery", WS_POPUP | WS_VISIBLE, 0, 0,
                                    GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                    nullptr, nullptr);
        if (!frame) {
            fprintf(stderr, "gallery: cannot create the frame\n");
            rc = 1;
        }
        for (const Item& item : kItems) {
            // Without a frame the loop is left rather than the function, so the scratch folder is
            // still removed below.
            if (!frame) break;
            // For a child window the menu argument carries the control id.
            HWND control = CreateWindowEx(item.exStyle, item.className, item.text, WS_CHILD | WS_VISIBLE | item.style,
                                          item.x, item.y, item.cx, item.cy, frame,
                                          reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), nullptr, nullptr);
            if (!control) {
                fprintf(stderr, "gallery: no control of class %ls\n", item.className);
                // A missing control fails the run but does not stop it, so the PNG still shows the
                // others.
                rc = 1;
            }
        }
        if (frame) {
            Fill(frame);
            SetFocus(GetDlgItem(frame, 106));
            // No message loop runs here, so painting is asked for explicitly, after the content
            // and focus are set and before the screen is saved.
            oslayer::window::PaintPending();
            if (!oslayer::window::SaveScreenPng(output)) {
                fprintf(stderr, "gallery: cannot write %s\n", output.c_str());
                rc = 1;
            } else {
                printf("gallery: %s\n", output.c_str());
            }
            DestroyWindow(frame);
        }
    }
    // The error code overload keeps a failed cleanup from throwing and replacing the result in rc.
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
