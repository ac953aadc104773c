// The updater's one full-screen dialog: progress, status line and the log of
// the update; it runs the step controller.
#pragma once

#include <memory>
#include <string>

#include "UpdateWorker.h"
#include "windows.h"

namespace updater {

constexpr int IDC_PROGRESS = 1000;
constexpr int IDC_STATUS = 1001;
constexpr int IDC_LOG = 1002;

class CUpdaterDlg : public ControllerHost {
public:
    CUpdaterDlg();
    ~CUpdaterDlg() override;
    // Runs the dialog modally; returns when the controller (or OK/Cancel
    // before the backup) ends it.
    INT_PTR DoModal();
    HWND Window() const { return m_hwnd; }

    void Log(const std::wstring& text) override;
    void Box(const std::wstring& text) override;
    void Signal(int event) override;
    void Restart() override;
    void End() override;

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    INT_PTR Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void SetProgress(DWORD done);

    HWND m_hwnd = nullptr;
    DWORD m_total = 0;
    std::unique_ptr<CUpdateWorker> m_worker;
    StepController m_controller;
};

// The program: the dialog for the whole run.
int UpdaterMain();

}  // namespace updater
