/*
 * Lets the user edit the server addresses in two dialog views built from templates in memory. The
 * server view copies text between its controls and the configuration by walking two row tables
 * that pair a control id with a configuration index. The upload view works on the system ini file
 * instead and stores only the pair whose radio button is checked. Both load their fields on
 * WM_INITDIALOG and again on WM_UPDATE_DONE, and both leave through ShowModuleView once a save
 * succeeds or the user goes back.
 */
#include "CAddressViews.h"

#include <cwctype>
#include <string>

#include "AddressChecks.h"
#include "CZrMcConfig.h"
#include "ModuleViews.h"
#include "ServerAddressTable.h"
#include "SystemConfig.h"

namespace {

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
// ES_NUMBER only limits what can be typed; pasted text can still hold other characters, so the
// save methods run ValidatePort as well.
constexpr DWORD kPort = kEdit | ES_NUMBER;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
// Shared by all the static texts, so it cannot be used to address a single one.
constexpr WORD IDC_LABEL = 0xFFFF;
constexpr WORD IDC_MAIN = 1225;
constexpr WORD IDC_SPARE = 1229;
// Configuration row that holds the chosen pair: 0 for main, 1 for spare.
constexpr int kServerIndexRow = 15;

// One row becomes three controls: a label, a host edit and a port edit. The edits sit one unit
// higher than the label to line up with its text, so y = 16 puts them at 15.
#define SERVER_ROW(name, host, port, y)                          \
    {IDC_LABEL, WC_STATIC, kLabel, 0, name, 4, y, 24, 12},       \
        {host, WC_EDIT, kEdit, 0, L"", 30, static_cast<short>((y)-1), 86, 13}, \
        {port, WC_EDIT, kPort, 0, L"", 120, static_cast<short>((y)-1), 36, 13}

// Fill and Save reach the edits through the controlId of the row tables, so the ids here and there
// must agree. WS_GROUP on the first radio button and on the OK button keeps the two radio buttons
// in one group, where clicking one clears the other.
const DLGITEMTEMPLATE kServerItems[] = {
    {IDC_MAIN, WC_BUTTON, kRadio | WS_GROUP, 0, L"主选地址:", 4, 2, 100, 12},
    SERVER_ROW(L"KARN:", 1216, 1218, 16),
    SERVER_ROW(L"PDA:", 1223, 1224, 32),
    SERVER_ROW(L"QVS:", 1220, 1221, 48),
    SERVER_ROW(L"RTZ:", 1217, 1219, 64),
    {IDC_SPARE, WC_BUTTON, kRadio, 0, L"备用地址:", 4, 80, 100, 12},
    SERVER_ROW(L"KARN:", 1227, 1228, 94),
    SERVER_ROW(L"PDA:", 1230, 1231, 110),
    SERVER_ROW(L"QVS:", 1226, 1232, 126),
    SERVER_ROW(L"RTZ:", 1233, 1234, 142),
    {IDOK, WC_BUTTON, kButton | WS_GROUP, 0, L"确定", 14, 162, 60, 18},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 86, 162, 60, 18},
};
#undef SERVER_ROW

// The item count comes from sizeof, so a control added to the array is picked up without a change
// here.
const DLGTEMPLATE kServerTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体",
                                     kServerItems,
                                     static_cast<UINT>(sizeof(kServerItems) / sizeof(kServerItems[0]))};

// The port ids also occur in the server view. They do not clash, because an id is looked up within
// its own dialog.
constexpr WORD IDC_UP_ADDRESS = 215;
constexpr WORD IDC_UP_PORT = 1218;
constexpr WORD IDC_UP_ADDRESS_SPARE = 216;
constexpr WORD IDC_UP_PORT_SPARE = 1219;

