/*
 * Runs the login form and the chain of background tasks between the login button and the menu.
 * OnLogin has ValidateLogin check the fields and store a login record in SystemState, then
 * launches the program check; task results arrive as WM_MODULE_NOTIFY in OnTaskResult, which
 * launches the next step or shows why the chain stopped. m_nRole carries the chosen role from
 * ValidateLogin to the frame. Separately, a startup thread opens the database or asks for a
 * repair, and it is waited for before the view goes away.
 */
#include "CLoginView.h"

#include <memory>
#include <string>

#include "CBizManage.h"
#include "CDazovari.h"
#include "CHardware.h"
#include "CLogger.h"
#include "CModuleDA.h"
#include "CSystemBaseDataDA.h"
#include "CSystemBiz.h"
#include "SystemTasks.h"
#include "CZrDateTime.h"
#include "CZrMcConfig.h"
#include "CZrPDAEquipment.h"
#include "GlobalBiz.h"
#include "ModuleViews.h"
#include "SystemConfig.h"
#include "SystemState.h"

namespace {

enum : WORD {
    IDC_PASSWORD = 203,
    IDC_USER = 204,
    IDC_PLATE = 205,
    IDC_LOAD_PLATE = 206,
    IDC_TYPE = 207,
    IDC_VERSION = 1397,
    IDC_DATE = 1138,
    // Its own id: the type combo box is 207.
    IDC_LOGO = 1398,
    // Shared by the captions, which no code here looks up.
    IDC_LABEL = 0xFFFF,
};

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kEdit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kButton = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

// The load button starts disabled; OnInitDialog and OnTypeChange enable it for the driver type.
// The version text is a placeholder that OnInitDialog overwrites.
const DLGITEMTEMPLATE kItems[] = {
    {IDC_LOGO, WC_STATIC, WS_VISIBLE | SS_CENTER, 0, L"", 0, 4, 160, 20},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"用  户:", 12, 34, 36, 12},
    {IDC_USER, WC_EDIT, kEdit, 0, L"", 50, 32, 96, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"密  码:", 12, 54, 36, 12},
    {IDC_PASSWORD, WC_EDIT, kEdit | ES_PASSWORD, 0, L"", 50, 52, 96, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"车牌号:", 12, 74, 36, 12},
    {IDC_PLATE, WC_EDIT, kEdit, 0, L"", 50, 72, 62, 14},
    {IDC_LOAD_PLATE, WC_BUTTON, kButton | WS_DISABLED, 0, L"加载", 116, 72, 30, 14},
    {IDC_LABEL, WC_STATIC, kLabel, 0, L"类  型:", 12, 94, 36, 12},
    {IDC_TYPE, WC_COMBOBOX, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, L"", 50, 92, 96, 80},
    {IDOK, WC_BUTTON, kButton, 0, L"登   录", 12, 122, 64, 18},
    {IDCANCEL, WC_BUTTON, kButton, 0, L"系统设置", 82, 122, 64, 18},
    {IDC_VERSION, WC_STATIC, kLabel, 0, L"<0.0.0.1>", 12, 164, 70, 12},
    {IDC_DATE, WC_STATIC, WS_VISIBLE | SS_RIGHT, 0, L"2015/07/30", 86, 164, 60, 12},
};

// The item count is computed from the array, so a new row needs no second change here.
const DLGTEMPLATE kTemplate = {WS_CHILD | DS_SETFONT | DS_CONTROL, 0, 0, 0, 160, 184, L"", 9, L"宋体", kItems,
                               static_cast<UINT>(sizeof(kItems) / sizeof(kItems[0]))};

// itemData is stored with the combo box row, and itemData + 1 is the role number. ValidateLogin
// chooses the type word in its own switch, so a change of typeWord has to be made there as well.
struct UserType {
    const wchar_t* text;
    int itemData;
    const wchar_t* typeWord;
};

// The order on screen differs from the numbers: row 1 holds 2 and row 3 holds 1. Code therefore
// has to compare item data, not row positions.
constexpr UserType kUserTypes[] = {
    {L"理货员", 0, L"TALLYPERSON"}, {L"快递员", 2, L"COURIER"}, {L"快递理货员", 5, L"TALLYPERSON"},
    {L"司机", 1, L"DRIVER"},        {L"分拣员", 3, L"SORTER"},  {L"盘点员", 4, L"TALLYPERSON"},
};

