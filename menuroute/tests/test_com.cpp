// The dispatcher as a COM object and MenuRoute.dll as a server: its module
// face, reference counts, and the registry entries it writes.
#include <atomic>
#include <optional>

#include "MenuDispTest.h"
#include "testsupport/registry_text.h"

namespace menuroute_test {
namespace {

// Counts its references; answers IZrPlatform only when asked to.
class FakePlatform final : public IZrPlatform {
public:
    // With false the object still answers IUnknown and IDispatch, so it can be passed to
    // SetApplication but fails the query for IZrPlatform.
    explicit FakePlatform(bool isPlatform) : m_isPlatform(isPlatform) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || (m_isPlatform && riid == IID_IZrPlatform)) {
            *ppv = static_cast<IZrPlatform*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs; }
    // Never deletes the object: the tests create it on the stack and read the count after the
    // release.
    ULONG Release() override { return --refs; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT get_UserInfo(IZrUserInfo** p) override {
        *p = nullptr;
        return S_OK;
    }
    HRESULT DockView(UINT, BSTR) override { return S_OK; }
    HRESULT CallModule(CLSID, ULONG, ULONG, BSTR, VARIANT*) override { return S_OK; }
    HRESULT EndView(UINT) override { return S_OK; }
    HRESULT DockTestView(UINT) override { return S_OK; }
    HRESULT DockTitleView(UINT) override { return S_OK; }
    HRESULT DockStatusView(UINT) override { return S_OK; }
    HRESULT DockWaitView(UINT) override { return S_OK; }
    HRESULT DockModUpdateView(UINT) override { return S_OK; }

    // Starts at 1 for the test's own hold, so 2 means that the dispatcher keeps one reference and
    // 1 that it keeps none.
    std::atomic<ULONG> refs{1};

private:
    bool m_isPlatform;
};

using MenuRouteCom = MenuDispTest;

// Both interfaces declare get_Version and one override serves both, so it is called through each
// pointer. The version is set back to 0 in between, so the second check cannot pass on the first
// call's result.
TEST_F(MenuRouteCom, ModuleFace) {
    IZrModule* module = nullptr;
    ASSERT_EQ(disp->QueryInterface(IID_IZrModule, reinterpret_cast<void**>(&module)), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(module->get_Name(&text), S_OK);
    EXPECT_EQ(TakeText(text), L"菜单");
    ULONG version = 0;
    ASSERT_EQ(module->get_Version(&version), S_OK);
    // The shift binds tighter than the bitwise or, so this is 0x01000000 | 3, which is 0x01000003
    // or version 1.0.0.3.
    EXPECT_EQ(version, 1u << 24 | 3);
    version = 0;
    ASSERT_EQ(disp->get_Version(&version), S_OK);
    EXPECT_EQ(version, 1u << 24 | 3);
    ASSERT_EQ(module->get_VersionStr(&text), S_OK);
    EXPECT_EQ(TakeText(text), L"1.0.0.3");
    EXPECT_EQ(module->get_Name(nullptr), E_POINTER);

    EXPECT_EQ(module->StartFunc(2, 0, nullptr, nullptr), S_OK);
    // Tries the neighbours of key 2 and the largest byte value, to show that the other keys are
    // refused rather than quietly accepted.
    for (ULONG key : {0u, 1u, 3u, 255u}) EXPECT_EQ(module->StartFunc(key, 0, nullptr, nullptr), E_NOTIMPL) << key;
    module->Release();
}

TEST_F(MenuRouteCom, OneObjectBehindBothInterfaces) {
    IZrModule* module = nullptr;
    IUnknown* fromDisp = nullptr;
    IUnknown* fromModule = nullptr;
    IZrMenuDisp* back = nullptr;
    ASSERT_EQ(disp->QueryInterface(IID_IZrModule, reinterpret_cast<void**>(&module)), S_OK);
    ASSERT_EQ(disp->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromDisp)), S_OK);
    ASSERT_EQ(module->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromModule)), S_OK);
    ASSERT_EQ(module->QueryInterface(IID_IZrMenuDisp, reinterpret_cast<void**>(&back)), S_OK);
    // COM identifies an object by its IUnknown pointer, so both faces must give the same one even
    // though each has its own IUnknown base.
    EXPECT_EQ(fromDisp, fromModule);
    EXPECT_EQ(back, disp);
    // The pointer starts as a non-null dummy, so the check below shows that a failed query cleared
    // it and did not just leave it alone.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(disp->QueryInterface(IID_IZrPlatform, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    back->Release();
    fromModule->Release();
    fromDisp->Release();
    // Six references were taken and given back: the caller's is the last.
    EXPECT_EQ(module->Release(), 1u);
    // A live object must keep the DLL loaded, so the answer changes to S_OK only after the last
    // reference is gone.
    EXPECT_EQ(m_canUnloadNow(), S_FALSE);
    ReleaseDisp();
    EXPECT_EQ(m_canUnloadNow(), S_OK);
}

