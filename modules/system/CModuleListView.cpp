/*
 * Shows a report list filled from the binary file commondllmsg under the application path.
 * Initialisation puts in a placeholder row and starts a 100 ms timer; its first tick stops the
 * timer and calls FillList, which swaps the placeholder for real rows. The file holds a count
 * byte, then for each module three length-prefixed texts and a four-byte version.
 */
#include "CModuleListView.h"

#include <string>

#include "CDazovari.h"
#include "ModuleViews.h"

namespace {

constexpr WORD IDC_LIST = 1010;
constexpr WORD IDC_BACK = 1001;
constexpr UINT kFillTimer = 1;
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

const DLGITEMTEMPLATE kItems[] = {
    {IDC_LIST, WC_LISTVIEW, WS_VISIBLE | WS_TABSTOP | WS_BORDER | LVS_REPORT, 0, L"", 2, 2, 156, 152},
    {IDOK, WC_BUTTON, kButton, 0, L"开始更新", 8, 160, 64, 18},
    {IDC_BACK, WC_BUTTON, kButton, 0, L"返回", 88, 160, 64, 18},
};

const DLGTEMPLATE kTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体", kItems,
                               static_cast<UINT>(sizeof(kItems) / sizeof(kItems[0]))};

// A length-prefixed text; false when the file ends inside it.
bool ReadText(HANDLE file, std::string& out) {
    // The length is one byte, so a text holds at most 255 bytes. A length of zero is a valid empty
    // text and succeeds without a second read.
    unsigned char n = 0;
    DWORD got = 0;
    if (!::ReadFile(file, &n, 1, &got, nullptr) || got != 1) return false;
    out.assign(n, '\0');
    if (n == 0) return true;
    return ::ReadFile(file, out.data(), n, &got, nullptr) && got == n;
}

}  // namespace

CModuleListView::CModuleListView() : CModuleDialog(&kTemplate, IDD) {}

CModuleListView::~CModuleListView() {
    // The window may already be destroyed when the view goes, so the list is released only while
    // its handle still names a window.
    if (m_list.m_hWnd && ::IsWindow(m_list.m_hWnd)) m_list.UnsubclassWindow(TRUE);
}

LRESULT CModuleListView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    WrapControls();
    // The list object outlives a single window, so an earlier attachment is undone and the handle
    // cleared before the new control is subclassed.
    if (m_list.m_hWnd) m_list.UnsubclassWindow(TRUE);
    m_list.m_hWnd = nullptr;
    m_list.SubclassWindow(Item(IDC_LIST));
    m_list.SetExtendedListViewStyle(0x25);
    m_list.InsertColumnEx(0, L"模块", 0, 86, CFdxListCtrl::TYPE_STRING, 1);
    m_list.InsertColumnEx(1, L"最新版本", 0, 90, CFdxListCtrl::TYPE_STRING, 0);
    m_list.InsertColumnEx(2, L"已安装", 0, 60, CFdxListCtrl::TYPE_STRING, 0);
    m_list.InsertItem(0, L"正在检查");
    ::SetTimer(m_hWnd, kFillTimer, 100, nullptr);
    return TRUE;
}

LRESULT CModuleListView::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
    // Ticks of other timers are marked unhandled so that they can travel on along the message map.
    if (wParam != kFillTimer) {
        bHandled = FALSE;
        return 0;
    }
    ::KillTimer(m_hWnd, kFillTimer);
    FillList();
    return 0;
}

void CModuleListView::FillList() {
    // Clearing comes before the file is opened, so a file that cannot be opened leaves an empty
    // list, not the placeholder.
    m_list.DeleteAllItems();
    const std::wstring path = std::wstring(CDazovari::GetAppPath()) + L"/commondllmsg";
    HANDLE file = ::CreateFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    unsigned char count = 0;
    DWORD got = 0;
    if (::ReadFile(file, &count, 1, &got, nullptr) && got == 1) {
        for (int i = 0; i < count; ++i) {
            std::string clsidText, name, fileName;
            uint32_t version = 0;
            // A file that ends inside a record stops the loop. Rows added before it stay, and the
            // partial record adds none.
            if (!ReadText(file, clsidText) || !ReadText(file, name) || !ReadText(file, fileName)) break;
            if (!::ReadFile(file, &version, 4, &got, nullptr) || got != 4) break;
            CLSID clsid{};
            const std::wstring wideClsid = CDazovari::CToWString(clsidText);
            ::CLSIDFromString(wideClsid.c_str(), &clsid);
            const std::wstring wideName = CDazovari::CToWString(name);
            m_list.InsertItem(i, wideName.c_str());
            wchar_t text[32] = {};
            _snwprintf(text, 32, L"%u.%u.%u.%u", (version >> 24) & 0xFF, (version >> 16) & 0xFF, (version >> 8) & 0xFF,
                       version & 0xFF);
            m_list.SetItemText(i, 1, text);
            m_list.SetItemText(i, 2, version == 0 ? L"未安装" : L"");
        }
    }
    ::CloseHandle(file);
    const int key = m_list.GetColKey();
    // Row numbers start at zero, so row 1 needs at least two items and row 2 at least three.
    if (m_list.GetItemCount() > 1) m_list.SetItemFontColor(1, key, kGreen);
    if (m_list.GetItemCount() > 2) m_list.SetItemColor(2, key, kGreen);
}

LRESULT CModuleListView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}