constexpr int kDriver = 1;
constexpr int kCourier = 2;
constexpr unsigned long kRepairDays = 15;

// General's keys.
enum : int {
    KEY_CARNO = 4,
    KEY_USERDEPTID = 6,
    KEY_USETYPE = 7,
    KEY_DEVICE_ID = 8,
    KEY_DEVICE_TYPE = 9,
    KEY_SOFT_VERSION = 13,
    KEY_DATA_VERSION = 14,
    KEY_REPAIR_DB_TIME = 19,
    KEY_SOURCE_STATION_SALE_DEPT = 20,
    KEY_STATION_SALE_DEPT_EFF_REGION = 21,
};

CLogger* Log() { return CLogger::GetLogFile(); }


// A null value becomes empty text, so callers can join the result without a check.
std::wstring Config(int row) {
    const wchar_t* v = CZrMcConfig::GetStrValue(row);
    return v ? v : L"";
}

// User "1234" gives "岚1234"; an empty user gives an empty plate, not the prefix alone.
std::wstring CourierPlate(const std::wstring& user) { return user.empty() ? std::wstring() : L"岚" + user; }

}  // namespace

CLoginView::CLoginView() : CModuleDialog(&kTemplate, IDD) {}

// Waits so that the startup thread cannot outlive the view.
CLoginView::~CLoginView() { JoinStartup(); }

// Blocks until the thread has ended, so the startup thread itself must not call it. The handle is
// nulled, and a second call returns at once.
void CLoginView::JoinStartup() {
    if (!m_hStartup) return;
    ::WaitForSingleObject(m_hStartup, INFINITE);
    ::CloseHandle(m_hStartup);
    m_hStartup = nullptr;
}

bool CLoginView::RepairDue(const std::wstring& lastRepair) {
    CZrDateTime last(CDazovari::WCToString(lastRepair).c_str());
    std::unique_ptr<CZrDateTime> now(CZrDateTime::GetNowTime());
    // A repair time ahead of the clock cannot be trusted either.
    if (CZrDateTime::DateTimeCompare(&last, now.get())) return true;
    // The comparison is strict: a difference of 15 is not yet due, 16 is.
    return CZrDateTime::GetDayDiff(&last, now.get()) > kRepairDays;
}

// Runs beside the user interface, so the form can appear while the database is being opened.
DWORD WINAPI CLoginView::StartupThread(LPVOID) {
    ::Sleep(10);
    const std::wstring last = Config(KEY_REPAIR_DB_TIME);
    Log()->Write(L"DEBUG", L"上次修复时间", L"%s", last.c_str());
    const bool due = RepairDue(last);
    CModuleDA::InitDbConnect();
    // The database is opened only when no repair is due; otherwise a window is told to start the
    // repair. That notice is posted, not sent: a sent message would wait for the window's thread,
    // which may itself be waiting in JoinStartup, and neither would go on.
    if (!due)
        CModuleDA::OpenDbConnect();
    else
        ::PostMessage(CHardware::m_hPostWnd, WM_MODULE_NOTIFY, STATUS_REPAIR_DB, 1);
    return 0;
}

