// The eight do-nothing classes. Out parameters are still set (to empty,
// zero or null), so a caller never frees or reads garbage.
#include "ZrClasses.h"

#include "TarnIf.h"
#include "TarnIfServer.h"

namespace tarnif {
namespace {

using oslayer::comserver::DispatchImpl;

// Supplies COM objects whose methods succeed without doing any work. DoNothing adds interface
// lookup and the module state to DispatchImpl, the small classes below fill in the methods of
// their interface, and Empty clears the results they hand out. The class table at the end pairs
// each class id with a factory for its class, which is how a request by CLSID reaches these types.
template <class I, const IID& Iid>
class DoNothing : public DispatchImpl<I> {
public:
    // Ties the objects to this library's own module state; while one of them lives,
    // DllCanUnloadNow answers S_FALSE.
    static oslayer::comserver::ServerModule& Server() { return tarnif::Server(); }
    void* FindInterface(REFIID riid) {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == Iid) return static_cast<I*>(this);
        return nullptr;
    }
};

// T{} is null for a BSTR or interface pointer and 0 for a number. A null out is accepted and also
// gives S_OK.
template <class T>
HRESULT Empty(T* out) {
    if (out) *out = T{};
    return S_OK;
}

class ZrModule : public DoNothing<IZrModule, IID_IZrModule> {
public:
    HRESULT get_Name(BSTR* pVal) override { return Empty(pVal); }
    HRESULT get_Version(ULONG* pVal) override { return Empty(pVal); }
    HRESULT get_VersionStr(BSTR* pVal) override { return Empty(pVal); }
    HRESULT SetApplication(IDispatch*) override { return S_OK; }
    // The VARIANT is not written, so it keeps what the caller put there.
    HRESULT StartFunc(ULONG, ULONG, BSTR, VARIANT*) override { return S_OK; }
};

// Registered only; it has no interface of its own.
class ZrFuncMenu : public DoNothing<IDispatch, IID_IDispatch> {};

class ZrLogger : public DoNothing<IZrLogger, IID_IZrLogger> {};
class ZrNetService : public DoNothing<IZrNetService, IID_IZrNetService> {};
class ZrDbLink : public DoNothing<IZrDbLink, IID_IZrDbLink> {};

class ZrPlatform : public DoNothing<IZrPlatform, IID_IZrPlatform> {
public:
    // Succeeds with a null interface, so callers have to test the pointer and not only the
    // HRESULT.
    HRESULT get_UserInfo(IZrUserInfo** pVal) override { return Empty(pVal); }
    HRESULT DockView(UINT, BSTR) override { return S_OK; }
    HRESULT CallModule(CLSID, ULONG, ULONG, BSTR, VARIANT*) override { return S_OK; }
    HRESULT EndView(UINT) override { return S_OK; }
    HRESULT DockTestView(UINT) override { return S_OK; }
    HRESULT DockTitleView(UINT) override { return S_OK; }
    HRESULT DockStatusView(UINT) override { return S_OK; }
    HRESULT DockWaitView(UINT) override { return S_OK; }
    HRESULT DockModUpdateView(UINT) override { return S_OK; }
};

class ZrUserInfo : public DoNothing<IZrUserInfo, IID_IZrUserInfo> {
public:
    HRESULT get_Name(BSTR* pVal) override { return Empty(pVal); }
    HRESULT get_Role(ULONG* pVal) override { return Empty(pVal); }
    HRESULT get_DeptCode(BSTR* pVal) override { return Empty(pVal); }
    HRESULT get_DeptName(BSTR* pVal) override { return Empty(pVal); }
};

class ZrMainFrame : public DoNothing<IZrMainFrame, IID_IZrMainFrame> {
public:
    HRESULT get_FrameWnd(UINT* pVal) override { return Empty(pVal); }
};

// Stores the address of clsid, which must therefore outlive the table; the CLSID constants do.
template <class T>
constexpr oslayer::comserver::ClassEntry Entry(const CLSID& clsid) {
    return {&clsid, &oslayer::comserver::MakeFactory<T>};
}

}  // namespace

const oslayer::comserver::ClassEntry kClassTable[] = {
    Entry<ZrModule>(CLSID_ZrModule),
    Entry<ZrFuncMenu>(CLSID_ZrFuncMenu),
    Entry<ZrLogger>(CLSID_ZrLogger),
    Entry<ZrNetService>(CLSID_ZrNetService),
    Entry<ZrDbLink>(CLSID_ZrDbLink),
    Entry<ZrPlatform>(CLSID_ZrPlatform),
    Entry<ZrUserInfo>(CLSID_ZrUserInfo),
    Entry<ZrMainFrame>(CLSID_ZrMainFrame),
};
// Computed here because the header declares the array without a bound, where sizeof can't be used.
const size_t kClassTableSize = sizeof(kClassTable) / sizeof(kClassTable[0]);

}  // namespace tarnif
