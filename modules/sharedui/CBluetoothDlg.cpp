/*
 * Runs the Bluetooth dialog on top of CZrBluetooth and the stored configuration. Search only
 * signals the touch thread; the found devices come back later as a status message, and the list is
 * then filled from the shared text in theBiz. Picking a line fills in the address and remembers
 * the name, and connecting uses what the edit fields hold at that moment. Address, name and PIN
 * are stored only after a connection succeeds.
 */
#include "CBluetoothDlg.h"

#include <vector>

#include "BluetoothEntry.h"
#include "CZrBluetooth.h"
#include "CZrMcConfig.h"
#include "GlobalBiz.h"

using namespace sharedui;

namespace {
// Configuration rows for the last connected device, read when the dialog opens and written by
// OnConnect.
constexpr int kAddressKey = 12;
constexpr int kNameKey = 22;
constexpr int kPinKey = 23;
}  // namespace

CBluetoothDlg::~CBluetoothDlg() {
    // Destroys the window while the object still exists, because the window's messages are handled
    // by its methods.
    if (IsWindow()) DestroyWindow();
}

std::wstring CBluetoothDlg::ItemText(int id) const {
    HWND item = GetDlgItem(id);
    const int n = CWindow(item).GetWindowTextLength();
    // One more than the text length, for the terminating null that GetWindowText writes.
    std::vector<wchar_t> text(size_t(n) + 1, L'\0');
    ::GetWindowText(item, text.data(), n + 1);
    return text.data();
}

void CBluetoothDlg::Tell(const std::wstring& text) { MessageBox(text.c_str(), L"", MB_OK); }

LRESULT CBluetoothDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    m_list = GetDlgItem(IDC_BT_LIST);
    SetDlgItemText(IDC_BT_PIN, CZrMcConfig::GetStrValue(kPinKey));
    SetDlgItemText(IDC_BT_ADDRESS, CZrMcConfig::GetStrValue(kAddressKey));
    // The status view places it when it first shows it.
    MoveWindow(0, 0, 0, 0, FALSE);
    return 0;
}

LRESULT CBluetoothDlg::OnStatusNotify(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    // The message is only a signal: lParam has to be positive, and the lines themselves are read
    // from theBiz.
    if (static_cast<UINT>(wParam) == STATUS_BLUETOOTH_LIST && lParam > 0) FillList();
    return 0;
}

void CBluetoothDlg::FillList() {
    ::SendMessage(m_list, LB_RESETCONTENT, 0, 0);
    // Works on its own copy of the shared text while the list is filled.
    const std::wstring listing = theBiz.strBlueTList;
    for (const std::wstring& line : bluetooth::SplitListing(listing))
        ::SendMessage(m_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

LRESULT CBluetoothDlg::OnSelChange(WORD, WORD, HWND, BOOL&) {
    const int index = int(::SendMessage(m_list, LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL gives LB_ERR, which is -1, when no line is selected.
    if (index < 0) return 0;
    const int length = int(::SendMessage(m_list, LB_GETTEXTLEN, WPARAM(index), 0));
    if (length < 0) return 0;
    std::vector<wchar_t> text(size_t(length) + 1, L'\0');
    ::SendMessage(m_list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
    const bluetooth::Entry entry = bluetooth::ParseEntry(text.data());
    // The name has no field of its own in the dialog, so it is kept here until OnConnect stores
    // it.
    m_selectedName = entry.name;
    SetDlgItemText(IDC_BT_ADDRESS, entry.address.c_str());
    return 0;
}

LRESULT CBluetoothDlg::OnHide(WORD, WORD, HWND, BOOL&) {
    ShowWindow(SW_HIDE);
    return 0;
}

LRESULT CBluetoothDlg::OnSearch(WORD, WORD, HWND, BOOL&) {
    // Without a touch thread the button does nothing.
    if (CThreadTouch* touch = theBiz.pThreadTouch) touch->SetBlueEvent();
    return 0;
}

LRESULT CBluetoothDlg::OnDisconnect(WORD, WORD, HWND, BOOL&) {
    Tell(CZrBluetooth::BTDisconnect() == 0 ? L"蓝牙断开成功！" : L"蓝牙断开失败！");
    return 0;
}

LRESULT CBluetoothDlg::OnConnect(WORD, WORD, HWND, BOOL&) {
    const std::wstring address = ItemText(IDC_BT_ADDRESS);
    const std::wstring pin = ItemText(IDC_BT_PIN);
    // Only the address is required; an empty PIN is passed on as it is.
    if (address.empty()) {
        Tell(L"蓝牙地址不能为空！");
        return 0;
    }
    const int r = CZrBluetooth::BTConnect(address.c_str(), pin.c_str());
    // Zero means success. After a failure the method returns here, so the previously stored device
    // stays in the configuration.
    if (r != 0) {
        wchar_t text[64] = {};
        _snwprintf(text, 64, L"蓝牙设备连接失败，错误代码为：%d", r);
        Tell(text);
        return 0;
    }
    Tell(L"蓝牙设备连接成功");
    CZrMcConfig::SetStrValue(kAddressKey, address.c_str());
    CZrMcConfig::SetStrValue(kNameKey, m_selectedName.c_str());
    CZrMcConfig::SetStrValue(kPinKey, pin.c_str());
    return 0;
}
