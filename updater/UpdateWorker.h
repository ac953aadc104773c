// The update worker (one thread running numbered steps, each reporting its
// result to the dialog by a synchronous send) and the step controller (on
// the dialog's thread: what follows each report).
#pragma once

#include <memory>
#include <string>

#include "windows.h"

namespace updater {

constexpr UINT WM_STEP_REPORT = WM_USER + 1;  // wParam step, lParam result
constexpr UINT WM_LOG_TEXT = WM_USER + 302;   // lParam a std::wstring* the dialog frees
// Step 2's report when the instructions are not safe to act on.
constexpr LPARAM kInvalidInstructions = -1;

// The instructions of [SOFT_INFO] and the paths made from them.
struct UpdatePlan {
    std::wstring url, activeTime, newVer, prgPath, excutePath, downloadPath;
    std::wstring backup, package, unzip;
};
// Empty when the paths are safe to delete and write below; else the reason.
std::wstring CheckPlan(const UpdatePlan& plan);

// Runs the steps; `notify` gets the reports, progress and log texts.
class UpdateSteps {
public:
    explicit UpdateSteps(HWND notify) : m_notify(notify) {}
    void Run(int step);
    const UpdatePlan& Plan() const { return m_plan; }

private:
    LPARAM ReadInstructions();
    LPARAM Download(bool keepPartial, bool fromNothing);
    LPARAM DueCheckAndUnpack(int& reportAs);
    void Report(int step, LPARAM result);
    void Log(const std::wstring& text);

    HWND m_notify;
    UpdatePlan m_plan;
};

class CUpdateWorker {
public:
    explicit CUpdateWorker(HWND dialog);
    ~CUpdateWorker();
    CUpdateWorker(const CUpdateWorker&) = delete;
    CUpdateWorker& operator=(const CUpdateWorker&) = delete;
    int Signal(int event);

private:
    // Shared with the thread, which may still be inside a step (a download)
    // when the dialog goes: whichever lets go last frees it.
    struct State {
        explicit State(HWND dialog) : steps(dialog) {}
        ~State();
        HANDLE events[12] = {};
        UpdateSteps steps;
    };
    static DWORD WINAPI ThreadMain(LPVOID state);
    std::shared_ptr<State> m_state;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
};

// What the controller does to the world; the dialog implements it.
class ControllerHost {
public:
    virtual ~ControllerHost() = default;
    virtual void Log(const std::wstring& text) = 0;
    virtual void Box(const std::wstring& text) = 0;
    virtual void Signal(int event) = 0;
    virtual void Restart() = 0;
    virtual void End() = 0;
};

class StepController {
public:
    explicit StepController(ControllerHost& host) : m_host(host) {}
    void OnReport(int step, LPARAM result);
    // From the backup on, OK and Cancel must not end the updater half-way.
    bool Locked() const { return m_locked; }
    int UnpackFailures() const { return m_unpackFailures; }

private:
    ControllerHost& m_host;
    int m_unpackFailures = 0;
    bool m_locked = false;
};

}  // namespace updater
