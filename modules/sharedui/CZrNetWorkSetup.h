// The network choice over the status band: WIFI or GPRS, kept in
// McConfig.ini, brought up by a worker thread that tells the user through
// tips how it went.
#pragma once

#include <windows.h>

#include <oslayer/winlib.h>

#include <atomic>
#include <string>

#include "CFdxButton.h"
#include "SharedUIResources.h"

class CZrNetWorkSetup : public CDialogImpl<CZrNetWorkSetup> {
public:
    enum { IDD = sharedui::IDD_NETSETUP };
    static constexpr int kTypeWlan = 1;
    static constexpr int kTypeGprs = 2;
    static constexpr UINT kTipSound = 106;
    // The McConfig.ini value that names the address the open sequence pings.
    static constexpr const wchar_t* kProbeSection = L"DEVICE_INFO";
    static constexpr const wchar_t* kProbeKey = L"DEVICE_PROBEIP";
    static constexpr const wchar_t* kDefaultProbeAddress = L"127.0.0.1";

    CZrNetWorkSetup() = default;
    // Stops the worker (an open sequence under way finishes first).
    ~CZrNetWorkSetup() override;
    CZrNetWorkSetup(const CZrNetWorkSetup&) = delete;
    CZrNetWorkSetup& operator=(const CZrNetWorkSetup&) = delete;

    BEGIN_MSG_MAP(CZrNetWorkSetup)
        MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
        MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
        MESSAGE_HANDLER(WM_PAINT, OnPaint)
        COMMAND_ID_HANDLER(sharedui::IDC_NET_WIFI, OnWifi)
        COMMAND_ID_HANDLER(sharedui::IDC_NET_GPRS, OnGprs)
        COMMAND_ID_HANDLER(sharedui::IDC_NET_OK, OnOk)
    END_MSG_MAP()

    HINSTANCE GetResourceInstance() { return sharedui::ResourceInstance(); }

    int SelectedType() const { return m_selectedType.load(); }
    // The tip texts of a failed open: what failed, why, and the plea to retry.
    static std::wstring FailureText(int selectedType, int result);
    static std::wstring ProbeAddress();

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
    LRESULT OnWifi(WORD, WORD, HWND, BOOL&);
    LRESULT OnGprs(WORD, WORD, HWND, BOOL&);
    LRESULT OnOk(WORD, WORD, HWND, BOOL&);
    void InitialSelection();
    void PostNetworkState(LPARAM state);
    void Stop();
    static DWORD WINAPI WorkerProc(LPVOID param);
    void OpenSequence();

    CFdxButton m_wifi;
    CFdxButton m_gprs;
    std::atomic<int> m_selectedType{-1};
    HANDLE m_worker = nullptr;
    HANDLE m_exitEvent = nullptr;
    HANDLE m_openEvent = nullptr;
};
