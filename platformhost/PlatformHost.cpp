/*
 * Ties the frame, the modules, the menu dispatcher and the role menu together and runs their life
 * from start-up to teardown. CreateFrame builds the application object and the frame, then the
 * dispatcher, then the system modules, which take their file names from the dispatcher's table.
 * Afterwards frame codes and menu choices drive the work, and every function call to a module made
 * here goes through Start. Module code can re-enter this object or close the frame during a call,
 * so the frame and borrowed pointers are checked again afterwards. Teardown shuts the modules down
 * before it releases them.
 */
#include "PlatformHost.h"

#include <utility>

#include "CZrPlatform.h"
#include "ZrMessageDef.h"

namespace {

constexpr ULONG kCommonModuleRow = 2;
constexpr ULONG kSystemModuleRow = 3;
constexpr ULONG kFirstRole = 1;
constexpr ULONG kLastRole = 6;
// OpenRole with the role in the second byte forgets the role's kept module
// versions, so that the next OpenRole reads them from the files again.
constexpr int kForgetVersionsShift = 8;
constexpr ULONG kModUpdateKey = 4;

// The modules the platform starts itself, in order, with the function keys
// they get at start-up.
struct StartModule {
    const CLSID* clsid;
    // Index in the dispatcher's module table; `file` below serves only when that row yields no
    // name.
    ULONG row;
    const wchar_t* name;
    const wchar_t* file;
    ULONG keys[3];
    size_t keyCount;
};
constexpr StartModule kStartModules[] = {
    {&CLSID_ZrCommonModule, kCommonModuleRow, L"公共模块", L"SharedUI.dll", {1, 2, 3}, 3},
    {&CLSID_ZrSystemModule, kSystemModuleRow, L"系统模块", L"System.dll", {1}, 1},
};

const ModuleInfo kDispatcherInfo{CLSID_ZrMenuDisp, L"菜单", L"MenuRoute.dll"};

// The length comes from the BSTR itself, so embedded nulls survive, and a null BSTR gives an empty
// string.
std::wstring Text(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

void Trace(const wchar_t* format, ULONG value) {
    OutputDebugString(oslayer::text::Format(format, value).c_str());
}

}  // namespace

PlatformHost::PlatformHost() : m_frame(*this) {}

PlatformHost::~PlatformHost() { Close(); }

HRESULT PlatformHost::CreateFrame(HWND parent, HWND* frame) {
    if (!frame) return E_POINTER;
    *frame = nullptr;
    if (!parent || !IsWindow(parent)) return E_INVALIDARG;
    // A second call creates nothing: it hands back the existing frame with S_FALSE.
    if (HWND existing = m_frame.Window()) {
        *frame = existing;
        return S_FALSE;
    }
    oslayer::comserver::Object<CZrPlatformApp>* app = nullptr;
    HRESULT hr = oslayer::comserver::Object<CZrPlatformApp>::Create(&app);
    if (FAILED(hr)) return hr;
    m_app = app;
    m_app->Attach(this);
    if (!m_frame.Create(parent)) {
        // No frame exists to report its end, so the application object is let go of here by the
        // same cleanup.
        OnFrameDestroyed();
        return E_FAIL;
    }
    *frame = m_frame.Window();
    // Before the system modules, since StartSystemModules asks for table file names only when a
    // dispatcher is there.
    Dispatcher(true);
    StartSystemModules();
    return S_OK;
}

void PlatformHost::Close() {
    if (HWND frame = m_frame.Window()) {
        if (GetWindowThreadProcessId(frame, nullptr) == GetCurrentThreadId()) {
            DestroyWindow(frame);
        } else {
            // Only the frame's thread may destroy it.
            m_frame.OnFrameThread([frame] { return DestroyWindow(frame) ? S_OK : E_FAIL; });
        }
    }
    // OnFrameDestroyed clears m_app, so a value left here means that cleanup has not run.
    if (m_frame.Window() || m_app) {
        // The frame could not be destroyed (its thread is gone): let go anyway.
        m_modules.ShutDownAll();
        OnFrameDestroyed();
    }
}

HRESULT PlatformHost::OnFrameThread(const std::function<HRESULT()>& call) { return m_frame.OnFrameThread(call); }

HRESULT PlatformHost::FrameWnd(UINT* hwnd) {
    if (!hwnd) return E_POINTER;
    HWND frame = m_frame.Window();
    *hwnd = static_cast<UINT>(reinterpret_cast<uintptr_t>(frame));
    return frame ? S_OK : E_FAIL;
}

HRESULT PlatformHost::DockView(UINT hwnd, BSTR title) {
    const std::wstring text = Text(title);
    // The lambda refers to locals of this method, so it must have finished by the time
    // OnFrameThread returns.
    return OnFrameThread([&] { return m_frame.DockView(reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd)), text); });
}

HRESULT PlatformHost::EndView(UINT hwnd) {
    return OnFrameThread([&] { return m_frame.EndView(reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd))); });
}

HRESULT PlatformHost::DockBand(Band band, UINT hwnd) {
    return OnFrameThread(
        [&] { return m_frame.DockBand(band, reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd))); });
}

