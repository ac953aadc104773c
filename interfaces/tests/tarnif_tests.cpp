// TarnIf.dll as the terminal loads it: registration read back from the
// registry, classes created through it, and the version packing.
#include <gtest/gtest.h>

#include "testsupport/registry_text.h"

#include <optional>
#include <string>
#include <vector>

#include "TarnIf.h"

namespace {

// Loads TarnIf.dll by name and drives it from outside, through its exported functions, the
// registry and CoCreateInstance. The fixture initializes COM, loads the library and resolves the
// four entry points before each of its tests, then unregisters and unloads afterwards. Tests that
// look at keys or create objects call m_register first and compare the outcome with tables written
// here as text, independent of the library's own. The small registry helpers turn a missing key
// into an empty, false or zero result, so absence can be checked like any other value.
std::optional<std::wstring> ReadText(const std::wstring& keyPath, const wchar_t* valueName = nullptr) {
    return testsupport::ReadClassesText(keyPath, valueName);
}

// Any failure to open counts as absent. The key is closed again at once, so the check leaves no
// handle behind.
bool KeyExists(const std::wstring& keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Counts by asking for index 0, 1, 2 and so on until the call fails. With three subkeys, index 3
// fails and the loop ends before n grows again, giving 3. A key that can't be opened gives 0, the
// same as an empty one.
DWORD SubkeyCount(const std::wstring& keyPath) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD n = 0;
    for (;; ++n) {
        wchar_t name[256];
        // Set anew in each round, because RegEnumKeyEx replaces the buffer size with the length of
        // the name it found.
        DWORD cch = 256;
        if (RegEnumKeyEx(key, n, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return n;
}

// typeLib says whether the class must have a TypeLib key; where it is false, the test demands that
// the key is absent.
struct ClassRow {
    const wchar_t* name;
    const wchar_t* clsid;
    bool typeLib;
};
// The class table, written out as text so a mistyped GUID in the header shows.
const ClassRow kClasses[] = {
    {L"ZrModule", L"{BE1F8E6B-6217-402C-9A93-F79275B45064}", false},
    {L"ZrFuncMenu", L"{7BA0972F-9376-4CAC-AE01-05F1F51B9CFB}", false},
    {L"ZrLogger", L"{0B0C2642-5CAA-4866-89BB-4CDC78D4FA83}", true},
    {L"ZrNetService", L"{F9080F42-6C0D-44F3-88C0-AD3D80EF209E}", true},
    {L"ZrDbLink", L"{9C17C94D-CA80-40C6-8D55-D6A5D77933F6}", true},
    {L"ZrPlatform", L"{0149C290-1DAE-4766-92D8-074245167391}", true},
    {L"ZrUserInfo", L"{1A1FBEFD-B288-42F2-A325-0F2BE7281DE0}", true},
    {L"ZrMainFrame", L"{D34477F6-F1FD-45AF-ABF9-F4ADBD8AB55C}", true},
};
const wchar_t kLibId[] = L"{D7CE70FC-1A24-40CA-961F-83A53A72BDF9}";
const wchar_t kAppId[] = L"{B30ABF66-F64A-40D2-A187-07A1FE5A793E}";
// The path that registration must record: the place of the library as the loaded program sees it,
// not the build's directory.
const wchar_t kLibraryPath[] = L"\\ZRPda\\TarnIf.dll";

struct InterfaceRow {
    const wchar_t* name;
    const wchar_t* iid;
};
const InterfaceRow kInterfaces[] = {
    {L"IZrModule", L"{F2BC8EF3-078B-4CDE-9D1B-FE14E0C48E47}"},
    {L"IZrPlatform", L"{5FE0136D-F15B-48C3-A183-7EAEF8485255}"},
    {L"IZrMainFrame", L"{06B6CC78-2922-4B44-AC1B-A7A7498CD93C}"},
    {L"IZrUserInfo", L"{7F5EF006-9BAD-4A9F-ABDD-83558458CBA6}"},
    {L"IZrLogger", L"{79484444-1FF8-40F4-8014-EB7860047B5F}"},
    {L"IZrNetService", L"{36D40C1C-40C9-41F6-91DD-317D48B9D7CB}"},
    {L"IZrDbLink", L"{CFEFABB3-7938-4D7A-A783-5E975321763B}"},
};

// Gives each test a freshly initialized COM and a loaded library, and leaves the registry without
// its entries. Registering is left to the tests, since the one on class objects works without it.
class TarnIfLibrary : public ::testing::Test {
protected:
    // A failed assertion skips the test body, but TearDown still runs, so it must cope with a
    // setup that stopped halfway.
    void SetUp() override {
        // S_OK and not S_FALSE: COM must not have been initialized on this thread already, for
        // instance by a test that didn't clean up.
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        // By its terminal name: the device root lacks it, the build's image has it.
        m_module = LoadLibrary(L"TarnIf.dll");
        ASSERT_NE(nullptr, m_module);
        m_getClassObject = Proc<LPFNGETCLASSOBJECT>("DllGetClassObject");
        m_canUnloadNow = Proc<LPFNCANUNLOADNOW>("DllCanUnloadNow");
        // The register functions have the same shape as DllCanUnloadNow, no arguments and an
        // HRESULT, so its pointer type serves for them too.
        m_register = Proc<LPFNCANUNLOADNOW>("DllRegisterServer");
        m_unregister = Proc<LPFNCANUNLOADNOW>("DllUnregisterServer");
        ASSERT_TRUE(m_getClassObject && m_canUnloadNow && m_register && m_unregister);
    }
    template <class F>
    F Proc(const char* name) {
        // The cast checks nothing, so F must match the real signature of the named function. A
        // name that isn't exported gives null, which SetUp then catches.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
    }
    // The order matters: unregistering runs code inside the library, so it has to come before
    // FreeLibrary, and COM is closed last. It is expected to give S_OK even if the test never
    // registered or has already unregistered.
    void TearDown() override {
        if (m_unregister) {
            EXPECT_EQ(S_OK, m_unregister());
        }
        if (m_module) FreeLibrary(m_module);
        CoUninitialize();
    }

    // The null defaults let TearDown see how far SetUp came.
    HMODULE m_module = nullptr;
    LPFNGETCLASSOBJECT m_getClassObject = nullptr;
    LPFNCANUNLOADNOW m_canUnloadNow = nullptr;
    LPFNCANUNLOADNOW m_register = nullptr;
    LPFNCANUNLOADNOW m_unregister = nullptr;
};

// Builds the expected names from the short class name. ZrLogger, for example, must appear as
// "TarnIf.ZrLogger.1" and "TarnIf.ZrLogger", each with the description "ZrLogger Class" and a
// CLSID key leading to the same class.
TEST_F(TarnIfLibrary, RegistersTheEightClasses) {
    ASSERT_EQ(S_OK, m_register());
    for (const ClassRow& c : kClasses) {
        SCOPED_TRACE(testing::Message() << c.name);
        std::wstring name = c.name;
        std::wstring description = name + L" Class";
        std::wstring progId = L"TarnIf." + name + L".1";
        std::wstring viProgId = L"TarnIf." + name;
        // ReadText returns an optional, so a missing key compares unequal and is reported as a
        // failure; nothing is dereferenced.
        EXPECT_EQ(description, ReadText(progId));
        EXPECT_EQ(c.clsid, ReadText(progId + L"\\CLSID"));
        EXPECT_EQ(description, ReadText(viProgId));
        EXPECT_EQ(c.clsid, ReadText(viProgId + L"\\CLSID"));
        // The name without a version points to the versioned one, which is how a client finds the
        // current version.
        EXPECT_EQ(progId, ReadText(viProgId + L"\\CurVer"));

        std::wstring key = std::wstring(L"CLSID\\") + c.clsid;
        EXPECT_EQ(description, ReadText(key));
        // AppID is a named value of the class key, while ProgID and the others below are subkeys
        // with a default value.
        EXPECT_EQ(kAppId, ReadText(key, L"AppID"));
        EXPECT_EQ(progId, ReadText(key + L"\\ProgID"));
        EXPECT_EQ(viProgId, ReadText(key + L"\\VersionIndependentProgID"));
        EXPECT_EQ(kLibraryPath, ReadText(key + L"\\InprocServer32"));
        EXPECT_EQ(L"Free", ReadText(key + L"\\InprocServer32", L"ThreadingModel"));
        // Both outcomes are checked, so a TypeLib key on ZrModule or ZrFuncMenu fails as much as a
        // missing one on ZrLogger.
        if (c.typeLib)
            EXPECT_EQ(kLibId, ReadText(key + L"\\TypeLib"));
        else
            EXPECT_FALSE(KeyExists(key + L"\\TypeLib"));
    }
    // The exact count finds a class that was registered but isn't in the table. It relies on CLSID
    // having no other subkeys.
    EXPECT_EQ(8u, SubkeyCount(L"CLSID"));
    EXPECT_EQ(L"TarnIf", ReadText(std::wstring(L"AppID\\") + kAppId));
}

// Checks the type library under its version and language, and then that each interface refers back
// to it.
TEST_F(TarnIfLibrary, RegistersTheTypeLibrary) {
    ASSERT_EQ(S_OK, m_register());
    std::wstring lib = std::wstring(L"TypeLib\\") + kLibId + L"\\1.0";
    EXPECT_EQ(L"TarnIfLib", ReadText(lib));
    EXPECT_EQ(L"0", ReadText(lib + L"\\FLAGS"));
    EXPECT_EQ(kLibraryPath, ReadText(lib + L"\\409\\win32"));
    // The help directory is the library path without its file name.
    EXPECT_EQ(L"\\ZRPda", ReadText(lib + L"\\HELPDIR"));
    for (const InterfaceRow& i : kInterfaces) {
        SCOPED_TRACE(testing::Message() << i.name);
        std::wstring key = std::wstring(L"Interface\\") + i.iid;
        EXPECT_EQ(i.name, ReadText(key));
        // The system's marshaler for interfaces described by a type library, which is why each
        // interface also needs the TypeLib key and version checked next.
        EXPECT_EQ(L"{00020424-0000-0000-C000-000000000046}", ReadText(key + L"\\ProxyStubClsid32"));
        EXPECT_EQ(kLibId, ReadText(key + L"\\TypeLib"));
        EXPECT_EQ(L"1.0", ReadText(key + L"\\TypeLib", L"Version"));
    }
    // One less than the classes, because ZrFuncMenu brings no interface of its own.
    EXPECT_EQ(7u, SubkeyCount(L"Interface"));
}

// Registers first, so that there is something to remove, and then looks for leftovers both by name
// and by counting subkeys.
TEST_F(TarnIfLibrary, UnregisterRemovesEverything) {
    ASSERT_EQ(S_OK, m_register());
    ASSERT_EQ(S_OK, m_unregister());
    for (const ClassRow& c : kClasses) {
        std::wstring name = c.name;
        EXPECT_FALSE(KeyExists(L"TarnIf." + name + L".1")) << c.name;
        EXPECT_FALSE(KeyExists(L"TarnIf." + name)) << c.name;
    }
    // SubkeyCount also gives 0 for a missing key; that the four parents themselves remain is shown
    // by the count that follows.
    for (const wchar_t* parent : {L"CLSID", L"AppID", L"TypeLib", L"Interface"})
        EXPECT_EQ(0u, SubkeyCount(parent)) << parent;
    // What is left is the four empty parent keys.
    EXPECT_EQ(4u, SubkeyCount(L""));

    void* p = nullptr;
    // The library is still loaded at this point, yet the class can't be created: COM finds it
    // through the registry alone.
    EXPECT_EQ(REGDB_E_CLASSNOTREG,
              CoCreateInstance(CLSID_ZrPlatform, nullptr, CLSCTX_INPROC_SERVER, IID_IZrPlatform, &p));
    // Unregistering with nothing left must succeed too. TearDown depends on this, as it
    // unregisters once more.
    EXPECT_EQ(S_OK, m_unregister());
}

// A class together with the most specific interface it offers; for ZrFuncMenu that is IDispatch.
struct Creatable {
    const GUID* clsid;
    const IID* iid;
};
const Creatable kCreatable[] = {
    {&CLSID_ZrModule, &IID_IZrModule},       {&CLSID_ZrFuncMenu, &IID_IDispatch},
    {&CLSID_ZrLogger, &IID_IZrLogger},       {&CLSID_ZrNetService, &IID_IZrNetService},
    {&CLSID_ZrDbLink, &IID_IZrDbLink},       {&CLSID_ZrPlatform, &IID_IZrPlatform},
    {&CLSID_ZrUserInfo, &IID_IZrUserInfo},   {&CLSID_ZrMainFrame, &IID_IZrMainFrame},
};

// Creates each class by CLSID, moves between its interfaces and follows the reference count down
// to zero, checking the unload state before and after.
TEST_F(TarnIfLibrary, EveryClassComesThroughTheRegistry) {
    ASSERT_EQ(S_OK, m_register());
    for (const Creatable& c : kCreatable) {
        IDispatch* object = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid,
                                         reinterpret_cast<void**>(&object)));
        // The object just created must keep the library loaded, although no factory is held here.
        EXPECT_EQ(S_FALSE, m_canUnloadNow());
        IUnknown* unknown = nullptr;
        // Each successful QueryInterface adds a reference: one from creation, two after this call
        // and three after the next. The releases below therefore return 2, 1 and 0.
        ASSERT_EQ(S_OK, object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)));
        IDispatch* dispatch = nullptr;
        ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
        // Starts at 9 so that the 0 expected afterwards must have been written by the call.
        UINT count = 9;
        EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
        EXPECT_EQ(0u, count);
        void* none = nullptr;
        // The object is not its own factory, and an interface it doesn't know must be refused.
        EXPECT_EQ(E_NOINTERFACE, unknown->QueryInterface(IID_IClassFactory, &none));
        EXPECT_EQ(2u, dispatch->Release());
        EXPECT_EQ(1u, unknown->Release());
        EXPECT_EQ(0u, object->Release());
        // Checked inside the loop, so an object that isn't freed is reported under the class that
        // caused it.
        EXPECT_EQ(S_OK, m_canUnloadNow());
    }
}

