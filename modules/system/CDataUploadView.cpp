/*
 * Collects what the user wants to upload, which may be logs and either of two database files, and
 * starts the upload task. Refresh runs when the view is shown and reads the file sizes, which are
 * used for the captions and for the warnings about long transfers. StartUpload checks the input,
 * puts the user code, flags and reason into SystemState and launches the task. The outcome arrives
 * later in OnTaskResult, which reports it and leaves the view only on success.
 */
#include "CDataUploadView.h"

#include <string>

#include "CDazovari.h"
#include "CSystemBaseDataDA.h"
#include "CSystemBiz.h"
#include "SystemTasks.h"
#include "GlobalBiz.h"
#include "ModuleViews.h"
#include "SystemState.h"

namespace {

enum : WORD {
    IDC_JOB = 204,
    IDC_REASON = 214,
    IDC_LOGS = 1015,
    IDC_BUSINESS = 1066,
    IDC_BASEDATA = 1016,
    IDC_UPLOAD = 1007,
    IDC_SETTINGS = 1117,
    IDC_LABEL = 0xFFFF,
};

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;

const DLGITEMTEMPLATE kItems[] = {
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"工号:", 4, 6, 30, 12},
    {IDC_JOB, WC_EDIT, kEdit, 0, L"", 36, 4, 120, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"原因:", 4, 24, 30, 12},
    {IDC_REASON, WC_EDIT, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_MULTILINE, 0, L"", 36, 22, 120, 40},
    {IDC_LOGS, WC_BUTTON, kCheck, 0, L"日志", 8, 70, 140, 14},
    {IDC_BUSINESS, WC_BUTTON, kCheck, 0, L"业务数据库", 8, 88, 148, 14},
    {IDC_BASEDATA, WC_BUTTON, kCheck, 0, L"基础数据库", 8, 106, 148, 14},
    {IDC_UPLOAD, WC_BUTTON, kButton, 0, L"上传", 4, 160, 48, 18},
    {IDC_SETTINGS, WC_BUTTON, kButton, 0, L"设置", 56, 160, 48, 18},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"返回", 108, 160, 48, 18},
};

const DLGTEMPLATE kTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体", kItems,
                               static_cast<UINT>(sizeof(kItems) / sizeof(kItems[0]))};

// Builds the full path of a file in the Modules folder below the application path.
std::wstring ModulesFile(const wchar_t* name) {
    return std::wstring(CDazovari::GetAppPath()) + L"\\Modules\\" + name;
}

bool Ticked(HWND view, int id) { return ::IsDlgButtonChecked(view, id) == BST_CHECKED; }

}  // namespace

// Gives -1 for a file that is not found, which keeps it apart from an empty file with size 0. The
// size comes from the directory entry, so the file need not be opened.
double FileSizeOf(const std::wstring& path) {
    WIN32_FIND_DATA data{};
    HANDLE find = ::FindFirstFile(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return -1;
    ::FindClose(find);
    return static_cast<double>(data.nFileSizeLow);
}

CDataUploadView::CDataUploadView() : CModuleDialog(&kTemplate, IDD) {}

LRESULT CDataUploadView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    WrapControls();
    return TRUE;
}

// A negative size gives the label alone. Otherwise the unit is Kb up to 1024 Kb and Mb from there:
// 512,000 bytes show as 500.0Kb, 1,572,864 bytes are 1536 Kb and show as 1.5Mb.
std::wstring CDataUploadView::SizeText(const wchar_t* label, double size) {
    if (size < 0) return label;
    double v = size / 1024;
    const wchar_t* unit = L"Kb";
    if (v >= 1024) {
        v /= 1024;
        unit = L"Mb";
    }
    wchar_t text[128] = {};
    _snwprintf(text, 128, L"%s(大小:%.1f%s)", label, v, unit);
    return text;
}