HRESULT PlatformHost::CallModule(REFCLSID clsid, ULONG funcKey, ULONG param, BSTR textParam, VARIANT* exchange) {
    return OnFrameThread([&]() -> HRESULT {
        // Tested on the frame's thread, right before use, because the frame may have begun closing
        // while the call was on its way.
        if (!m_frame.Window() || m_frame.Closing()) return E_UNEXPECTED;
        HRESULT hr = E_FAIL;
        IZrModule* module = m_modules.Get(InfoOf(clsid), App(), m_frame.Window(), true, &hr);
        return module ? Start(module, funcKey, param, textParam, exchange) : hr;
    });
}

HRESULT PlatformHost::Start(IZrModule* module, ULONG funcKey, ULONG param, BSTR textParam, VARIANT* exchange) {
    // Held for the call: the module may be let go of while it runs.
    ComRef<IZrModule> held = ComRef<IZrModule>::Share(module);
    // Gives the module a valid VARIANT when the caller passes none; whatever it puts there is
    // discarded. A caller's own VARIANT is left for the caller to clear.
    VARIANT own;
    VariantInit(&own);
    HRESULT hr = held->StartFunc(funcKey, param, textParam, exchange ? exchange : &own);
    VariantClear(&own);
    if (FAILED(hr)) Trace(L"Platform: StartFunc(%lu) failed", funcKey);
    return hr;
}

IZrMenuDisp* PlatformHost::Dispatcher(bool tellUser) {
    // A dispatcher already held is returned even while the frame closes; only the creation of a
    // new one is barred.
    if (m_dispatcher || !m_frame.Window() || m_frame.Closing()) return m_dispatcher.Get();
    // The dispatcher is an ordinary member of the module set as well, so it gets the shutdown call
    // like the others. m_dispatcher is an additional reference to it.
    IZrModule* module = m_modules.Get(kDispatcherInfo, App(), m_frame.Window(), tellUser);
    if (!module || FAILED(module->QueryInterface(IID_IZrMenuDisp, m_dispatcher.OutVoid()))) return nullptr;
    // Reads the module table and writes the common manifest.
    m_dispatcher->OpenRole(0, nullptr);
    return m_dispatcher.Get();
}

IDispatch* PlatformHost::App() const { return m_app ? static_cast<IZrPlatform*>(m_app) : nullptr; }

std::wstring PlatformHost::ModuleFile(ULONG moduleIndex) {
    IZrMenuDisp* dispatcher = Dispatcher(false);
    if (!dispatcher) return {};
    BstrOut file;
    ULONG isPrivate = 0, hasMore = 0;
    // A failure gives an empty name, with which ModuleSet does not try to register the file.
    if (FAILED(dispatcher->GetModuleFile(moduleIndex, 0, file.Out(), &isPrivate, &hasMore))) return {};
    return file.Text();
}

ModuleInfo PlatformHost::InfoOf(REFCLSID clsid) {
    ModuleInfo info{clsid, {}, {}};
    if (IZrMenuDisp* dispatcher = Dispatcher(false)) {
        for (ULONG i = 0;; ++i) {
            CLSID row = GUID_NULL;
            BstrOut name;
            ULONG build = 0, installed = 0, hasUpdate = 0, mandatory = 0;
            // The table has no count here: rows are read from 0 until the call fails, and an
            // unknown class ends the loop that way.
            if (FAILED(dispatcher->GetModule(i, &row, name.Out(), &build, &installed, &hasUpdate, &mandatory))) break;
            if (row == clsid) {
                info.name = name.Text();
                info.file = ModuleFile(i);
                break;
            }
        }
    }
    // The name is shown to the user if loading fails, so a class without one goes by its GUID.
    // That text takes 38 characters and a terminator, which fits in 40.
    if (info.name.empty()) {
        wchar_t text[40] = {};
        StringFromGUID2(clsid, text, 40);
        info.name = text;
    }
    return info;
}

void PlatformHost::StartSystemModules() {
    for (const StartModule& start : kStartModules) {
        ModuleInfo info{*start.clsid, start.name, start.file};
        if (m_dispatcher) {
            if (std::wstring file = ModuleFile(start.row); !file.empty()) info.file = file;
        }
        IZrModule* module = m_modules.Get(info, App(), m_frame.Window());
        for (size_t i = 0; module && i < start.keyCount; ++i) {
            Start(module, start.keys[i], 0, nullptr, nullptr);
            // The function just called may have closed the frame, and then neither further keys
            // nor further modules are started.
            if (!m_frame.Window() || m_frame.Closing()) return;
            // The pointer is borrowed and the set may have let go of the module during the call; a
            // null from here ends the loop.
            module = m_modules.Find(*start.clsid);
        }
    }
}