// Calls the methods of three classes and checks that they succeed, and that the results examined
// come back empty. Start values that are visibly not empty make the difference between cleared and
// ignored results show.
TEST_F(TarnIfLibrary, PlatformAndModuleDoNothing) {
    ASSERT_EQ(S_OK, m_register());
    IZrPlatform* platform = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrPlatform, nullptr, CLSCTX_INPROC_SERVER, IID_IZrPlatform,
                                     reinterpret_cast<void**>(&platform)));
    // Not a usable pointer, only a non-null value; it is never followed, and finding null
    // afterwards proves that the method stored something.
    IZrUserInfo* user = reinterpret_cast<IZrUserInfo*>(0x1);
    EXPECT_EQ(S_OK, platform->get_UserInfo(&user));
    EXPECT_EQ(nullptr, user);
    BSTR title = SysAllocString(L"Title");
    EXPECT_EQ(S_OK, platform->DockView(0x1234, title));
    EXPECT_EQ(S_OK, platform->CallModule(CLSID_ZrModule, 1, 2, title, nullptr));
    SysFreeString(title);
    // These six methods share one signature, so pointers to members let one loop call them all.
    for (auto dock : {&IZrPlatform::EndView, &IZrPlatform::DockTestView, &IZrPlatform::DockTitleView,
                      &IZrPlatform::DockStatusView, &IZrPlatform::DockWaitView, &IZrPlatform::DockModUpdateView})
        EXPECT_EQ(S_OK, (platform->*dock)(0x1234));
    EXPECT_EQ(0u, platform->Release());

    IZrModule* module = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrModule, nullptr, CLSCTX_INPROC_SERVER, IID_IZrModule,
                                     reinterpret_cast<void**>(&module)));
    // get_Name has to replace this value before the string is freed. It gives null, which
    // SysFreeString accepts and ignores.
    BSTR name = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(S_OK, module->get_Name(&name));
    SysFreeString(name);  // whatever the callee gave, the caller frees
    ULONG version = 99;
    EXPECT_EQ(S_OK, module->get_Version(&version));
    EXPECT_EQ(S_OK, module->SetApplication(nullptr));
    VARIANT exchange;
    // Sets the type to VT_EMPTY, and StartFunc leaves the VARIANT alone, so the same type is
    // expected after the call.
    VariantInit(&exchange);
    EXPECT_EQ(S_OK, module->StartFunc(255, 0, nullptr, &exchange));
    EXPECT_EQ(VT_EMPTY, exchange.vt);
    EXPECT_EQ(0u, module->Release());

    IZrMainFrame* frame = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ZrMainFrame, nullptr, CLSCTX_INPROC_SERVER, IID_IZrMainFrame,
                                     reinterpret_cast<void**>(&frame)));
    UINT wnd = 7;
    EXPECT_EQ(S_OK, frame->get_FrameWnd(&wnd));
    EXPECT_EQ(0u, frame->Release());
    // All three objects have been released by now, so nothing may hold the library any more.
    EXPECT_EQ(S_OK, m_canUnloadNow());
}

