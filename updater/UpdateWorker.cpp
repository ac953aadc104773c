/*
 * Runs the update as numbered steps on a worker thread and decides, on the dialog's thread, which
 * step follows. Setting event n (2 to 11) makes the worker run step n; its result goes back by a
 * synchronous send, and OnReport answers by setting the next event. The usual road is 2, 3, 6, 7,
 * 8, 9, 10, with 4 and 5 as download retries and 11 as the rollback. Step 2 has to come first,
 * because it fills the plan whose paths the later steps delete and write. The stored UpdateState
 * carries the outcome over to the next start.
 */
#include "UpdateWorker.h"

#include <cwctype>

#include "HttpDownFile.h"
#include "UpdFileUtils.h"
#include "UpdaterConfig.h"
#include "oslayer/zip.h"

namespace updater {
namespace {

const wchar_t kPackageName[] = L"ZRPdaClient.zip";
const wchar_t kDefaultActiveTime[] = L"2012-12-12 12:12:12";

// Accepts an absolute path that names something below the root. "\App" passes; "App",
// "\App\..\Windows" and "\\" are refused. Two dots in a row are refused anywhere, even within a
// name.
bool IsSafeFolder(const std::wstring& p) {
    if (p.size() < 2 || p[0] != L'\\' || p.find(L"..") != std::wstring::npos) return false;
    for (wchar_t c : p)
        if (c != L'\\') return true;
    return false;  // the root
}

// Brings a path to a form that can be compared: "\App\" and "\APP" both become "\app". One
// character is kept, so the root does not turn into an empty text.
std::wstring Folded(std::wstring p) {
    while (p.size() > 1 && p.back() == L'\\') p.pop_back();
    for (auto& c : p) c = (wchar_t)towlower(c);
    return p;
}

// True for the same folder too. With outer "\app", "\App\Bin" is inside because a backslash
// follows the common part, while "\Apple" is not: its next character is 'l'.
bool Inside(const std::wstring& inner, const std::wstring& outer) {
    std::wstring i = Folded(inner), o = Folded(outer);
    return i == o || (i.size() > o.size() && i.compare(0, o.size(), o) == 0 && i[o.size()] == L'\\');
}

}  // namespace

// Gives the ini key of the first path refused, which goes into the log text.
std::wstring CheckPlan(const UpdatePlan& plan) {
    if (!IsSafeFolder(plan.prgPath)) return L"PrgPath";
    if (!IsSafeFolder(plan.downloadPath)) return L"DownloadPath";
    if (!IsSafeFolder(plan.excutePath)) return L"ExcutePath";
    // The download folder is deleted whole: it must not hold the programs.
    if (Inside(plan.prgPath, plan.downloadPath)) return L"DownloadPath";
    return {};
}

// The send returns only when the dialog has handled the report. An event set by the controller
// meanwhile stays set until the worker is back at its wait, so two steps cannot overlap.
void UpdateSteps::Report(int step, LPARAM result) { SendMessage(m_notify, WM_STEP_REPORT, (WPARAM)step, result); }

// Posted, so the worker does not wait for the dialog. The copy belongs to the dialog once the post
// succeeds; otherwise it is freed here.
void UpdateSteps::Log(const std::wstring& text) {
    auto* copy = new std::wstring(text);
    if (!PostMessage(m_notify, WM_LOG_TEXT, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
}

LPARAM UpdateSteps::ReadInstructions() {
    UpdatePlan& p = m_plan;
    p.url = UpdaterConfig::GetStr(UpdaterConfig::kUrl);
    p.activeTime = UpdaterConfig::GetStr(UpdaterConfig::kActiveTime);
    p.newVer = UpdaterConfig::GetStr(UpdaterConfig::kNewVer);
    p.prgPath = UpdaterConfig::GetStr(UpdaterConfig::kPrgPath);
    p.excutePath = UpdaterConfig::GetStr(UpdaterConfig::kExcutePath);
    p.downloadPath = UpdaterConfig::GetStr(UpdaterConfig::kDownloadPath);
    p.backup = p.prgPath + L"\\Backup";
    // The package and the unpack folder both lie in the download folder, so deleting that folder
    // removes them as well. With "\Dl" they are "\Dl\ZRPdaClient.zip" and "\Dl\Unzip".
    p.package = p.downloadPath + L"\\" + kPackageName;
    p.unzip = p.downloadPath + L"\\Unzip";
    // Has to precede every file operation, since the paths come straight from the ini file.
    std::wstring bad = CheckPlan(p);
    if (!bad.empty()) {
        Log(L"更新信息无效: " + bad);
        UpdaterConfig::SetInt(UpdaterConfig::kUpdateState, 2);
        return kInvalidInstructions;
    }
    // The launcher goes first: Windows does not let the executable of a running process be
    // overwritten.
    files::StopLauncher(p.excutePath);
    // A replacement cut short by a crash is completed before anything else.
    files::FinishPendingReplace(p.prgPath);
    // The state picks the controller's branch: 1 unpacks a package already fetched, 3 downloads
    // afresh, other values go to step 3. kInvalidInstructions is negative and so cannot be
    // mistaken for a state read from the file.
    return UpdaterConfig::GetInt(UpdaterConfig::kUpdateState);
}

// Step 3 takes a package that is already there as done, without using the network; if it is
// damaged, the check in step 6 finds out. Step 4 downloads with the existing file left in place,
// and step 5 deletes the whole folder first.
LPARAM UpdateSteps::Download(bool keepPartial, bool fromNothing) {
    if (!keepPartial && !fromNothing && files::FileExists(m_plan.package)) return 1;
    if (fromNothing) files::DeleteFolder(m_plan.downloadPath);
    // The result is not looked at, because the call also fails when the folder already exists.
    CreateDirectory(m_plan.downloadPath.c_str(), nullptr);
    CHttpDownFile down;
    down.SetNotifyWindow(m_notify);
    down.SetAttempts(3);
    if (down.StartDownloadSync(m_plan.url, m_plan.package) == 0) return 1;
    // Stored before the report, whose handling ends the updater.
    UpdaterConfig::SetInt(UpdaterConfig::kUpdateState, 2);
    return 0;
}

// Returns 1 for success and 0 for failure. A package that is not due yet is reported as step 10,
// which skips backup and replacement and leads to the closing message.
LPARAM UpdateSteps::DueCheckAndUnpack(int& reportAs) {
    reportAs = 6;
    // A missing time is replaced by one long past, so the package counts as due at once.
    std::wstring at = m_plan.activeTime.empty() ? std::wstring(kDefaultActiveTime) : m_plan.activeTime;
    SYSTEMTIME due{}, now{};
    GetLocalTime(&now);
    if (files::ParseTimeText(at, due)) {
        FILETIME d{}, n{};
        now.wMilliseconds = 0;
        now.wDayOfWeek = 0;
        SystemTimeToFileTime(&due, &d);
        SystemTimeToFileTime(&now, &n);
        // Both times are local, so no zone conversion is needed. At 07:59:59 a package due at
        // 08:00:00 has to wait; at 08:00:00 the comparison gives 0 and the installation goes on.
        if (CompareFileTime(&n, &d) < 0) {
            UpdaterConfig::SetInt(UpdaterConfig::kUpdateState, 1);
            reportAs = 10;
            return 1;
        }
    } else {
        Log(L"生效时间无效，立即安装: " + at);
    }
    if (!files::FileExists(m_plan.package)) return 0;
    // Files left by an earlier unpack would otherwise be installed together with the new ones.
    files::DeleteFolder(m_plan.unzip);
    // Every CRC is checked before the unpack, so a damaged package fails here.
    if (!CheckZipArchive(m_plan.package.c_str())) return 0;
    return UnzipToFolder(m_plan.package.c_str(), m_plan.unzip.c_str()) ? 1 : 0;
}

void UpdateSteps::Run(int step) {
    switch (step) {
        case 2:
            Report(2, ReadInstructions());
            break;
        case 3:
            Report(3, Download(false, false));
            break;
        case 4:
            Report(4, Download(true, false));
            break;
        case 5:
            Report(5, Download(true, true));
            break;
        case 6: {
            int as = 6;
            LPARAM r = DueCheckAndUnpack(as);
            Report(as, r);
            break;
        }
        case 7:
            Report(7, files::BackUp(m_plan.prgPath, m_plan.backup) ? 1 : 0);
            break;
        case 8:
            Report(8, files::ReplaceFiles(m_plan.unzip, m_plan.prgPath) ? 1 : 0);
            break;
        case 9:
            files::DeleteFolder(m_plan.downloadPath);
            // Only the removal of the backup decides the result reported.
            Report(9, files::DeleteFolder(m_plan.backup) ? 1 : 0);
            break;
        case 10: {
            UpdaterConfig::SetStr(UpdaterConfig::kSoftVersion, m_plan.newVer);
            // The version is written before the state returns to 0. A failed write of the state
            // gives 0, which the controller treats as a failed update.
            int stored = UpdaterConfig::SetInt(UpdaterConfig::kUpdateState, 0);
            Report(10, stored);
            break;
        }
        case 11: {
            bool ok = files::CopyFolderFiles(m_plan.backup, m_plan.prgPath, files::kRollback);
            // Stored before the report, because its handling restarts the launcher and ends the
            // dialog.
            UpdaterConfig::SetInt(UpdaterConfig::kUpdateState, 2);
            Report(11, ok ? 1 : 0);
            break;
        }
        default:
            break;
    }
}

// Runs when the last owner lets go, so no handle is closed while the thread still waits on it.
CUpdateWorker::State::~State() {
    for (auto& e : events)
        if (e) CloseHandle(e);
}

CUpdateWorker::CUpdateWorker(HWND dialog) : m_state(std::make_shared<State>(dialog)) {
    // Auto-reset events: one wait takes one signal, and setting an event twice before it is taken
    // runs its step once.
    for (auto& e : m_state->events) e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    // The thread gets its own reference through this heap copy and frees it itself. If no thread
    // was created, it is freed here.
    auto* held = new std::shared_ptr<State>(m_state);
    m_thread = CreateThread(nullptr, 0, ThreadMain, held, 0, &m_threadId);
    if (!m_thread) delete held;
}

CUpdateWorker::~CUpdateWorker() {
    // The worker is told to go; one still inside a step ends with it later.
    Signal(1);
    // The wait is bounded because a download can last much longer. Closing the handle does not
    // stop the thread, which keeps the state alive through its own reference.
    if (m_thread) {
        WaitForSingleObject(m_thread, 2000);
        CloseHandle(m_thread);
    }
}

int CUpdateWorker::Signal(int event) {
    if (event < 0 || event >= 12 || !m_state->events[event]) return 0;
    SetEvent(m_state->events[event]);
    return 1;
}

DWORD WINAPI CUpdateWorker::ThreadMain(LPVOID param) {
    std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(param));
    State& w = **held;
    // The dialog signals step 2 during this second; the event stays set and is picked up by the
    // first wait.
    Sleep(1000);
    for (;;) {
        // When several events are set, the lowest index is returned, so the stop events 0 and 1 go
        // before any waiting step. A timeout matches no test below and simply waits again.
        DWORD r = WaitForMultipleObjects(12, w.events, FALSE, 1000);
        if (r == WAIT_OBJECT_0) {
            SetEvent(w.events[1]);
            return 0;
        }
        if (r == WAIT_OBJECT_0 + 1) return 0;
        if (r >= WAIT_OBJECT_0 + 2 && r < WAIT_OBJECT_0 + 12) w.steps.Run((int)(r - WAIT_OBJECT_0));
    }
}

// Called while the worker is blocked in its send, so a step signalled here starts only after this
// method has returned. That is why Signal may stand before Log or even before a Box that waits for
// the user.
void StepController::OnReport(int step, LPARAM r) {
    ControllerHost& h = m_host;
    switch (step) {
        case 2:
            if (r == kInvalidInstructions) {
                h.Log(L"获取更新信息失败");
                h.Box(L"程序更新失败");
                h.Restart();
                h.End();
                return;
            }
            h.Log(L"获得更新信息成功");
            if (r == 1) {
                h.Signal(6);
                h.Log(L"开始解压安装包");
            } else if (r == 3) {
                h.Signal(5);
                h.Log(L"重新下载安装包");
            } else {
                h.Signal(3);
                h.Log(L"开始下载安装包");
            }
            return;
        case 3:
        case 4:
        case 5:
            if (r == 1) {
                h.Log(L"下载安装包成功");
                h.Signal(6);
                h.Log(L"开始解压程序安装包");
            } else {
                h.Log(L"下载安装包失败");
                h.Box(L"请确定网络是否正常！或将此信息反馈给推广专员");
                h.End();
            }
            return;
        case 6:
            if (r == 1) {
                h.Log(L"解压程序安装包成功");
                // Never taken back: from here on the dialog ends only through End calls made by
                // this controller.
                m_locked = true;
                h.Signal(7);
                h.Log(L"开始备份原始程序");
                return;
            }
            // The counter is not reset between downloads. Failure 1 leads to step 4, failures 2
            // and 3 to step 5, and failure 4 gives up.
            if (m_unpackFailures == 0) {
                h.Log(L"解压程序安装包失败1次");
                h.Signal(4);
                h.Log(L"开始续传下载安装包");
            } else if (m_unpackFailures == 1) {
                h.Log(L"解压程序安装包失败2次");
                h.Signal(5);
                h.Log(L"开始重新下载安装包");
            } else if (m_unpackFailures == 2) {
                h.Log(L"解压程序安装包失败3次");
                h.Box(L"解压程序安装包失败，是否继续重新下载？");
                h.Signal(5);
                h.Log(L"开始重新下载安装包");
            } else {
                h.Log(L"解压程序安装包失败4次");
                // Recorded as failed, so the launcher does not hand over again and again.
                UpdaterConfig::SetInt(UpdaterConfig::kUpdateState, 2);
                h.Box(L"解压程序安装包失败，请将错误信息反馈给推广专员。");
                h.Restart();
                h.End();
            }
            ++m_unpackFailures;
            return;
        case 7:
            if (r == 1) {
                h.Log(L"备份原始程序成功");
            } else {
                h.Log(L"备份原始程序失败");
                h.Box(L"备份原始程序失败，是否继续更新？");
            }
            h.Signal(8);
            h.Log(L"开始替换新程序");
            return;
        case 8:
            if (r == 1) {
                h.Log(L"替换新程序成功");
                h.Signal(9);
                h.Log(L"开始清理安装文件");
            } else {
                h.Signal(11);
                h.Log(L"替换新程序失败,开始回滚");
            }
            return;
        case 9:
            if (r == 1) {
                h.Log(L"清理安装文件成功");
                h.Signal(10);
            } else {
                h.Log(L"清理安装文件失败");
                h.Signal(10);
                h.Box(L"请手动删除Backup、DownLoad文件夹！");
            }
            h.Log(L"开始注册程序更新信息");
            return;
        case 10: {
            if (r != 1) {
                h.Log(L"程序更新失败");
                h.Box(L"程序更新失败");
                h.End();
                return;
            }
            // Two roads lead here, told apart by the stored state: 1 was set by step 6 for a
            // package not yet due, 0 by step 10 after an installation.
            int state = UpdaterConfig::GetInt(UpdaterConfig::kUpdateState);
            if (state == 1) {
                h.Log(L"程序下载成功");
                h.Box(L"程序下载成功，生效时间为:" + UpdaterConfig::GetStr(UpdaterConfig::kActiveTime));
            } else if (state == 0) {
                h.Log(L"程序更新成功");
                h.Box(L"程序更新成功，已升级至" + UpdaterConfig::GetStr(UpdaterConfig::kNewVer));
            } else {
                h.Log(L"程序更新失败");
            }
            h.Restart();
            h.End();
            return;
        }
        case 11:
            if (r == 1) {
                h.Log(L"程序回滚成功");
                h.Box(L"程序更新失败，回滚成功，请联系推广专员反馈问题！");
            } else {
                h.Log(L"程序回滚失败");
                h.Box(L"程序更新失败，回滚失败，请联系推广专员反馈问题！");
            }
            h.Restart();
            h.End();
            return;
        default:
            return;
    }
}

}  // namespace updater
