// The common module driven directly: its object made from the code linked
// into the test, a stand-in platform that docks the views into a 240 x 320
// frame window the way the real frame lays them out, and the frame's
// messages sent to the views as the frame passes them on.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CZrCommonModule.h"
#include "ZrMessageDef.h"
#include "oslayer/dialog.h"
#include "test_window.h"
#include "testsupport/device_root.h"

namespace sharedui_test {

inline UINT ToUint(HWND hwnd) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(hwnd)); }
inline HWND ToHwnd(UINT value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }

// Everything waiting for this thread, paints and due timers included.
inline void Pump() {
    MSG msg;
    // Dispatching can invalidate windows and painting can post messages, so queue and paints are
    // drained in turn; four rounds bound the exchange.
    for (int round = 0; round < 4; ++round) {
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        oslayer::window::PaintPending();
    }
}

inline std::vector<std::wstring> BoxTexts() {
    std::vector<std::wstring> texts;
    for (const auto& box : oslayer::dialog::BoxLog()) texts.push_back(box.text);
    return texts;
}

// The screen's colour at a client point of the window.
inline COLORREF Pixel(HWND hwnd, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(hwnd, &pt);
    // The device context of the whole screen takes screen coordinates, hence the conversion above;
    // a window lying over the point gives its own colour.
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, pt.x, pt.y);
    ReleaseDC(nullptr, screen);
    return c;
}

inline std::wstring WindowText(HWND hwnd) {
    wchar_t text[1024] = {};
    GetWindowText(hwnd, text, 1024);
    return text;
}

inline std::string GalleryFile(const std::string& name) {
    std::filesystem::create_directories(SHAREDUI_GALLERY_DIR);
    return std::string(SHAREDUI_GALLERY_DIR) + "/" + name;
}

// The platform as the module sees it: IZrPlatform and IZrMainFrame.
class FakePlatform : public oslayer::comserver::DispatchImpl<IZrPlatform> {
public:
    struct Dock {
        std::string kind;
        HWND view;
    };

    explicit FakePlatform(HWND frame) : m_frame(frame), m_mainFrame(this) {}

    // Platform and frame are one COM identity with one count, since the frame object forwards its
    // queries here. With frameAnswers off, a request for the frame ends in E_NOINTERFACE and a
    // null output, which plays a platform whose frame cannot be found.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZrPlatform)
            *ppv = static_cast<IZrPlatform*>(this);
        else if (riid == IID_IZrMainFrame && frameAnswers)
            *ppv = &m_mainFrame;
        if (!*ppv) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    // Reaching zero deletes nothing: the fixture's unique_ptr owns the object. Counting starts at
    // 0, so refs is exactly the number of references others hold.
    ULONG Release() override { return --refs; }

    HRESULT get_UserInfo(IZrUserInfo**) override { return E_NOTIMPL; }
    HRESULT DockView(UINT, BSTR) override { return Note("view", 0); }
    HRESULT CallModule(CLSID, ULONG, ULONG, BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT EndView(UINT) override { return E_NOTIMPL; }
    HRESULT DockTestView(UINT) override { return E_NOTIMPL; }
    // The three areas fill the frame without overlap: rows 0 to 22 for the title, 22 to 298 for
    // the middle, 298 to 320 for the status bar.
    HRESULT DockTitleView(UINT h) override { return Place(Note("title", h), h, {0, 0, 240, 22}, true); }
    HRESULT DockStatusView(UINT h) override { return Place(Note("status", h), h, {0, 298, 240, 320}, true); }
    // Placed but not shown, so the wait view keeps whatever visibility the module gave it.
    HRESULT DockWaitView(UINT h) override { return Place(Note("wait", h), h, {0, 22, 240, 298}, false); }
    HRESULT DockModUpdateView(UINT h) override { return Place(Note("modupdate", h), h, {0, 22, 240, 298}, true); }

    std::vector<Dock> docks;
    ULONG refs = 0;
    bool frameAnswers = true;

private:
    class MainFrame : public oslayer::comserver::DispatchImpl<IZrMainFrame> {
    public:
        explicit MainFrame(FakePlatform* owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_owner->QueryInterface(riid, ppv); }
        ULONG AddRef() override { return m_owner->AddRef(); }
        ULONG Release() override { return m_owner->Release(); }
        HRESULT get_FrameWnd(UINT* pVal) override {
            *pVal = ToUint(m_owner->m_frame);
            return S_OK;
        }

    private:
        FakePlatform* m_owner;
    };

    // Logs the call before any placement, so docks holds null handles too and keeps the order in
    // which the module docked.
    HRESULT Note(const char* kind, UINT h) {
        docks.push_back({kind, ToHwnd(h)});
        return S_OK;
    }
    HRESULT Place(HRESULT hr, UINT h, RECT rc, bool show) {
        HWND view = ToHwnd(h);
        // A null view is an expected case, when a key docks before key 1 has made the windows; it
        // is logged and still answered with S_OK.
        if (!view) return hr;
        // The rectangle holds edges, the call wants a size: {0, 298, 240, 320} becomes 240 x 22 at
        // row 298.
        SetWindowPos(view, HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : 0));
        return hr;
    }