const DLGITEMTEMPLATE kUploadItems[] = {
    {IDC_MAIN, WC_BUTTON, kRadio | WS_GROUP, 0, L"主选上传地址:", 4, 8, 120, 12},
    {IDC_UP_ADDRESS, WC_EDIT, kEdit, 0, L"", 8, 24, 100, 14},
    {IDC_UP_PORT, WC_EDIT, kPort, 0, L"", 112, 24, 44, 14},
    {IDC_SPARE, WC_BUTTON, kRadio, 0, L"备用上传地址:", 4, 48, 120, 12},
    {IDC_UP_ADDRESS_SPARE, WC_EDIT, kEdit, 0, L"", 8, 64, 100, 14},
    {IDC_UP_PORT_SPARE, WC_EDIT, kPort, 0, L"", 112, 64, 44, 14},
    {IDOK, WC_BUTTON, kButton | WS_GROUP, 0, L"确定", 14, 96, 60, 18},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 86, 96, 60, 18},
};

const DLGTEMPLATE kUploadTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体",
                                     kUploadItems,
                                     static_cast<UINT>(sizeof(kUploadItems) / sizeof(kUploadItems[0]))};

void SelectPair(HWND view, int index) {
    ::CheckDlgButton(view, IDC_MAIN, BST_UNCHECKED);
    ::CheckDlgButton(view, IDC_SPARE, BST_UNCHECKED);
    // Any index other than 0 or 1 leaves both buttons clear, which the save methods have to allow
    // for.
    if (index == 0) ::CheckDlgButton(view, IDC_MAIN, BST_CHECKED);
    if (index == 1) ::CheckDlgButton(view, IDC_SPARE, BST_CHECKED);
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

std::wstring PortText(int port) {
    wchar_t text[16] = {};
    // 16 characters are enough: the largest 32-bit unsigned value has 10 digits, which leaves room
    // for the terminator.
    _snwprintf(text, 16, L"%u", static_cast<unsigned>(port));
    return text;
}

}  // namespace

// --- server view ---

CServerAddressView::CServerAddressView() : CModuleDialog(&kServerTemplate, IDD) {}

LRESULT CServerAddressView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    Fill();
    WrapControls();
    return TRUE;
}

// Loads the general rows through static calls and the module rows through a configuration object.
// Text typed but not yet saved is overwritten, also when WM_UPDATE_DONE triggers the call.
void CServerAddressView::Fill() {
    for (const ServerAddressRow& row : kGeneralServerRows) {
        // The table is closed by a marker row, which carries no setting and must not be read as
        // one.
        if (row.configIndex == kGeneralServerEnd) break;
        if (row.controlId == 0) continue;
        const wchar_t* v = CZrMcConfig::GetStrValue(row.configIndex);
        // A missing value clears the field, so that no earlier text stays behind.
        SetItemText(row.controlId, v ? v : L"");
    }
    CZrMcConfig config = SystemMcConfig();
    for (const ServerAddressRow& row : kModuleServerRows) {
        if (row.configIndex == kModuleServerEnd) break;
        if (row.controlId == 0) continue;
        const wchar_t* v = config.GetModuleStrValue(row.configIndex);
        SetItemText(row.controlId, v ? v : L"");
    }
    SelectPair(m_hWnd, CZrMcConfig::GetIntValue(kServerIndexRow));
    ::ShowWindow(m_hWnd, SW_SHOW);
}

// Stores row by row instead of checking everything first. A refused port keeps its old
// configuration value while the loop goes on, so one bad port does not hold back the other rows.
bool CServerAddressView::Save() {
    bool ok = true;
    for (const ServerAddressRow& row : kGeneralServerRows) {
        if (row.configIndex == kGeneralServerEnd) break;
        const std::wstring text = ItemText(row.controlId);
        // Only port rows are checked; a host is stored as it was typed.
        if (!row.isHost && !ValidatePort(m_hWnd, text, row.label)) {
            ok = false;
            continue;
        }
        CZrMcConfig::SetStrValue(row.configIndex, text.c_str());
    }
    CZrMcConfig config = SystemMcConfig();
    for (const ServerAddressRow& row : kModuleServerRows) {
        if (row.configIndex == kModuleServerEnd) break;
        const std::wstring text = ItemText(row.controlId);
        if (!row.isHost && !ValidatePort(m_hWnd, text, row.label)) {
            ok = false;
            continue;
        }
        config.SetModuleStrValue(row.configIndex, text.c_str());
    }
    // After a refusal the view stays open for correction and the choice of pair is not stored.
    if (!ok) return false;
    // With neither button checked the stored choice stays as it was.
    if (::IsDlgButtonChecked(m_hWnd, IDC_MAIN) == BST_CHECKED) CZrMcConfig::SetIntValue(kServerIndexRow, 0);
    if (::IsDlgButtonChecked(m_hWnd, IDC_SPARE) == BST_CHECKED) CZrMcConfig::SetIntValue(kServerIndexRow, 1);
    ShowModuleView(204);
    return true;
}

