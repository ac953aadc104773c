// Apartments, CoCreateInstance of built-in and registered classes, class
// factories and exact reference counts.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "oslayer/com.h"
#include "oslayer/oledb.h"
#include "oslayer/registry.h"
#include "oslayer/sqlce.h"
#include "testsupport/device_root.h"

namespace {

// Checks when a class can be created and which error tells the caller why it cannot. Creation
// first needs an initialized thread, then a class that is built in or has an InprocServer32 entry
// in the registry, then a library that loads and hands out a class object. The Com fixture
// supplies the initialization, and Register writes the entry that moves this class id from one
// failure to the next. The last test goes below the calls and reads a vtable directly, to fix the
// slot where a module's own methods begin.
DEFINE_GUID(kUnregistered, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);

// Writes the library path as the default value of the class's InprocServer32 key. The ASSERT
// macros need a void function and leave only this helper, so a caller carries on after a failure
// here.
void Register(REFCLSID clsid, const std::wstring& library) {
    // The braced text form takes 38 characters, plus the terminator.
    wchar_t text[39];
    StringFromGUID2(clsid, text, 39);
    std::wstring key = std::wstring(L"CLSID\\") + text + L"\\InprocServer32";
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                            nullptr));
    // The size is in bytes and includes the terminator: an 18-character path is stored as 19
    // characters.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                                           static_cast<DWORD>((library.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(h);
}

TEST(Apartment, CountedPerThread) {
    EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    // A refused mode change does not count, so this thread still holds two initializations and
    // needs two CoUninitialize calls.
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // A new thread starts uninitialized even while this one is initialized, and it may pick the
    // other apartment mode.
    std::thread other([] {
        IUnknown* p = nullptr;
        EXPECT_EQ(CO_E_NOTINITIALIZED,
                  CoCreateInstance(CLSID_SSCEEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&p));
        EXPECT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        CoUninitialize();
    });
    other.join();
    CoUninitialize();
    IUnknown* p = nullptr;
    // One of the two initializations is left, so creation still works.
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_SSCEEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&p));
    p->Release();
    CoUninitialize();
    EXPECT_EQ(CO_E_NOTINITIALIZED,
              CoCreateInstance(CLSID_SSCEEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, (void**)&p));
    // The failed call clears the pointer, which still held the released object.
    EXPECT_EQ(nullptr, p);
    CoUninitialize();  // one too many does nothing
}

class Com : public ::testing::Test {
protected:
    // S_OK rather than S_FALSE also shows that earlier tests on this thread balanced their calls.
    void SetUp() override { ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(Com, BuiltInClassesWithExactCounts) {
    IDBInitialize* init = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SQLSERVERCE, nullptr, CLSCTX_INPROC_SERVER, IID_IDBInitialize,
                                     reinterpret_cast<void**>(&init)));
    EXPECT_EQ(2u, init->AddRef());
    EXPECT_EQ(1u, init->Release());
    IDBProperties* properties = nullptr;
    ASSERT_EQ(S_OK, init->QueryInterface(IID_IDBProperties, reinterpret_cast<void**>(&properties)));
    // Both interfaces share one count: init holds one, properties the second, and this call makes
    // three.
    EXPECT_EQ(3u, init->AddRef());
    EXPECT_EQ(2u, init->Release());
    IUnknown* one = nullptr;
    IUnknown* two = nullptr;
    init->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&one));
    properties->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&two));
    // Asking for IUnknown through either interface must give the same pointer, since that is how
    // COM callers compare objects.
    EXPECT_EQ(one, two);
    EXPECT_EQ(3u, one->Release());
    EXPECT_EQ(2u, two->Release());
    // A non-null start value proves that the failed query writes null.
    IUnknown* none = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, init->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&none)));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(1u, properties->Release());
    EXPECT_EQ(0u, init->Release());

    ISSCEEngine* engine = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SSCEEngine, nullptr, CLSCTX_ALL, IID_ISSCEEngine,
                                     reinterpret_cast<void**>(&engine)));
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(S_OK, engine->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    UINT count = 9;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(1u, dispatch->Release());
    EXPECT_EQ(0u, engine->Release());
}

TEST_F(Com, ClassFactoryOfABuiltInClass) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_SSCEEngine, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    IUnknown* object = nullptr;
    // Any non-null outer object asks for aggregation; the factory itself serves as one here.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory, IID_IUnknown, reinterpret_cast<void**>(&object)));
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ISSCEEngine, reinterpret_cast<void**>(&object)));
    // Zero after one release shows that the factory keeps no reference to what it creates.
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    EXPECT_EQ(0u, factory->Release());
}

TEST_F(Com, ClassesThatCannotBeServed) {
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(kUnregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
    // Built-in classes run in the process, so asking for a local server alone finds nothing.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_SSCEEngine, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p));
    EXPECT_EQ(E_POINTER, CoCreateInstance(CLSID_SSCEEngine, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, nullptr));

    // With an entry present the class is known, and the error changes to the library that cannot
    // be found.
    Register(kUnregistered, L"\\ZRPda\\Missing.dll");
    EXPECT_EQ(CO_E_DLLNOTFOUND, CoCreateInstance(kUnregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
}

TEST_F(Com, RegisteredLibraryWithoutAClassObject) {
    // A host library that exports no DllGetClassObject: zlib.
    void* h = dlopen("libz.so.1", RTLD_NOW);
    if (!h) GTEST_SKIP() << "zlib is not installed";
    Dl_info info{};
    // The address of a symbol leads to the file it was loaded from. The copy must come before
    // dlclose, because the path string belongs to the loaded library.
    dladdr(dlsym(h, "zlibVersion"), &info);
    std::filesystem::copy_file(info.dli_fname, testsupport::DeviceRoot() + "/ZRPda/NoFactory.dll");
    dlclose(h);
    Register(kUnregistered, L"\\ZRPda\\NoFactory.dll");
    void* p = nullptr;
    EXPECT_EQ(CO_E_ERRORINDLL, CoCreateInstance(kUnregistered, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
}

// A dual interface of a module: its own methods follow IDispatch's seven.
struct IDual : IDispatch {
    virtual HRESULT First(LONG* out) = 0;
};

// Lives on the stack, so its counts are fixed. First is the one method that does real work, which
// makes a call landing in another slot easy to tell.
class Dual : public IDual {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT First(LONG* out) override {
        *out = 42;
        return S_OK;
    }
};

TEST(Vtable, DeclarationOrderAfterIDispatchsSevenSlots) {
    Dual object;
    IDual* itf = &object;
    using Slot7 = HRESULT (*)(IDual*, LONG*);
    // The object starts with its vtable pointer. Slots 0 to 2 belong to IUnknown and 3 to 6 to
    // IDispatch, so First sits at 7. A virtual member added to either base, even a destructor,
    // would move it and break callers built against this layout.
    Slot7 slot = reinterpret_cast<Slot7>((*reinterpret_cast<void***>(itf))[7]);
    LONG value = 0;
    EXPECT_EQ(S_OK, slot(itf, &value));
    EXPECT_EQ(42, value);
}

}  // namespace
