/*
 * Runs the Bluetooth settings view, from searching for devices to connecting one. A search is
 * started through CSystemBiz and its result comes back as a module notification, after which the
 * list box is refilled from the text kept in SystemState. Selecting an entry splits it into a
 * name, held in m_name, and an address, put into the edit field. Connect takes the address and PIN
 * from the fields and writes all three values to the configuration only after the connection has
 * succeeded.
 */
#include "CBluetoothView.h"

#include "CSystemBaseDataDA.h"
#include "CSystemBiz.h"
#include "SystemTasks.h"
#include "CZrBluetooth.h"
#include "CZrMcConfig.h"
#include "ModuleViews.h"
#include "SystemState.h"

namespace {

enum : WORD {
    // The message map in the header uses these ids as plain numbers, so a change here has to be
    // made there too.
    IDC_LIST = 1000,
    IDC_CONNECT = 998,
    IDC_DISCONNECT = 999,
    IDC_SEARCH = 1258,
    IDC_ADDRESS = 1355,
    IDC_PIN = 1358,
    IDC_LABEL = 0xFFFF,
};

// General's keys of the remembered device.
enum : int { KEY_BT_ADDRESS = 12, KEY_BT_NAME = 22, KEY_BT_PIN = 23 };

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// LBS_NOTIFY is what makes the list report a selection to OnSelect, and LBS_SORT means the rows
// need not follow the order of the search. The OK and back buttons both lead to OnBack; only a
// successful connection stores anything.
const DLGITEMTEMPLATE kItems[] = {
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"地址:", 4, 6, 28, 12},
    {IDC_ADDRESS, WC_EDIT, kEdit, 0, L"", 34, 4, 84, 14},
    {IDC_SEARCH, WC_BUTTON, kButton, 0, L"搜索", 122, 4, 34, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"PIN码", 4, 24, 28, 12},
    {IDC_PIN, WC_EDIT, kEdit | ES_PASSWORD, 0, L"", 34, 22, 84, 14},
    {IDC_LIST, WC_LISTBOX, WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 0, L"", 4, 42,
     152, 96},
    {IDC_CONNECT, WC_BUTTON, kButton, 0, L"连接", 14, 142, 60, 16},
    {IDC_DISCONNECT, WC_BUTTON, kButton, 0, L"断开", 86, 142, 60, 16},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 14, 164, 60, 16},
    {IDOK, WC_BUTTON, kButton, 0, L"确定", 86, 164, 60, 16},
};

const DLGTEMPLATE kTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体", kItems,
                               static_cast<UINT>(sizeof(kItems) / sizeof(kItems[0]))};

// Turns a missing value into an empty string, since a std::wstring must not be built from a null
// pointer.
std::wstring Config(int row) {
    const wchar_t* v = CZrMcConfig::GetStrValue(row);
    return v ? v : L"";
}

bool IsCut(wchar_t c) { return c == L'(' || c == L' ' || c == L')'; }

}  // namespace

CBluetoothView::CBluetoothView() : CModuleDialog(&kTemplate, IDD) {}

LRESULT CBluetoothView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    // Kept for FillList and OnSelect, which send their messages to this handle. The list itself
    // stays empty until a search result arrives.
    m_hList = Item(IDC_LIST);
    SetItemText(IDC_PIN, Config(KEY_BT_PIN));
    SetItemText(IDC_ADDRESS, Config(KEY_BT_ADDRESS));
    WrapControls();
    return TRUE;
}

// Text that ends in LF is taken as an entry whatever its length. The rest after the last LF counts
// only if it has more than 3 characters: "A\nBC" gives just "A", "A\nBCDE" gives both.
std::vector<std::wstring> CBluetoothView::SplitSearchText(const std::wstring& text) {
    std::vector<std::wstring> entries;
    std::wstring rest = text;
    for (size_t lf = rest.find(L'\n'); lf != std::wstring::npos; lf = rest.find(L'\n')) {
        entries.push_back(rest.substr(0, lf));
        rest.erase(0, lf + 1);
    }
    if (rest.size() > 3) entries.push_back(rest);
    return entries;
}