LRESULT CServerAddressView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}

// --- upload-address view ---

CUploadAddressView::CUploadAddressView() : CModuleDialog(&kUploadTemplate, IDD) {}

LRESULT CUploadAddressView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    Load();
    WrapControls();
    return TRUE;
}

void CUploadAddressView::Load() {
    const UploadServerSettings s = ReadUploadServer(SystemIni());
    SetItemText(IDC_UP_ADDRESS, s.address);
    SetItemText(IDC_UP_PORT, PortText(s.port));
    SetItemText(IDC_UP_ADDRESS_SPARE, s.spareAddress);
    SetItemText(IDC_UP_PORT_SPARE, PortText(s.sparePort));
    SelectPair(m_hWnd, s.serverIndex);
    ::ShowWindow(m_hWnd, SW_SHOW);
}

// Works on the checked pair only; text typed into the other pair is not stored. False means the
// input was refused and the view stays open.
bool CUploadAddressView::Save() {
    std::wstring address, port;
    // -1 stands for no button checked; the address and port are then empty.
    int index = -1;
    if (::IsDlgButtonChecked(m_hWnd, IDC_MAIN) == BST_CHECKED) {
        address = ItemText(IDC_UP_ADDRESS);
        port = ItemText(IDC_UP_PORT);
        index = 0;
    } else if (::IsDlgButtonChecked(m_hWnd, IDC_SPARE) == BST_CHECKED) {
        address = ItemText(IDC_UP_ADDRESS_SPARE);
        port = ItemText(IDC_UP_PORT_SPARE);
        index = 1;
    }
    const UploadServerSettings stored = ReadUploadServer(SystemIni());
    // Leaves without checking or writing when the same pair is still chosen and its texts are
    // unchanged. Switching from main to spare goes through the checks and is written even if no
    // text was edited, because the index differs.
    if (index >= 0 && index == stored.serverIndex) {
        const std::wstring& storedAddress = index == 0 ? stored.address : stored.spareAddress;
        const std::wstring storedPort = PortText(index == 0 ? stored.port : stored.sparePort);
        if (SameNoCase(address, storedAddress) && SameNoCase(port, storedPort)) {
            ShowModuleView(211);
            return true;
        }
    }
    // The port is checked only after the address has passed, and nothing is written before both
    // have.
    if (!ValidateAddress(m_hWnd, address, L"上传IP") || !ValidatePort(m_hWnd, port, L"上传端口")) return false;
    const std::wstring file = SystemIniPath();
    CIniWR& ini = SystemIni();
    // The index is written along with the pair it selects: index 1 goes with the spare address and
    // spare port keys, and the main keys keep their values.
    ini.WritePrivateProfileInt(kUploadSection, kUploadServerIndexKey, index, file.c_str());
    ini.WritePrivateProfileString(kUploadSection, index == 0 ? kUploadAddressKey : kUploadAddressSpareKey,
                                  address.c_str(), file.c_str());
    ini.WritePrivateProfileString(kUploadSection, index == 0 ? kUploadPortKey : kUploadPortSpareKey, port.c_str(),
                                  file.c_str());
    ShowModuleView(211);
    return true;
}

LRESULT CUploadAddressView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(211);
    return 0;
}