TEST_F(MenuRouteCom, SetApplicationKeepsThePlatformUntilReleased) {
    IZrModule* module = nullptr;
    ASSERT_EQ(disp->QueryInterface(IID_IZrModule, reinterpret_cast<void**>(&module)), S_OK);
    FakePlatform first(true), second(true), notPlatform(false);

    ASSERT_EQ(module->SetApplication(&first), S_OK);
    EXPECT_EQ(first.refs, 2u);
    ASSERT_EQ(module->SetApplication(&second), S_OK);
    // Replacing the platform gives back the reference to the first one, so its count returns to
    // the test's own 1.
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(second.refs, 2u);
    // An object that is no platform leaves none kept.
    ASSERT_EQ(module->SetApplication(&notPlatform), S_OK);
    // The refused object still displaces the second platform. Its own count stays at 1 because the
    // failed query took no reference.
    EXPECT_EQ(second.refs, 1u);
    EXPECT_EQ(notPlatform.refs, 1u);
    ASSERT_EQ(module->SetApplication(&first), S_OK);
    EXPECT_EQ(first.refs, 2u);

    // The module pointer is a counted reference to the same dispatcher, so it has to go too before
    // ReleaseDisp can drop the last one.
    module->Release();
    ReleaseDisp();
    // The kept platform reference ends with the dispatcher, without a further SetApplication call.
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(m_canUnloadNow(), S_OK);
}