// Puts the view back to its starting state: logs ticked, both databases unticked, sizes read anew.
// Without a user record the job field is left blank for typing.
void CDataUploadView::Refresh() {
    BaseUserInfo* user = theBiz.pUserInfo;
    SetItemText(IDC_JOB, user ? user->userCode : L"");
    ::CheckDlgButton(m_hWnd, IDC_LOGS, BST_CHECKED);
    const double business = FileSizeOf(ModulesFile(L"ZRBusinessDB.sdf"));
    const double baseData = FileSizeOf(ModulesFile(L"ZRBaseDataDB.db3"));
    // A missing file counts as 0 in the members, so that its -1 cannot lower the total in
    // StartUpload. The captions below still get the raw value, which makes them leave out the
    // size.
    m_businessSize = business < 0 ? 0 : business;
    m_baseDataSize = baseData < 0 ? 0 : baseData;
    SetItemText(IDC_BUSINESS, SizeText(L"业务数据库", business));
    SetItemText(IDC_BASEDATA, SizeText(L"基础数据库", baseData));
    ::CheckDlgButton(m_hWnd, IDC_BUSINESS, BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_BASEDATA, BST_UNCHECKED);
}

LRESULT CDataUploadView::OnShowWindow(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    Refresh();
    // Lets the message go on to the other handlers and the default processing after the refresh.
    bHandled = FALSE;
    return 0;
}

LRESULT CDataUploadView::OnDatabaseBox(WORD, WORD id, HWND, BOOL&) {
    const double size = id == IDC_BUSINESS ? m_businessSize : m_baseDataSize;
    // The question comes only when the box has just been ticked, not when it is cleared. Answering
    // No takes the tick away again.
    if (Ticked(m_hWnd, id) && size > kLargeDatabase &&
        Box(L"上传数据库,可能要等待比较长的时间,是否继续?", L"提示", MB_YESNO | MB_ICONINFORMATION) == IDNO)
        ::CheckDlgButton(m_hWnd, id, BST_UNCHECKED);
    return 0;
}

// True means that the task was launched, not that the upload worked. Each refusal returns before
// SystemState is touched.
bool CDataUploadView::StartUpload() {
    const std::wstring job = ItemText(IDC_JOB);
    if (job.empty()) {
        Box(L"请填写工号", L"错误提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return false;
    }
    // One bit per kind of data: 1 for logs, 2 for the business database, 4 for the base database.
    // Logs plus base database give 5.
    unsigned char flags = 0;
    // Adds up the chosen databases only; the logs do not count towards the warning.
    double total = 0;
    if (Ticked(m_hWnd, IDC_LOGS)) flags |= 1;
    if (Ticked(m_hWnd, IDC_BUSINESS)) {
        flags |= 2;
        total += m_businessSize;
    }
    if (Ticked(m_hWnd, IDC_BASEDATA)) {
        flags |= 4;
        total += m_baseDataSize;
    }
    if (flags == 0) {
        Box(L"请选择需上传的文件", L"错误提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return false;
    }
    // Tests the sum, in addition to the question each database box asks for its own file.
    if (total > kLargeUpload &&
        Box(L"上传的数据包括数据库,可能要等待比较长的时间,是否继续?", L"提示", MB_YESNO | MB_ICONINFORMATION) == IDNO)
        return false;
    // LaunchDataUpload takes no arguments, so the choices are handed over through SystemState and
    // have to be in place before the launch.
    SystemState::SetUploadUserCode(job);
    SystemState::SetUploadFlags(flags);
    SystemState::SetUploadReason(ItemText(IDC_REASON));
    CSystemBiz().LaunchDataUpload();
    return true;
}

// A failed packing or upload shows the message kept in SystemState and leaves the view open, so
// the user can try again. Other notifications are ignored.
LRESULT CDataUploadView::OnTaskResult(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    if (wParam == TASK_UPLOAD_PACK_FAILED && lParam == 0) {
        Box(SystemState::GetModuleMessage(), L"提示", MB_OK | MB_ICONINFORMATION);
    } else if (wParam == TASK_UPLOAD_RESULT && lParam == 1) {
        Box(L"上传成功", L"提示", MB_OK | MB_ICONINFORMATION);
        ShowModuleView(201);
    } else if (wParam == TASK_UPLOAD_RESULT && lParam == 0) {
        Box(SystemState::GetModuleMessage(), L"提示", MB_OK | MB_ICONINFORMATION);
    }
    return 0;
}

LRESULT CDataUploadView::OnSettings(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(212);
    return 0;
}

LRESULT CDataUploadView::OnBack(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(201);
    return 0;
}