void PlatformHost::OnFrameCode(UINT code, LPARAM lParam) {
    // Read as a role only by the login and module-check codes.
    const ULONG role = static_cast<ULONG>(lParam);
    switch (code) {
    case FRAME_LOGIN_DONE:
        ShowRoleMenu(role);
        break;
    case FRAME_LOGOUT_DONE:
        DropMenu();
        m_frame.ReturnToFirstView();
        break;
    case FRAME_MODULE_CHECK:
        // Passing false keeps this check from showing a box when the dispatcher cannot be had.
        RefreshRole(role, false);
        // Find, not Get: a common module that never loaded is skipped rather than created now.
        if (IZrModule* common = m_modules.Find(CLSID_ZrCommonModule))
            Start(common, kModUpdateKey, 0, nullptr, nullptr);
        break;
    case FRAME_EXIT_PROGRAM: {
        // Business has stopped: the program ends with its top-level window.
        HWND top = m_frame.Window();
        while (HWND parent = GetParent(top)) top = parent;
        // Posted, so this handler returns before the window closes. A frame without a parent is
        // its own top and gets no message.
        if (top && top != m_frame.Window()) PostMessage(top, WM_CLOSE, 0, 0);
        break;
    }
    case FRAME_VIEWS_CLOSED:
    default:
        // The frame has already let go of the views that are gone.
        break;
    }
}

void PlatformHost::RefreshRole(ULONG role, bool tellUser) {
    if (role < kFirstRole || role > kLastRole) return;
    IZrMenuDisp* dispatcher = Dispatcher(tellUser);
    if (!dispatcher) return;
    // Module files may have been replaced since the role was last opened.
    dispatcher->OpenRole(role << kForgetVersionsShift, nullptr);
    dispatcher->OpenRole(role, nullptr);
}

void PlatformHost::ShowRoleMenu(ULONG role) {
    HWND frame = m_frame.Window();
    if (role < kFirstRole || role > kLastRole) {
        const std::wstring text = oslayer::text::Format(L"用户角色无效：%lu", role);
        MessageBox(frame, text.c_str(), L"提示", MB_OK | MB_ICONWARNING);
        return;
    }
    RefreshRole(role, true);
    // RefreshRole has already tried to create the dispatcher and told the user of a failure, so it
    // is not tried again here.
    IZrMenuDisp* dispatcher = m_dispatcher.Get();
    if (!dispatcher) return;
    // The reader is given no role, so the role must have been opened before this. The old menu is
    // still in place and stays if the new one turns out missing or empty.
    std::unique_ptr<MenuItem> menu = ReadMenuTree(dispatcher);
    if (!menu || menu->children.empty()) {
        const std::wstring text = oslayer::text::Format(L"角色%lu没有菜单", role);
        MessageBox(frame, text.c_str(), L"提示", MB_OK | MB_ICONWARNING);
        return;
    }
    DropMenu();
    // Stored before the view is built, because the view keeps a reference to this tree.
    m_menu = std::move(menu);
    MenuViewEvents& events = *this;
    m_menuView = std::make_unique<MenuView>(events, *m_menu);
    HWND view = m_menuView->Create(frame);
    if (!view) {
        DropMenu();
        return;
    }
    m_frame.DockView(view, m_menu->subTitle);
}

void PlatformHost::DropMenu() {
    // Frees what the previous call retired, views before the menus they refer to. What is retired
    // below survives until the next call, so a MenuView method still on the stack, such as Choose
    // during OnMenuStart, returns into a living object.
    m_oldMenuViews.clear();
    m_oldMenus.clear();
    if (m_menuView) {
        // Undocked while the handle is still valid; Destroy sets it to null.
        m_frame.Undock(m_menuView->Window());
        m_menuView->Destroy();
        m_oldMenuViews.push_back(std::move(m_menuView));
    }
    if (m_menu) m_oldMenus.push_back(std::move(m_menu));
}

void PlatformHost::OnMenuLevel(HWND view, const MenuItem& level) { m_frame.SetViewTitle(view, level.subTitle); }

void PlatformHost::OnMenuStart(const MenuItem& item) {
    if (!m_frame.Window() || m_frame.Closing()) return;
    ModuleInfo info{item.clsid, item.moduleName.empty() ? item.text : item.moduleName, {}};
    // A row with a null class has no file to look up; Get then reports it as not installed under
    // the name chosen above.
    if (item.clsid != GUID_NULL) info.file = ModuleFile(item.moduleIndex);
    IZrModule* module = m_modules.Get(info, App(), m_frame.Window());
    if (!module) return;
    // An empty text goes out as a null BSTR, which SysFreeString accepts.
    BSTR textParam = item.textParam.empty() ? nullptr : SysAllocString(item.textParam.c_str());
    Start(module, item.funcKey, item.param, textParam, nullptr);
    SysFreeString(textParam);
}

void PlatformHost::OnFrameDestroying() {
    m_modules.ShutDownAll();
}

void PlatformHost::OnFrameDestroyed() {
    DropMenu();
    // The additional reference goes first, so that ReleaseAll gives up the last one this object
    // holds on the dispatcher.
    m_dispatcher.Reset();
    m_modules.ReleaseAll();
    if (m_app) {
        // Modules may still hold the application object, so it is cut off from this host before
        // the reference is dropped. The exchange empties m_app before Release runs, so a repeated
        // cleanup does not release twice.
        m_app->Detach();
        static_cast<IZrPlatform*>(std::exchange(m_app, nullptr))->Release();
    }
}