LRESULT CLoginView::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN);
    const int height = ::GetSystemMetrics(SM_CYSCREEN);
    Log()->Write(L"DEBUG", L"取得屏幕分辨率-----", L"iWidth:%f,iHeight:%f", static_cast<double>(width),
                 static_cast<double>(height));
    Log()->Write(L"INFO ", L"启动程序", L"启动程序------------------------------------------------>ok");
    m_nScanKey = 1;

    m_hUser = Item(IDC_USER);
    m_hPassword = Item(IDC_PASSWORD);
    m_hPlate = Item(IDC_PLATE);
    m_hType = Item(IDC_TYPE);
    // Each number is attached to the row index the combo box returned, so SelectedItemData can
    // read it back whatever the row order.
    for (const UserType& type : kUserTypes) {
        const LRESULT index = ::SendMessage(m_hType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(type.text));
        ::SendMessage(m_hType, CB_SETITEMDATA, static_cast<WPARAM>(index), type.itemData);
    }
    ::SetFocus(m_hUser);

    wchar_t id[64] = {};
    wchar_t type[64] = {};
    CZrPDAEquipment::GetDeviceID(id);
    CZrPDAEquipment::GetDeviceType(type);
    // The buffers start zeroed, so a device that fills in nothing reads as empty text. A fixed
    // value is then stored, and the settings do not stay empty.
    CZrMcConfig::SetStrValue(KEY_DEVICE_ID, id[0] ? id : L"63101211503458");
    CZrMcConfig::SetStrValue(KEY_DEVICE_TYPE, type[0] ? type : L"X3");

    // The stored value is one higher than the item data: 3 gives 2, which selects the courier in
    // row 1. A stored 0 gives -1, matches no row and leaves the first one selected.
    const int lastType = CZrMcConfig::GetIntValue(KEY_USETYPE) - 1;
    int row = 0;
    for (int i = 0; i < static_cast<int>(std::size(kUserTypes)); ++i)
        if (kUserTypes[i].itemData == lastType) row = i;
    ::SendMessage(m_hType, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    // Selecting a row by message raises no change notification, so OnTypeChange does not run and
    // the driver's button and plate are set here.
    if (kUserTypes[row].itemData == kDriver) {
        ::EnableWindow(Item(IDC_LOAD_PLATE), TRUE);
        ::SetWindowText(m_hPlate, Config(KEY_CARNO).c_str());
    }

    SetItemText(IDC_VERSION, L"<" + Config(KEY_SOFT_VERSION) + L">");

    // No role until ValidateLogin has run.
    m_nRole = -1;
    // Waits for an earlier thread before its handle is overwritten by the new one.
    JoinStartup();
    m_hStartup = ::CreateThread(nullptr, 0, &CLoginView::StartupThread, this, 0, nullptr);
    WrapControls();
    return TRUE;
}

