// The common module's COM object: it creates the frame's fixed views,
// hands them to the platform for docking and tears them down again.
#pragma once

#include <windows.h>

#include <oslayer/comserver.h>

#include "CBluetoothDlg.h"
#include "CModUpdateView.h"
#include "CStatusView.h"
#include "CTitleView.h"
#include "CWaitView.h"
#include "TarnIf.h"

// The coclass's own interface of SharedUILib; it adds nothing to IDispatch.
struct IZrCommonModule : IDispatch {};

namespace sharedui {
oslayer::comserver::ServerModule& Server();
}

class CZrCommonModule : public oslayer::comserver::DispatchImpl<IZrModule> {
public:
    static constexpr ULONG kVersion = ZrPackVersion(1, 0, 0, 3);
    static constexpr const wchar_t* kName = L"公共模块";
    // The module whose tasks and task types go at unload.
    static constexpr const char* kTaskModule = "Business";

    static oslayer::comserver::ServerModule& Server() { return sharedui::Server(); }
    void* FindInterface(REFIID riid);

    HRESULT get_Name(BSTR* pVal) override;
    HRESULT get_Version(ULONG* pVal) override;
    HRESULT get_VersionStr(BSTR* pVal) override;
    HRESULT SetApplication(IDispatch* lpDispatch) override;
    HRESULT StartFunc(ULONG ulFuncKey, ULONG ulParam, BSTR bstrParam, VARIANT* pVarExchange) override;

    CTitleView& TitleView() { return m_titleView; }
    CStatusView& StatusView() { return m_statusView; }
    CWaitView& WaitView() { return m_waitView; }
    CModUpdateView& ModUpdateView() { return m_modUpdateView; }
    CBluetoothDlg& BluetoothDialog() { return m_bluetoothDlg; }

protected:
    CZrCommonModule() = default;
    ~CZrCommonModule() = default;

private:
    // The frame window from the platform, null when it cannot tell.
    HWND QueryFrame();
    void CreateViews();
    HRESULT StartModUpdate();
    HRESULT Unload();

    // The standard lock of a free-threaded object; nothing of ours takes it.
    struct ObjectLock {
        ObjectLock() { InitializeCriticalSection(&section); }
        ~ObjectLock() { DeleteCriticalSection(&section); }
        CRITICAL_SECTION section;
    };
    struct PlatformRef {
        ~PlatformRef() { Reset(nullptr); }
        void Reset(IZrPlatform* next) {
            if (p) p->Release();
            p = next;
        }
        IZrPlatform* p = nullptr;
    };

    // Members go in reverse order: the views (Bluetooth dialog first, title
    // view last), then the platform reference, then the lock.
    ObjectLock m_lock;
    PlatformRef m_platform;
    HWND m_frame = nullptr;
    CTitleView m_titleView;
    CStatusView m_statusView;
    CWaitView m_waitView;
    CModUpdateView m_modUpdateView;
    CBluetoothDlg m_bluetoothDlg;
};