void CBluetoothView::FillList() {
    ::SendMessage(m_hList, LB_RESETCONTENT, 0, 0);
    for (const std::wstring& entry : SplitSearchText(SystemState::GetBlueToothList()))
        ::SendMessage(m_hList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
}

LRESULT CBluetoothView::OnTaskResult(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // Other task results, and a search that reports zero or less, leave the present list
    // untouched.
    if (wParam == TASK_BLUETOOTH_LIST && static_cast<long>(lParam) > 0) FillList();
    return 0;
}

// Only starts the search; the list changes later, when OnTaskResult receives TASK_BLUETOOTH_LIST.
LRESULT CBluetoothView::OnSearch(WORD, WORD, HWND, BOOL&) {
    CSystemBiz().LaunchGetBlueTList();
    return 0;
}

// Cuts the entry at brackets and spaces and sorts the pieces by their position relative to the
// first ")". For "(Printer)0012AB" the bracket is at 8, so "Printer" at 1 becomes the name and
// "0012AB" at 9 the address. A blank entry changes nothing.
void CBluetoothView::SplitEntry(const std::wstring& entry) {
    const size_t first = entry.find_first_not_of(L" \t");
    if (first == std::wstring::npos) return;
    const size_t last = entry.find_last_not_of(L" \t");
    const std::wstring text = entry.substr(first, last - first + 1);
    const size_t close = text.find(L')');
    std::vector<std::pair<std::wstring, size_t>> pieces;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && IsCut(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsCut(text[i])) ++i;
        if (i > start) pieces.emplace_back(text.substr(start, i - start), start);
    }
    if (pieces.empty()) return;
    // Without a ")" there is no name to tell apart: the first piece is the address and m_name
    // keeps its value.
    if (close == std::wstring::npos) {
        SetItemText(IDC_ADDRESS, pieces.front().first);
        return;
    }
    for (const auto& [piece, at] : pieces) {
        if (at < close)
            m_name = piece;
        else
            SetItemText(IDC_ADDRESS, piece);
    }
}

LRESULT CBluetoothView::OnSelect(WORD, WORD, HWND, BOOL&) {
    const LRESULT index = ::SendMessage(m_hList, LB_GETCURSEL, 0, 0);
    // LB_GETCURSEL gives a negative value when no row is selected.
    if (index < 0) return 0;
    const LRESULT n = ::SendMessage(m_hList, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n < 0) return 0;
    // One character more than the reported length, because LB_GETTEXT also writes a terminator.
    // The string is then cut back to the text before it.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    ::SendMessage(m_hList, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(wcslen(text.c_str()));
    SplitEntry(text);
    return 0;
}

// An empty address is refused before any attempt, while an empty PIN is passed on. A failed
// attempt shows its error code and leaves the remembered device as it was.
void CBluetoothView::Connect() {
    const std::wstring address = ItemText(IDC_ADDRESS);
    const std::wstring pin = ItemText(IDC_PIN);
    if (address.empty()) {
        Box(L"蓝牙地址不能为空！", L"");
        return;
    }
    const int result = CZrBluetooth::BTConnect(address.c_str(), pin.c_str());
    if (result == 0) {
        Box(L"蓝牙设备连接成功", L"");
        CZrMcConfig::SetStrValue(KEY_BT_ADDRESS, address.c_str());
        CZrMcConfig::SetStrValue(KEY_BT_NAME, m_name.c_str());
        CZrMcConfig::SetStrValue(KEY_BT_PIN, pin.c_str());
        return;
    }
    wchar_t text[128] = {};
    _snwprintf(text, 128, L"蓝牙设备连接失败，错误代码为：%d", result);
    Box(text, L"");
}

LRESULT CBluetoothView::OnDisconnect(WORD, WORD, HWND, BOOL&) {
    Box(CZrBluetooth::BTDisconnect() == 0 ? L"蓝牙断开成功！" : L"蓝牙断开失败！", L"");
    return 0;
}

LRESULT CBluetoothView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}