// Gives -1 when nothing is selected, which ValidateLogin refuses.
int CLoginView::SelectedItemData() const {
    const LRESULT index = ::SendMessage(m_hType, CB_GETCURSEL, 0, 0);
    if (index < 0) return -1;
    return static_cast<int>(::SendMessage(m_hType, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// A courier's plate is derived from the user code, so it is rebuilt on each change of that field.
// ValidateLogin checks the limit of 6 again.
LRESULT CLoginView::OnUserChange(WORD, WORD, HWND, BOOL&) {
    LimitEditText(m_hUser, 6);
    if (SelectedItemData() == kCourier) ::SetWindowText(m_hPlate, CourierPlate(WindowText(m_hUser)).c_str());
    return 0;
}

// A driver gets the plate from the settings and may load another, a courier gets the derived one,
// and the other types have none.
LRESULT CLoginView::OnTypeChange(WORD, WORD, HWND, BOOL&) {
    const int data = SelectedItemData();
    HWND load = Item(IDC_LOAD_PLATE);
    if (data == kDriver) {
        ::EnableWindow(load, TRUE);
        ::SetWindowText(m_hPlate, Config(KEY_CARNO).c_str());
    } else if (data == kCourier) {
        ::SetWindowText(m_hPlate, CourierPlate(WindowText(m_hUser)).c_str());
        ::EnableWindow(load, FALSE);
    } else {
        ::EnableWindow(load, FALSE);
        ::SetWindowText(m_hPlate, L"");
    }
    return 0;
}

LRESULT CLoginView::OnShowWindow(UINT, WPARAM shown, LPARAM, BOOL& bHandled) {
    // Left unhandled so that the normal processing of the message still takes place.
    bHandled = FALSE;
    // The view is hidden on the way to the plate or settings view before the
    // return id is set: acting on that notice would lose the typed password.
    if (!shown) return 0;
    const int back = navigation::ReturnViewId();
    // 205 is the plate view and 204 the settings view. Coming back from either keeps the typed
    // password, and 205 also takes over the chosen plate unless it is empty. A return from
    // elsewhere clears the password.
    if (back == 205) {
        const std::wstring plate = SystemState::GetPlateText();
        if (!plate.empty()) ::SetWindowText(m_hPlate, plate.c_str());
    } else if (back != 204) {
        ::SetWindowText(m_hPassword, L"");
    }
    // Used once: otherwise the next showing would be taken for another return from the same view.
    navigation::ClearReturnViewId();
    return 0;
}

LRESULT CLoginView::OnSettings(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(204);
    return 0;
}

LRESULT CLoginView::OnPlate(WORD, WORD, HWND, BOOL&) {
    ShowModuleView(205);
    return 0;
}

// Gives the role number, or 0 after telling the user what is missing. The record reaches
// SystemState only at the end, so a refused input leaves the previous record untouched.
int CLoginView::ValidateLogin() {
    Log()->Write(L"INFO ", L"登录check", L"开始");
    LoginRecord record;
    record.userCode = WindowText(m_hUser);
    if (record.userCode.empty()) {
        Box(L"用户名不能为空");
        ::SetFocus(m_hUser);
        return 0;
    }
    if (record.userCode.size() > 6) {
        Box(L"用户信息长度不能大于6位");
        ::SetFocus(m_hUser);
        return 0;
    }
    record.password = WindowText(m_hPassword);
    if (record.password.empty()) {
        Box(L"密码不能为空");
        ::SetFocus(m_hPassword);
        return 0;
    }
    const int data = SelectedItemData();
    if (data < 0) {
        Box(L"请选择用户类型");
        return 0;
    }
    switch (data) {
        case 0:
            record.userType = L"TALLYPERSON";
            break;
        // A driver cannot log in without a plate; for a courier the field is taken as it is, even
        // empty.
        case kDriver:
            record.userType = L"DRIVER";
            record.truckCode = WindowText(m_hPlate);
            if (record.truckCode.empty()) {
                Box(L"请输入车牌号");
                return 0;
            }
            break;
        case kCourier:
            record.userType = L"COURIER";
            record.truckCode = WindowText(m_hPlate);
            break;
        case 3:
            record.userType = L"SORTER";
            break;
        // Covers item data 4 and 5, which share the word of type 0.
        default:
            record.userType = L"TALLYPERSON";
            break;
    }
    // Adding one keeps 0 free for a refused input: item data 0 becomes role 1 and the courier's 2
    // becomes 3.
    record.roleNo = data + 1;

    wchar_t imsi[64] = {};
    // A failure here is only logged. The login goes on without the SIM number.
    const int got = CZrPDAEquipment::GetSimIMSI(imsi);
    if (got == 1) {
        Log()->Write(L"INFO ", L"模块加载成功", L"函数地址获取成功");
        if (imsi[0]) {
            record.simImsi = imsi;
            Log()->Write(L"INFO ", L"函数调用成功:", L"%s", imsi);
        } else {
            Log()->Write(L"INFO ", L"函数调用失败:", L"获取到序列号为空!");
        }
    } else if (got == -2) {
        Log()->Write(L"INFO ", L"模块加载失败:", L"模块加载失败");
    } else if (got == -1) {
        Log()->Write(L"INFO ", L"模块加载成功:", L"函数地址获取失败");
    }
    SystemState::SetLoginRecord(record);
    return record.roleNo;
}

LRESULT CLoginView::OnLogin(WORD, WORD, HWND, BOOL&) {
    m_nRole = ValidateLogin();
    if (m_nRole > 0) {
        // Set before the first task is launched. BaseDataDone puts it back to 0 before it launches
        // the login again.
        SystemState::SetBaseDataPassFlag(1);
        CSystemBiz().LaunchUpdatePlatform();
    }
    return 0;
}

// The role is sent, not posted, so the frame has dealt with it before the module task is launched.
void CLoginView::ModuleCheck() {
    ::SendMessage(::GetParent(m_hWnd), WM_MODULE_NOTIFY, FRAME_MODULE_CHECK, m_nRole);
    CSystemBiz().LaunchUpdateModules();
    Log()->Write(L"DEBUG", L"模块更新", L"检查模块更新w=%ld, l=%ld", static_cast<long>(FRAME_MODULE_CHECK),
                 static_cast<long>(m_nRole));
}

// True means that the process was created; nothing waits for it to finish. The path is passed as
// the program name and not as a command line, so spaces in the folder need no quotes. Closing the
// two handles does not end the updater.
bool StartUpdaterProgram() {
    const std::wstring path = std::wstring(CDazovari::GetAppPath()) + L"\\Updater.exe";
    STARTUPINFO si{};
    PROCESS_INFORMATION pi{};
    if (!::CreateProcess(path.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    ::CloseHandle(pi.hProcess);
    ::CloseHandle(pi.hThread);
    return true;
}

void CLoginView::StartUpdate() {
    if (!StartUpdaterProgram()) Box(L"启动更新程序失败，请确定更新程序是否安装正确！", L"软件更新");
    CBizManage::UninitModuleBiz();
}

// Common end of the base data step. saveVersions is true after an import and false when none was
// needed, so version numbers are recorded only for data that was really brought in. Without user
// data the department is still saved and the login still launched.
void CLoginView::BaseDataDone(bool saveVersions) {
    BaseUserInfo* user = theBiz.pUserInfo;
    LogonReply& reply = SystemState::GetLogonReply();
    if (user) {
        // Has to come before the settings row for the data version is written, because that row is
        // filled from this field.
        user->pdaDataVer = reply.dataVer;
        CZrMcConfig::SetStrValue(KEY_SOURCE_STATION_SALE_DEPT, user->sourceStationSaleDept.c_str());
        CZrMcConfig::SetStrValue(KEY_STATION_SALE_DEPT_EFF_REGION, user->stationSaleDeptEffRegion.c_str());
        if (saveVersions) {
            CZrMcConfig::SetStrValue(KEY_DATA_VERSION, user->pdaDataVer.c_str());
            const TableVersionSet& set = SystemState::GetBaseDataReply().tableVersions;
            CSystemBiz().BaseData().InsertAndUpdateVTBaseDataTableVer(set.userCode, set.userType, set);
        }
    }
    // The larger department's code wins; the plain department code is used when it is empty.
    CZrMcConfig::SetStrValue(KEY_USERDEPTID, (!reply.bigDeptCode.empty() ? reply.bigDeptCode : reply.deptCode).c_str());
    if (user && !user->courierSourceOrgCode.empty())
        SystemMcConfig().SetModuleStrValue(SYS_COURIER_SOURCE_ORG_CODE, user->courierSourceOrgCode.c_str());
    Log()->Write(L"INFO ", L"数据更新成功", L"stop");
    SystemState::SetBaseDataPassFlag(0);
    CSystemBiz().LaunchLogin();
}

// wParam names the task result and lParam carries its value. A case either launches the next task,
// which continues the chain, or shows a message, after which the user has to log in again. Unknown
// codes are ignored.
LRESULT CLoginView::OnTaskResult(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    const UINT code = static_cast<UINT>(wParam);
    const long value = static_cast<long>(lParam);
    switch (code) {
        case TASK_LOGIN_OK: {
            Log()->Write(L"DEBUG", L"登录成功", L"载入界面");
            BaseUserInfo* user = theBiz.pUserInfo;
            if (user) {
                CZrMcConfig::SetIntValue(KEY_USETYPE, user->sysInt1);
                // Stays 0 while the frame handles the finished login. The message below is sent,
                // so it returns only after the frame is done, and then the field becomes 1.
                user->logonSuc = 0;
            }
            // The login record holds it now; the view keeps no password behind the menu.
            ::SetWindowText(m_hPassword, L"");
            ::SendMessage(CModuleImplBase::Current() ? CModuleImplBase::Current()->Frame() : ::GetParent(m_hWnd),
                          WM_MODULE_NOTIFY, FRAME_LOGIN_DONE, m_nRole);
            if (user) user->logonSuc = 1;
            break;
        }
        case TASK_LOGIN_FAILED:
        case TASK_LOGIN_ERROR:
            Box(SystemState::GetModuleMessage());
            break;
        case TASK_BASEDATA_DECISION:
            // 1 starts the download of new base data. 2 means the present data will do, so the
            // final step follows directly and no versions are saved.
            if (value == 1) {
                Log()->Write(L"DEBUG", L"基础资料更新", L"启动下载基础资料");
                CSystemBiz().LaunchBaseDataUpdate();
            } else if (value == 2) {
                Log()->Write(L"DEBUG", L"基础资料更新", L"无需更新基础资料");
                BaseDataDone(false);
            }
            break;
        case TASK_BASEDATA_DOWNLOAD_FAILED:
            Box(L"下载基础资料失败，请重新登录");
            break;
        case TASK_BASEDATA_IMPORTED:
            BaseDataDone(true);
            break;
        case TASK_BASEDATA_IMPORT_FAILED:
            Box(L"基础资料导入失败，请重新登录");
            // Clears the recorded table versions for this user, so that they do not vouch for
            // tables a failed import may have left incomplete.
            if (BaseUserInfo* user = theBiz.pUserInfo)
                CSystemBiz().BaseData().ClearVTBaseDataTableVer(user->userCode, user->userType);
            break;
        case TASK_PROGRAM_CHECKED:
            // 0 goes on to the modules. 1 leaves the choice to the user, and a refusal also goes
            // on to the modules. 2 starts the updater without asking, and 3 shows the message and
            // stops.
            if (value == 0) {
                ModuleCheck();
            } else if (value == 1) {
                if (Box(L"检测到新的软件版本，是否更新？", L"软件更新", MB_YESNO) == IDYES)
                    StartUpdate();
                else
                    ModuleCheck();
            } else if (value == 2) {
                StartUpdate();
            } else if (value == 3) {
                Box(SystemState::GetModuleMessage(), L"软件更新");
            }
            break;
        case TASK_MODULES_DOWNLOADED:
            // 0 needs no update and logs in at once, while 1 has files ready and launches their
            // installation. Higher values stop the chain with a message.
            if (value == 0) {
                Log()->Write(L"DEBUG", L"模块无需更新", L"自动登录");
                CSystemBiz().LaunchLogin();
            } else if (value == 1) {
                Log()->Write(L"DEBUG", L"模块更新", L"开始覆盖");
                CSystemBiz().LaunchUpdateHandleModules();
            } else if (value == 2) {
                Log()->Write(L"DEBUG", L"模块更新失败", L"请重新登录");
                // An empty message is replaced by a general hint about the network, so the box is
                // not shown blank.
                const std::wstring text = SystemState::GetModuleMessage();
                Box(text.empty() ? std::wstring(L"模块下载失败，请检查网络！") : text, L"模块更新");
            } else if (value == 3) {
                Log()->Write(L"DEBUG", L"模块下载失败", L"请重新登录");
                Box(L"模块下载失败，请检查目录-是否应用盘！系统盘不支持该功能！或日志里面下载地址是否可用！",
                    L"模块更新");
            } else if (value > 3) {
                wchar_t text[128] = {};
                // Values above 3 are shown as a plain number: 404 appears as "error code : 404".
                _snwprintf(text, 128, L"模块下载失败，error code : %ld", value);
                Log()->Write(L"DEBUG", L"模块下载失败", L"%s", text);
                Box(text, L"模块更新");
            }
            break;
        case TASK_MODULES_INSTALLED:
            // Only 0 leads on to the login. 1 is a failed unpacking, 2 a failed backup, and other
            // values are reported as a failed copy.
            if (value == 0) {
                Log()->Write(L"DEBUG", L"模块更新成功", L"自动登录");
                CSystemBiz().LaunchLogin();
                break;
            }
            Log()->Write(L"DEBUG", L"模块更新失败", L"请重新登录");
            if (value == 1)
                Box(L"模块解压失败，请检查安装包！", L"模块更新");
            else if (value == 2)
                Box(L"模块备份失败，请检查路径！", L"模块更新");
            else
                Box(L"模块拷贝失败，请检查DLL是否被占用！", L"模块更新");
            break;
        // The download alone changes nothing in the tables, so unpacking and analysis follow as a
        // task of their own.
        case TASK_BASEDATA_DOWNLOADED:
            Log()->Write(L"DEBUG", L"基础资料更新", L"解压并分析基础资料");
            CSystemBiz().LaunchBaseDataAnalysis();
            break;
        // Shows the value as an error code and launches nothing, so the chain ends here.
        case TASK_BASEDATA_MESSAGE: {
            wchar_t text[128] = {};
            _snwprintf(text, 128, L"下载基础资料失败，请重新登录 err code=%ld", value);
            Box(text);
            break;
        }
        default:
            break;
    }
    return 0;
}