    HWND m_frame;
    MainFrame m_mainFrame;
};

class SharedUITest : public ::testing::Test {
protected:
    using Module = oslayer::comserver::Object<CZrCommonModule>;

    void SetUp() override {
        // The window is given the address of the handler member, so it must be destroyed before
        // the fixture goes. WS_CLIPCHILDREN keeps the frame's own painting off the docked views.
        frame = testwin::Make(&frameHandler, nullptr, WS_VISIBLE | WS_CLIPCHILDREN, L"frame");
        ASSERT_NE(frame, nullptr);
        MoveWindow(frame, 0, 0, 240, 320, TRUE);
        platform = std::make_unique<FakePlatform>(frame);
        ASSERT_EQ(Module::Create(&module), S_OK);
    }

    void TearDown() override {
        // A test that releases the module itself must set the pointer to null, or it would be
        // released twice.
        if (module) {
            module->StartFunc(255, 0, nullptr, nullptr);
            module->Release();
        }
        module = nullptr;
        if (IsWindow(frame)) DestroyWindow(frame);
        Pump();
        oslayer::dialog::SetAutoAnswer({});
    }

    // SetApplication and the start-up keys the platform gives.
    void Start() {
        module->SetApplication(platform.get());
        // A failed ASSERT leaves only Start, not the calling test. Key 1 has to come first: keys 2
        // and 3 before it would dock null windows.
        ASSERT_EQ(module->StartFunc(1, 0, nullptr, nullptr), S_OK);
        ASSERT_EQ(module->StartFunc(2, 0, nullptr, nullptr), S_OK);
        ASSERT_EQ(module->StartFunc(3, 0, nullptr, nullptr), S_OK);
        Pump();
    }

    CTitleView& Title() { return module->TitleView(); }
    CStatusView& Status() { return module->StatusView(); }
    CWaitView& Wait() { return module->WaitView(); }

    LRESULT ToStatus(UINT code, LPARAM value) {
        return SendMessage(Status().m_hWnd, WM_STATUS_NOTIFY, code, value);
    }
    // The icon is used without a null check, so the id must be one the status bar has.
    int IconState(int id) { return Status().Icon(id)->State(); }

    std::vector<MSG> FrameMessages(UINT msg) {
        std::vector<MSG> out;
        for (const MSG& m : frameMessages)
            if (m.message == msg) out.push_back(m);
        return out;
    }

    testwin::Handler frameHandler = [this](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg >= WM_MODULE_NOTIFY && msg <= WM_TITLE_COUNTER_INC) {
            // The raw lParam is stored as it came. For a tip it points to a string freed a few
            // lines below, so tests read the text from tips and not from here.
            frameMessages.push_back({hwnd, msg, wParam, lParam, 0, {0, 0}});
            // A tip's text is the frame's to free.
            if (msg == WM_MODULE_NOTIFY && HIWORD(wParam) == TIP_TAG) {
                const auto tip = reinterpret_cast<BSTR>(lParam);
                // Copied by its BSTR length before it is freed; a null tip becomes an empty
                // string, so tips still counts it.
                tips.emplace_back(tip ? std::wstring(tip, SysStringLen(tip)) : std::wstring());
                SysFreeString(tip);
            }
            return 0;
        }
        if (msg == WM_ERASEBKGND) return 1;
        if (msg == WM_PAINT) {
            // BeginPaint validates the update region; without it WM_PAINT would come again and
            // Pump's inner loop would not run dry.
            PAINTSTRUCT ps{};
            HDC hdc = BeginPaint(hwnd, &ps);
            RECT rc{};
            GetClientRect(hwnd, &rc);
            HBRUSH brush = CreateSolidBrush(RGB(246, 246, 254));
            FillRect(hdc, &rc, brush);
            DeleteObject(brush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };

    HWND frame = nullptr;
    std::unique_ptr<FakePlatform> platform;
    Module* module = nullptr;
    std::vector<MSG> frameMessages;
    std::vector<std::wstring> tips;
};

}  // namespace sharedui_test
