// A module for the platform's tests. Created as the common module it makes
// and docks plain title, status, wait and module-update views; as the system
// module a login and a logout view; as a business module one view. Every
// view notes the frame messages that reach it.
#include <windows.h>

#include <cwctype>

#include <oslayer/comserver.h>

#include "TarnIf.h"
#include "TestModuleState.h"
#include "ZrMessageDef.h"

using namespace oslayer::comserver;

namespace {

DEFINE_GUID(CLSID_SortingModule, 0x82D76ABC, 0x2B51, 0x49B6, 0xAB, 0xA1, 0x9D, 0x2B, 0x09, 0xFA, 0x50, 0x02);
DEFINE_GUID(CLSID_AssetModule, 0xCC6FF11D, 0x17C4, 0x4AB4, 0xBA, 0x5E, 0xBB, 0xE6, 0x34, 0xD9, 0x6D, 0x1B);

// Built on first use and shared by all roles made from this loaded library.
// PlatformTestModuleState hands out its address, so it must stay one static object.
TestModuleState& State() {
    static TestModuleState state;
    return state;
}

ServerModule& Server() {
    static ServerModule server;
    return server;
}

// The platform's interfaces carry window handles as UINT. Going through uintptr_t makes the change
// of width explicit; ToUint keeps the low 32 bits.
HWND ToHwnd(UINT value) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(value)); }
UINT ToUint(HWND hwnd) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(hwnd)); }

// The window text is the name given to MakeView and serves as the view's identity in painting and
// in the message log. Names beyond 63 characters would be cut.
std::wstring Name(HWND hwnd) {
    wchar_t text[64] = {};
    GetWindowText(hwnd, text, 64);
    return text;
}

// The wait commands whose lParam is read as a string pointer. For other kinds lParam is logged as
// a number and must not be dereferenced.
bool WaitText(WPARAM kind) { return kind == 1 || kind == 4 || kind == 8 || kind == 22 || kind == 50; }

void Paint(HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const std::wstring name = Name(hwnd);
    const bool band = name == L"title" || name == L"status";
    HBRUSH brush = CreateSolidBrush(band ? RGB(56, 60, 100) : RGB(246, 246, 254));
    FillRect(hdc, &rc, brush);
    DeleteObject(brush);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, band ? RGB(255, 255, 255) : RGB(0, 0, 0));
    auto* title = reinterpret_cast<std::wstring*>(GetWindowLong(hwnd, GWL_USERDATA));
    // The title view shows the last WM_TITLE_TEXT it received, the status view stays blank, and
    // other views show their own name.
    std::wstring text = name == L"title" && title ? *title : name == L"status" ? L"" : name;
    rc.left += 5;
    DrawText(hdc, text.c_str(), -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    EndPaint(hwnd, &ps);
}

LRESULT ViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The test relies on the message constants lying in one run: whatever falls between the two
    // ends is logged and answered with 0, without reaching DefWindowProc.
    if (msg >= WM_MODULE_NOTIFY && msg <= WM_TITLE_COUNTER_INC) {
        TestModuleMessage m{Name(hwnd), msg, wParam, lParam, {}};
        const wchar_t* text = nullptr;
        // Which parameter holds a text pointer depends on the message, and for WM_MODULE_NOTIFY
        // also on wParam. A new message that carries text needs its own branch, or it is logged
        // with an empty text.
        if (msg == WM_MODULE_NOTIFY && (HIWORD(wParam) == TIP_TAG || wParam == SCAN_RESULT))
            text = reinterpret_cast<const wchar_t*>(lParam);
        else if (msg == WM_TITLE_COUNTER || msg == WM_TITLE_COUNTER_INC)
            text = reinterpret_cast<const wchar_t*>(wParam);
        else if (msg == WM_TITLE_TEXT)
            text = reinterpret_cast<const wchar_t*>(lParam ? lParam : static_cast<LPARAM>(wParam));
        else if (msg == WM_WAIT_COMMAND && WaitText(wParam))
            text = reinterpret_cast<const wchar_t*>(lParam);
        // A null pointer leaves the text empty; a std::wstring cannot be assigned from null.
        if (text) m.text = text;
        State().messages.push_back(m);
        if (msg == WM_TITLE_TEXT) {
            // The string is attached only after CreateWindowEx returns, so a message handled
            // during creation finds null here.
            if (auto* title = reinterpret_cast<std::wstring*>(GetWindowLong(hwnd, GWL_USERDATA))) *title = m.text;
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        if (msg == WM_MODULE_NOTIFY && m.view == L"modupdate") {
            // Like the common module's box: it closes on the result and tells its parent.
            PostMessage(GetParent(hwnd), WM_UPDATE_DONE, wParam, lParam);
            // Destruction comes after the post because GetParent needs a live window. WM_NCDESTROY
            // runs inside this call, so the title string is already freed when it returns.
            DestroyWindow(hwnd);
        }
        return 0;
    }
    switch (msg) {
    case WM_ERASEBKGND:
        // Claiming the background as erased avoids flicker; Paint fills the whole client area
        // itself.
        return 1;
    case WM_PAINT:
        Paint(hwnd);
        return 0;
    // This is the last message a window gets, so the string made in MakeView is freed here. If
    // none was attached, deleting null does nothing.
    case WM_NCDESTROY:
        delete reinterpret_cast<std::wstring*>(GetWindowLong(hwnd, GWL_USERDATA));
        SetWindowLong(hwnd, GWL_USERDATA, 0);
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wParam, lParam);
    }
}

