// The system module's views as the platform shows them: the module object
// made as the platform makes it, given a stand-in platform whose frame is a
// 240 x 320 window with the views docked in its view area. Boxes are logged
// and answered by a list of answers.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include <oslayer/comserver.h>
#include <oslayer/dialog.h>

#include "CZrSystemModule.h"
#include "SystemTestSupport.h"
#include "TarnIf.h"

namespace viewtest {

struct Dock {
    HWND view = nullptr;
    std::wstring title;
};

// IZrPlatform and IZrMainFrame of the stand-in platform.
class FakePlatform : public oslayer::comserver::DispatchImpl<IZrPlatform>,
                     public oslayer::comserver::DispatchImpl<IZrMainFrame> {
public:
    explicit FakePlatform(HWND frame) : m_frame(frame) {}
    virtual ~FakePlatform() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override;

    HRESULT get_UserInfo(IZrUserInfo** pVal) override {
        if (pVal) *pVal = nullptr;
        return E_NOTIMPL;
    }
    HRESULT DockView(UINT hWnd, BSTR bstrTitle) override;
    HRESULT CallModule(CLSID, ULONG, ULONG, BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT EndView(UINT hWnd) override;
    HRESULT DockTestView(UINT) override { return E_NOTIMPL; }
    HRESULT DockTitleView(UINT) override { return E_NOTIMPL; }
    HRESULT DockStatusView(UINT) override { return E_NOTIMPL; }
    HRESULT DockWaitView(UINT) override { return E_NOTIMPL; }
    HRESULT DockModUpdateView(UINT) override { return E_NOTIMPL; }
    HRESULT get_FrameWnd(UINT* pVal) override;

    std::vector<Dock> docks;
    int endViews = 0;

private:
    HWND m_frame;
    ULONG m_refs = 1;
    HWND m_current = nullptr;
};

// The frame: records WM_MODULE_NOTIFY and passes task results on to the
// docked view, as the platform does.
class ViewTest : public systest::SystemTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every pending message of this thread, timers that are due, paint.
    void Pump();
    // Boxes shown since the last call, texts only.
    std::vector<std::wstring> Boxes();
    // Answers for the next boxes (IDOK for any box beyond them).
    void Answer(std::vector<int> answers);
    // Saves the frame into the gallery as <name>.png.
    void Screenshot(const std::string& name);
    // A task result as the frame passes it on to the current view.
    void Notify(UINT code, LPARAM value);
    // WM_MODULE_NOTIFY codes the frame received (not passed on).
    std::vector<systest::Notice> FrameCodes();
    // StartFunc with key 1: the login view.
    void StartFunc1();
    void Click(HWND view, int id);
    void Type(HWND view, int id, const std::wstring& text);
    std::wstring Text(HWND view, int id);
    HWND CurrentView() const { return docks().empty() ? nullptr : docks().back().view; }
    const std::vector<Dock>& docks() const { return m_platform->docks; }

    HWND m_frame = nullptr;
    FakePlatform* m_platform = nullptr;
    IZrModule* m_module = nullptr;
    CZrSystemModule* m_object = nullptr;
};

}  // namespace viewtest