// Covers the refusals on the way to an object: an unknown class, aggregation and an interface the
// dispatcher does not implement.
TEST_F(MenuRouteCom, FactoryRefusesStrangers) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_getClassObject(CLSID_ZrModule, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(m_getClassObject(CLSID_ZrMenuDisp, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    FakePlatform outer(false);
    // A non-null outer object asks for aggregation, which the factory refuses even though the
    // requested interface is IUnknown, the one COM demands in that case.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IZrPlatform, &p), E_NOINTERFACE);
    // Zero shows that the two failed creations left no reference on the factory.
    EXPECT_EQ(factory->Release(), 0u);
}

// Without a value name this reads the key's default value. An absent entry comes back as nullopt,
// which keeps it apart from one that exists with empty text.
std::optional<std::wstring> ReadText(const std::wstring& keyPath, const wchar_t* valueName = nullptr) {
    return testsupport::ReadClassesText(keyPath, valueName);
}

// Registers the server, compares the entries with literal texts, creates the object through them
// and then unregisters. Creation has to come before unregistering, because CoCreateInstance finds
// the DLL through the InprocServer32 entry.
TEST_F(MenuRouteCom, Registration) {
    auto reg = Proc<DllFn>("DllRegisterServer");
    auto unreg = Proc<DllFn>("DllUnregisterServer");
    ASSERT_TRUE(reg && unreg);
    ASSERT_EQ(reg(), S_OK);

    // The identifiers are spelled out as text instead of being formatted from the DEFINE_GUID
    // constants, so a mistyped constant shows up as a difference.
    const std::wstring clsid = L"{B5093252-5131-474F-B8A4-1ED2EDBE7BE1}";
    const std::wstring libId = L"{5E9C10D1-44DE-441B-A51F-755F918605D7}";
    const std::wstring appId = L"{FFF46604-3263-4C99-AB68-8128AF54EF7D}";
    const std::wstring iid = L"{BD2F50CB-CC27-475A-B914-C94AF931DB72}";
    EXPECT_EQ(ReadText(L"MenuRoute.ZrMenuDisp.1"), L"ZrMenuDisp Class");
    EXPECT_EQ(ReadText(L"MenuRoute.ZrMenuDisp.1\\CLSID"), clsid);
    EXPECT_EQ(ReadText(L"MenuRoute.ZrMenuDisp"), L"ZrMenuDisp Class");
    EXPECT_EQ(ReadText(L"MenuRoute.ZrMenuDisp\\CLSID"), clsid);
    // CurVer leads from the version-independent ProgID to the versioned one, so both names reach
    // the same class.
    EXPECT_EQ(ReadText(L"MenuRoute.ZrMenuDisp\\CurVer"), L"MenuRoute.ZrMenuDisp.1");
    const std::wstring key = L"CLSID\\" + clsid;
    EXPECT_EQ(ReadText(key), L"ZrMenuDisp Class");
    EXPECT_EQ(ReadText(key, L"AppID"), appId);
    EXPECT_EQ(ReadText(key + L"\\ProgID"), L"MenuRoute.ZrMenuDisp.1");
    EXPECT_EQ(ReadText(key + L"\\VersionIndependentProgID"), L"MenuRoute.ZrMenuDisp");
    EXPECT_EQ(ReadText(key + L"\\InprocServer32"), L"\\ZRPda\\MenuRoute.dll");
    EXPECT_EQ(ReadText(key + L"\\InprocServer32", L"ThreadingModel"), L"Free");
    EXPECT_EQ(ReadText(key + L"\\TypeLib"), libId);
    EXPECT_EQ(ReadText(L"AppID\\" + appId), L"MenuRoute");
    EXPECT_EQ(ReadText(L"TypeLib\\" + libId + L"\\1.0"), L"MenuRouteLib");
    EXPECT_EQ(ReadText(L"TypeLib\\" + libId + L"\\1.0\\0\\win32"), L"\\ZRPda\\MenuRoute.dll");
    EXPECT_EQ(ReadText(L"Interface\\" + iid), L"IZrMenuDisp");
    EXPECT_EQ(ReadText(L"Interface\\" + iid + L"\\TypeLib"), libId);

    // The platform creates it by CLSID through the registry.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    IZrMenuDisp* created = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ZrMenuDisp, nullptr, CLSCTX_INPROC_SERVER, IID_IZrMenuDisp,
                               reinterpret_cast<void**>(&created)),
              S_OK);
    ULONG version = 0;
    EXPECT_EQ(created->get_Version(&version), S_OK);
    EXPECT_EQ(version, 0x01000003u);
    // The object is released before CoUninitialize, which may unload the DLL that holds its code.
    created->Release();
    CoUninitialize();

    ASSERT_EQ(unreg(), S_OK);
    // Each kind of entry must be gone afterwards: both ProgIDs, the class, the AppID, the type
    // library and the interface.
    EXPECT_EQ(ReadText(L"MenuRoute.ZrMenuDisp.1"), std::nullopt);
    EXPECT_EQ(ReadText(L"MenuRoute.ZrMenuDisp"), std::nullopt);
    EXPECT_EQ(ReadText(key), std::nullopt);
    EXPECT_EQ(ReadText(L"AppID\\" + appId), std::nullopt);
    EXPECT_EQ(ReadText(L"TypeLib\\" + libId + L"\\1.0"), std::nullopt);
    EXPECT_EQ(ReadText(L"Interface\\" + iid), std::nullopt);
}

}  // namespace
}  // namespace menuroute_test