HWND MakeView(const wchar_t* name, HWND parent, bool visible) {
    // The static initialiser registers the window class on the first call only; registering the
    // same name again would fail.
    static const bool registered = [] {
        WNDCLASS wc{};
        wc.lpfnWndProc = ViewProc;
        wc.lpszClassName = L"PlatformTestView";
        return RegisterClass(&wc) != 0;
    }();
    (void)registered;
    HWND view = CreateWindowEx(0, L"PlatformTestView", name, WS_CHILD | (visible ? WS_VISIBLE : 0u), 0, 0, 240, 40,
                               parent, nullptr, nullptr, nullptr);
    // A failed creation returns null and leaves the recorded views unchanged. On success the
    // window owns the new string until WM_NCDESTROY.
    if (view) {
        SetWindowLong(view, GWL_USERDATA, reinterpret_cast<LONG_PTR>(new std::wstring()));
        State().views.emplace_back(name, view);
    }
    return view;
}

// One implementation plays all the roles: m_role decides what Run and Unload do. Construction and
// destruction keep the shared log and the live count in step, so tests can see leaked modules.
class TestModuleBase : public DispatchImpl<IZrModule> {
public:
    static ServerModule& Server() { return ::Server(); }

    void* FindInterface(REFIID riid) {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IZrModule) return static_cast<IZrModule*>(this);
        return nullptr;
    }

    HRESULT get_Name(BSTR* pVal) override {
        if (!pVal) return E_POINTER;
        *pVal = SysAllocString(m_role);
        return S_OK;
    }
    HRESULT get_Version(ULONG* pVal) override {
        if (!pVal) return E_POINTER;
        *pVal = ZrPackVersion(1, 0, 0, 1);
        return S_OK;
    }
    HRESULT get_VersionStr(BSTR* pVal) override {
        if (!pVal) return E_POINTER;
        *pVal = SysAllocString(L"1.0.0.1");
        return S_OK;
    }
    // The old reference is dropped before the new one is taken, so a null argument simply detaches
    // the module. QueryInterface supplies the new reference, and heldApplications rises only when
    // it succeeds; the result is S_OK either way.
    HRESULT SetApplication(IDispatch* lpDispatch) override {
        if (m_platform) {
            m_platform->Release();
            m_platform = nullptr;
            --State().heldApplications;
        }
        if (lpDispatch && SUCCEEDED(lpDispatch->QueryInterface(IID_IZrPlatform, reinterpret_cast<void**>(&m_platform))))
            ++State().heldApplications;
        return S_OK;
    }
    HRESULT StartFunc(ULONG ulFuncKey, ULONG ulParam, BSTR bstrParam, VARIANT*) override {
        // Logged before any check, so calls that then fail are seen too. A null BSTR is a valid
        // empty string and becomes an empty text.
        State().calls.push_back({m_role, ulFuncKey, ulParam, bstrParam ? bstrParam : L""});
        // Unloading is handled before the platform check, so it works after the application was
        // taken away. Run depends on that check, since it uses m_platform without testing it.
        if (ulFuncKey == 255) return Unload();
        if (!m_platform) return E_UNEXPECTED;
        return Run(ulFuncKey);
    }