// Asks the library directly for class objects, without the registry, and checks that a factory, an
// object or a lock is each enough to prevent unloading.
TEST_F(TarnIfLibrary, ClassObjectsAndServerLocks) {
    // A non-null start value, so that the null expected after the refused request must have been
    // stored by the call.
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, m_getClassObject(LIBID_TarnIfLib, IID_IClassFactory, &p));
    EXPECT_EQ(nullptr, p);
    // The header knows this CLSID, but the class table has no entry for it, so it must be refused
    // like any foreign id.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, m_getClassObject(CLSID_ZrSystemModule, IID_IClassFactory, &p));

    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, m_getClassObject(CLSID_ZrUserInfo, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
    // A held factory keeps the library.
    EXPECT_EQ(S_FALSE, m_canUnloadNow());
    // A non-null outer object asks for aggregation, which these classes refuse; the out pointer is
    // again set to null.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
    IZrUserInfo* user = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IZrUserInfo, reinterpret_cast<void**>(&user)));
    // Taken while the factory is still held. Once factory and object are both released, this lock
    // alone accounts for the S_FALSE below.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(0u, factory->Release());
    EXPECT_EQ(0u, user->Release());
    EXPECT_EQ(S_FALSE, m_canUnloadNow());
    // LockServer(FALSE) needs the class object again.
    ASSERT_EQ(S_OK, m_getClassObject(CLSID_ZrUserInfo, IID_IUnknown, reinterpret_cast<void**>(&factory)));
    // Undoes the lock through a different request for the factory: the lock belongs to the library
    // and not to the pointer that took it.
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(0u, factory->Release());
    EXPECT_EQ(S_OK, m_canUnloadNow());
}

// The mangled name stands for tarnif::Server(), which other code must not be able to look up.
TEST_F(TarnIfLibrary, OnlyTheEntryPointsAreExported) {
    // The server's own lock count must not be shared with another library's.
    EXPECT_EQ(nullptr, GetProcAddress(m_module, "_ZN6tarnif6ServerEv"));
}

TEST(Version, PackingOfADottedVersion) {
    EXPECT_EQ(ULONG(1u << 24 | 3u), ZrPackVersion(1, 0, 0, 3));
    EXPECT_EQ(0x01020304u, ZrPackVersion(1, 2, 3, 4));
    EXPECT_EQ(0xFFFFFFFFu, ZrPackVersion(255, 255, 255, 255));
    // Each part keeps its own byte.
    EXPECT_EQ(0x00000100u, ZrPackVersion(0, 0, 1, 0));
}

}  // namespace