protected:
    // The role pointer is kept, not copied, so it must point to static storage, as the arrays
    // passed to TestModule do.
    explicit TestModuleBase(const wchar_t* role) : m_role(role) {
        State().created.push_back(role);
        ++State().liveObjects;
    }
    ~TestModuleBase() {
        if (m_platform) {
            m_platform->Release();
            --State().heldApplications;
        }
        State().released.push_back(m_role);
        --State().liveObjects;
    }

    // If the interface or the frame window is unavailable, hwnd stays 0 and the result is a null
    // handle.
    HWND Frame() {
        IZrMainFrame* frame = nullptr;
        UINT hwnd = 0;
        if (SUCCEEDED(m_platform->QueryInterface(IID_IZrMainFrame, reinterpret_cast<void**>(&frame)))) {
            frame->get_FrameWnd(&hwnd);
            frame->Release();
        }
        return ToHwnd(hwnd);
    }
    HRESULT Dock(HRESULT hr) {
        State().lastDock = hr;
        return hr;
    }

    HRESULT Run(ULONG key) {
        const std::wstring role = m_role;
        if (role == L"common") {
            switch (key) {
            // Key 1 makes three views but docks only the title; keys 2 and 3 dock the other two.
            // They must therefore follow key 1, otherwise they pass handle 0.
            case 1:
                m_views[0] = MakeView(L"title", Frame(), true);
                m_views[1] = MakeView(L"status", Frame(), true);
                m_views[2] = MakeView(L"wait", Frame(), false);
                return Dock(m_platform->DockTitleView(ToUint(m_views[0])));
            case 2:
                return Dock(m_platform->DockStatusView(ToUint(m_views[1])));
            case 3:
                return Dock(m_platform->DockWaitView(ToUint(m_views[2])));
            case 4:
                m_views[3] = MakeView(L"modupdate", Frame(), false);
                return Dock(m_platform->DockModUpdateView(ToUint(m_views[3])));
            default:
                return E_NOTIMPL;
            }
        }
        // For the system role key 2 means logout and any other key login. A business module
        // ignores the key and names its view after its role.
        const wchar_t* name = role == L"system" ? (key == 2 ? L"logout" : L"login") : m_role;
        const wchar_t* title = role == L"system" ? (key == 2 ? L"注销" : L"登录--test") : L"分拣扫描";
        HWND view = MakeView(name, Frame(), false);
        BSTR text = SysAllocString(title);
        HRESULT hr = Dock(m_platform->DockView(ToUint(view), text));
        // The caller keeps ownership of a BSTR passed in, so it is freed here once the call
        // returns.
        SysFreeString(text);
        return hr;
    }

    HRESULT Unload() {
        if (std::wstring(m_role) != L"common") return S_OK;
        for (HWND& view : m_views) {
            // The handle may already be dead, since the modupdate view destroys itself on a
            // result; IsWindow filters that out.
            if (view && IsWindow(view)) DestroyWindow(view);
            view = nullptr;
        }
        // The common role answers S_FALSE where the others answer S_OK, so a caller can tell the
        // two apart though both count as success.
        return S_FALSE;
    }

    const wchar_t* m_role;
    IZrPlatform* m_platform = nullptr;
    HWND m_views[4] = {};
};

// Passing the role as a template argument gives each role its own default-constructible type for
// MakeFactory. The argument must be a named array with static storage, as a string literal is not
// allowed there.
template <const wchar_t* Role>
class TestModule : public TestModuleBase {
public:
    TestModule() : TestModuleBase(Role) {}
};

constexpr wchar_t kCommon[] = L"common";
constexpr wchar_t kSystem[] = L"system";
constexpr wchar_t kSorting[] = L"sorting";
constexpr wchar_t kAsset[] = L"asset";

// Every copy of the library can create all four classes, whatever its file name; the name only
// decides which ones get registered.
constexpr ClassEntry kClassTable[] = {
    {&CLSID_ZrCommonModule, &MakeFactory<TestModule<kCommon>>},
    {&CLSID_ZrSystemModule, &MakeFactory<TestModule<kSystem>>},
    {&CLSID_SortingModule, &MakeFactory<TestModule<kSorting>>},
    {&CLSID_AssetModule, &MakeFactory<TestModule<kAsset>>},
};

// The classes the library registers follow the file it was installed as.
constexpr ClassRegistration kKestulClasses[] = {
    {&CLSID_ZrCommonModule, L"Test Common", L"PlatformTest.Common.1", L"PlatformTest.Common", L"Free", nullptr},
    {&CLSID_ZrSystemModule, L"Test System", L"PlatformTest.System.1", L"PlatformTest.System", L"Free", nullptr},
    {&CLSID_SortingModule, L"Test Sorting", L"PlatformTest.Sorting.1", L"PlatformTest.Sorting", L"Free", nullptr},
};
constexpr ClassRegistration kLumbryClasses[] = {
    {&CLSID_AssetModule, L"Test Asset", L"PlatformTest.Asset.1", L"PlatformTest.Asset", L"Free", nullptr},
};

ServerRegistration Registration(const void* self) {
    std::wstring path = LibraryPathOf(self);
    std::wstring lower = path;
    for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
    // The size test keeps the subtraction from wrapping on short paths. The suffix has 10
    // characters, so a path ending in Lumbry.DLL matches after lowercasing and registers the asset
    // class alone; other names get the three Kestul classes.
    const bool asset = lower.size() >= 10 && lower.compare(lower.size() - 10, 10, L"lumbry.dll") == 0;
    return asset ? ServerRegistration{path, nullptr, L"PlatformTest", kLumbryClasses, std::size(kLumbryClasses), nullptr}
                 : ServerRegistration{path, nullptr, L"PlatformTest", kKestulClasses, std::size(kKestulClasses), nullptr};
}

}  // namespace

#define TESTMODULE_EXPORT extern "C" __attribute__((visibility("default")))

TESTMODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return GetClassObject(kClassTable, std::size(kClassTable), clsid, riid, ppv);
}

TESTMODULE_EXPORT HRESULT DllCanUnloadNow() { return Server().CanUnloadNow(); }

TESTMODULE_EXPORT HRESULT DllRegisterServer() {
    return RegisterServer(Registration(reinterpret_cast<const void*>(&DllRegisterServer)));
}

TESTMODULE_EXPORT HRESULT DllUnregisterServer() {
    // The function's address only serves to find the file this code was loaded from, so both
    // exports resolve to the same path and the same class list.
    return UnregisterServer(Registration(reinterpret_cast<const void*>(&DllRegisterServer)));
}

TESTMODULE_EXPORT TestModuleState* PlatformTestModuleState() { return &State(); }
