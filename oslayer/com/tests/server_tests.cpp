// In-process server support: exact reference counts across interfaces,
// server locks held by objects and factories, and the registry entries a
// server writes and takes back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "oslayer/com.h"
#include "oslayer/comserver.h"
#include "oslayer/files.h"
#include "oslayer/registry.h"

namespace {

using oslayer::comserver::ClassEntry;
using oslayer::comserver::ClassFactory;
using oslayer::comserver::ClassRegistration;
using oslayer::comserver::DispatchImpl;
using oslayer::comserver::InterfaceRegistration;
using oslayer::comserver::Object;
using oslayer::comserver::ServerModule;
using oslayer::comserver::ServerRegistration;
using oslayer::comserver::TypeLibRegistration;

// Runs the server support library through two small classes and a made-up registration. Object and
// ClassFactory wrap a class, count its references and hold a lock on the ServerModule it names;
// the tests follow both numbers step by step, and g_calls records when the class's own hooks run.
// The module lives as long as the program, so the Server fixture checks after each of its tests
// that the locks are back at zero. The registration tests compare snapshots of HKEY_CLASSES_ROOT
// taken before and after RegisterServer and UnregisterServer, which shows stray entries as well as
// missing ones.
DEFINE_GUID(IID_ICounter, 0x6C1E0001, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
DEFINE_GUID(IID_INamed, 0x6C1E0002, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);
DEFINE_GUID(CLSID_Counter, 0x6C1E0003, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03);
DEFINE_GUID(CLSID_Other, 0x6C1E0004, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04);
// Also serves as an id that no class table contains.
DEFINE_GUID(LIBID_Counter, 0x6C1E0005, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05);
DEFINE_GUID(APPID_Counter, 0x6C1E0006, 0x1111, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06);

// ICounter and INamed each derive from IDispatch, so an object with both has two IDispatch parts
// at different addresses.
struct ICounter : IDispatch {
    virtual HRESULT Next(LONG* value) = 0;
};
struct INamed : IDispatch {
    virtual HRESULT get_Name(BSTR* name) = 0;
};

// The module is built on first use and shared by both test classes, so their objects and factories
// add to one lock count.
ServerModule& TestServer() {
    static ServerModule module;
    return module;
}

// Object creates the instance itself, so a test cannot reach it before FinalConstruct runs. The
// hooks therefore report here, and constructResult is set here beforehand to make construction
// fail.
struct Calls {
    int finalConstruct = 0;
    int finalRelease = 0;
    HRESULT constructResult = S_OK;
};
Calls g_calls;

// Two dual interfaces on one object.
class CounterImpl : public DispatchImpl<ICounter>, public DispatchImpl<INamed> {
public:
    static ServerModule& Server() { return TestServer(); }
    // Returns the address of the matching base without taking a reference. The casts matter
    // because the result is a void pointer: without them it would not point at the vtable of the
    // requested interface. IUnknown and IDispatch go through ICounter every time, which gives the
    // object a single identity.
    void* FindInterface(REFIID riid) {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICounter) return static_cast<ICounter*>(this);
        if (riid == IID_INamed) return static_cast<INamed*>(this);
        return nullptr;
    }
    // Counts before storing, so the first call yields 1.
    HRESULT Next(LONG* value) override {
        *value = ++m_value;
        return S_OK;
    }
    // The caller owns the returned string and frees it with SysFreeString.
    HRESULT get_Name(BSTR* name) override {
        *name = SysAllocString(L"Counter");
        return S_OK;
    }

protected:
    // Runs once per object, before the creator gets a pointer. Both bases bring an AddRef and a
    // Release, so the cast picks one of them.
    HRESULT FinalConstruct() {
        ++g_calls.finalConstruct;
        // A reference taken and dropped here must not end the object.
        static_cast<ICounter*>(this)->AddRef();
        static_cast<ICounter*>(this)->Release();
        return g_calls.constructResult;
    }
    void FinalRelease() {
        ++g_calls.finalRelease;
        // The count is already at zero here. Taking and dropping a reference must not start the
        // destruction again, which would push finalRelease past 1.
        static_cast<ICounter*>(this)->AddRef();
        static_cast<ICounter*>(this)->Release();
    }

private:
    LONG m_value = 0;
};

// No FinalConstruct/FinalRelease at all.
class Plain : public DispatchImpl<ICounter> {
public:
    static ServerModule& Server() { return TestServer(); }
    // INamed is left out on purpose to the extent that a query for it fails, which tells this
    // class apart from CounterImpl.
    void* FindInterface(REFIID riid) {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICounter) return static_cast<ICounter*>(this);
        return nullptr;
    }
    HRESULT Next(LONG* value) override {
        *value = 7;
        return S_OK;
    }
};

// Starts each test with fresh hook counts and a successful constructResult. A reference or lock
// left behind by a test shows up in TearDown as a count other than zero.
class Server : public ::testing::Test {
protected:
    void SetUp() override { g_calls = Calls{}; }
    void TearDown() override { EXPECT_EQ(0, TestServer().LockCount()); }
};

// The count runs 1 after creation, 2 with named, 3 after AddRef, 2 after Release and 4 with the
// two IUnknown pointers, then falls back to 0. Calls through either interface move the same
// number.
TEST_F(Server, OneExactCountAcrossTwoInterfaces) {
    ICounter* counter = nullptr;
    ASSERT_EQ(S_OK, Object<CounterImpl>::CreateInstance(IID_ICounter, reinterpret_cast<void**>(&counter)));
    EXPECT_EQ(1, g_calls.finalConstruct);
    EXPECT_EQ(1, TestServer().LockCount());
    EXPECT_EQ(S_FALSE, TestServer().CanUnloadNow());

    INamed* named = nullptr;
    ASSERT_EQ(S_OK, counter->QueryInterface(IID_INamed, reinterpret_cast<void**>(&named)));
    // The two interfaces are separate bases, so their addresses differ although the object is one.
    EXPECT_NE(static_cast<void*>(counter), static_cast<void*>(named));
    EXPECT_EQ(3u, named->AddRef());
    EXPECT_EQ(2u, counter->Release());

    IUnknown* viaCounter = nullptr;
    IUnknown* viaNamed = nullptr;
    ASSERT_EQ(S_OK, counter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaCounter)));
    ASSERT_EQ(S_OK, named->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaNamed)));
    EXPECT_EQ(viaCounter, viaNamed);
    // RefCount reads the count without changing it; the downcast is valid because Object created
    // the instance.
    EXPECT_EQ(4u, static_cast<Object<CounterImpl>*>(counter)->RefCount());
    EXPECT_EQ(3u, viaCounter->Release());
    EXPECT_EQ(2u, viaNamed->Release());

    void* none = reinterpret_cast<void*>(0x1);
    // A failed query must not take a reference. The counts further down would be one too high if
    // it did.
    EXPECT_EQ(E_NOINTERFACE, named->QueryInterface(IID_IClassFactory, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, named->QueryInterface(IID_INamed, nullptr));

    LONG value = 0;
    EXPECT_EQ(S_OK, counter->Next(&value));
    EXPECT_EQ(1, value);
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, named->get_Name(&name));
    EXPECT_STREQ(L"Counter", name);
    SysFreeString(name);

    EXPECT_EQ(1u, counter->Release());
    // One reference is still held through named, so the object lives on and FinalRelease has not
    // run.
    EXPECT_EQ(0, g_calls.finalRelease);
    EXPECT_EQ(0u, named->Release());
    EXPECT_EQ(1, g_calls.finalRelease);
    EXPECT_EQ(S_OK, TestServer().CanUnloadNow());
}

// Create returns the concrete object instead of an interface, with one reference that already
// belongs to the caller. Plain has neither hook, so this also shows that both are optional.
TEST_F(Server, CreateForUseInsideTheLibrary) {
    Object<Plain>* object = nullptr;
    ASSERT_EQ(S_OK, Object<Plain>::Create(&object));
    EXPECT_EQ(1u, object->RefCount());
    EXPECT_EQ(1, TestServer().LockCount());
    LONG value = 0;
    EXPECT_EQ(S_OK, object->Next(&value));
    EXPECT_EQ(7, value);
    EXPECT_EQ(0u, object->Release());
    EXPECT_EQ(E_POINTER, Object<Plain>::Create(nullptr));
}

// FinalRelease runs even though FinalConstruct failed, so a class must be able to clean up after a
// partial construction. The caller gets the original error and a null pointer, and the lock is
// given back.
TEST_F(Server, FailedFinalConstructLeavesNothingBehind) {
    g_calls.constructResult = E_OUTOFMEMORY;
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_OUTOFMEMORY, Object<CounterImpl>::CreateInstance(IID_ICounter, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(1, g_calls.finalRelease);
    EXPECT_EQ(0, TestServer().LockCount());
}

// Here construction succeeds and the query for the interface fails. The reference held during
// creation is the last one, so dropping it ends the object and runs FinalRelease once.
TEST_F(Server, UnknownInterfaceAtCreationDropsTheObject) {
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(E_NOINTERFACE, Object<CounterImpl>::CreateInstance(IID_IClassFactory, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(1, g_calls.finalRelease);
}

// The lock count goes 1 for the factory, 2 with the object and 3 with LockServer, then down to 2
// and 1 as factory and object are released. The object does not depend on the factory that made
// it.
TEST_F(Server, LiveObjectsFactoriesAndLocksKeepTheServer) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, oslayer::comserver::MakeFactory<CounterImpl>(IID_IClassFactory,
                                                                  reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(1u, static_cast<ClassFactory<CounterImpl>*>(factory)->RefCount());
    EXPECT_EQ(1, TestServer().LockCount());
    EXPECT_EQ(S_FALSE, TestServer().CanUnloadNow());

    ICounter* counter = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_ICounter, reinterpret_cast<void**>(&counter)));
    EXPECT_EQ(1u, static_cast<Object<CounterImpl>*>(counter)->RefCount());
    EXPECT_EQ(2, TestServer().LockCount());

    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(3, TestServer().LockCount());
    EXPECT_EQ(0u, factory->Release());
    EXPECT_EQ(2, TestServer().LockCount());
    EXPECT_EQ(0u, counter->Release());
    // Only the LockServer lock is left.
    EXPECT_EQ(1, TestServer().LockCount());
    EXPECT_EQ(S_FALSE, TestServer().CanUnloadNow());
    // The factory is gone, so the lock it took is given back on the module directly.
    TestServer().Unlock();
    EXPECT_EQ(S_OK, TestServer().CanUnloadNow());
}

TEST_F(Server, FactoryRefusesAggregation) {
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, oslayer::comserver::MakeFactory<CounterImpl>(IID_IUnknown, reinterpret_cast<void**>(&factory)));
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(factory, IID_IUnknown, &p));
    EXPECT_EQ(nullptr, p);
    // Aggregation is refused before an object is built, so the hook never ran and the factory's
    // own lock is the one that remains.
    EXPECT_EQ(0, g_calls.finalConstruct);
    EXPECT_EQ(1, TestServer().LockCount());
    EXPECT_EQ(E_POINTER, factory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    // The query for IDispatch fails because a factory is not a dispatch object, and the pointer is
    // cleared again.
    EXPECT_EQ(E_NOINTERFACE, factory->QueryInterface(IID_IDispatch, &p));
    EXPECT_EQ(nullptr, p);
    EXPECT_EQ(0u, factory->Release());
}

// An ordinary function with the signature a table entry expects. The table below mixes it with a
// template instance to show that both fit.
HRESULT CounterFactory(REFIID riid, void** ppv) { return oslayer::comserver::MakeFactory<CounterImpl>(riid, ppv); }

TEST_F(Server, ClassObjectsFromATable) {
    // The wanted class comes second, so the lookup has to go past an entry that does not match.
    const ClassEntry table[] = {{&CLSID_Other, &oslayer::comserver::MakeFactory<Plain>},
                                {&CLSID_Counter, &CounterFactory}};
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, oslayer::comserver::GetClassObject(table, 2, CLSID_Counter, IID_IClassFactory,
                                                       reinterpret_cast<void**>(&factory)));
    // Plain does not offer INamed, so getting it proves that the factory came from the Counter
    // entry.
    INamed* named = nullptr;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_INamed, reinterpret_cast<void**>(&named)));
    EXPECT_EQ(0u, named->Release());
    EXPECT_EQ(0u, factory->Release());

    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              oslayer::comserver::GetClassObject(table, 2, LIBID_Counter, IID_IClassFactory, &p));
    EXPECT_EQ(nullptr, p);
    // With a count of 1 the second entry is out of range, and the class is not found although the
    // array holds it.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              oslayer::comserver::GetClassObject(table, 1, CLSID_Counter, IID_IClassFactory, &p));
    EXPECT_EQ(E_POINTER, oslayer::comserver::GetClassObject(table, 2, CLSID_Counter, IID_IClassFactory, nullptr));
}

// The method Next exists, yet its name is unknown and Invoke finds no member, because nothing
// describes the methods to late-bound callers. The start values 5, 0x1 and 12 show that the
// outputs are written in these cases too.
TEST_F(Server, DispatchWithoutATypeLibrary) {
    Object<Plain>* object = nullptr;
    ASSERT_EQ(S_OK, Object<Plain>::Create(&object));
    IDispatch* dispatch = object;
    UINT count = 5;
    EXPECT_EQ(S_OK, dispatch->GetTypeInfoCount(&count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(E_POINTER, dispatch->GetTypeInfoCount(nullptr));
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x1);
    EXPECT_EQ(E_NOTIMPL, dispatch->GetTypeInfo(0, 0x409, &info));
    EXPECT_EQ(nullptr, info);
    wchar_t name[] = L"Next";
    LPOLESTR names[] = {name};
    DISPID id = 12;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, dispatch->GetIDsOfNames(IID_NULL, names, 1, 0x409, &id));
    EXPECT_EQ(DISPID_UNKNOWN, id);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              dispatch->Invoke(1, IID_NULL, 0x409, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(0u, object->Release());
}

TEST(LibraryPath, TerminalPathOfTheProgramAndOfALibrary) {
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileName(nullptr, exe, MAX_PATH), 0u);
    // A static variable gives an address in the program's data and TestServer one in its code.
    // Both must lead to the program's own path.
    static int anchor = 0;
    EXPECT_EQ(std::wstring(exe), oslayer::comserver::LibraryPathOf(&anchor));
    EXPECT_EQ(std::wstring(exe), oslayer::comserver::LibraryPathOf(reinterpret_cast<const void*>(&TestServer)));
    // The layer itself lives in the image's program folder.
    EXPECT_EQ(L"\\ZRPda\\liboslayer.so",
              oslayer::comserver::LibraryPathOf(reinterpret_cast<const void*>(&CoCreateInstance)));
    EXPECT_EQ(L"", oslayer::comserver::LibraryPathOf(nullptr));
}

// ---- Registration ----------------------------------------------------------

// Every value under HKEY_CLASSES_ROOT as "key|value name" -> text, and every
// key (with its path) as "key|" -> "".
using Dump = std::map<std::wstring, std::wstring>;

// Adds one key's marker and values to the map, then calls itself for the subkeys. A key that
// cannot be opened is left out without an error.
void DumpKey(HKEY root, const std::wstring& path, Dump& out) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    // The starting key has an empty path and gets no marker. The marker lets a test see a key that
    // holds no values.
    if (!path.empty()) out[path + L"|"] = L"<key>";
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // RegEnumValue replaces the buffer sizes with the lengths it found, so they are set again
        // for each value.
        DWORD cch = 256;
        alignas(wchar_t) BYTE data[2048];
        DWORD bytes = sizeof(data);
        DWORD type = 0;
        // The loop ends at the first result other than success, so names and data have to fit
        // these buffers.
        if (RegEnumValue(key, i, name, &cch, nullptr, &type, data, &bytes) != ERROR_SUCCESS) break;
        std::wstring text = type == REG_SZ ? std::wstring(reinterpret_cast<const wchar_t*>(data)) : L"<not text>";
        // A name of length zero is the key's default value.
        out[path + L"|" + (cch ? name : L"(default)")] = text;
    }
    // The names are collected first so that the key can be closed before the recursion, which
    // keeps one handle open at a time at any depth.
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD cch = 256;
        if (RegEnumKeyEx(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, cch);
    }
    RegCloseKey(key);
    // Children of the starting key get no leading backslash, so their paths read like those passed
    // to the registry calls.
    for (const std::wstring& sub : subkeys) DumpKey(root, path.empty() ? sub : path + L"\\" + sub, out);
}

// Takes a snapshot as a sorted map, so two of them can be compared with a plain equality check.
Dump DumpClassesRoot() {
    Dump out;
    DumpKey(HKEY_CLASSES_ROOT, L"", out);
    return out;
}

// Creates the key if needed and sets one text value; a null name sets the default value. A failed
// ASSERT leaves this helper, not the test that called it.
void SetText(const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(key);
}

// These tables are constants at file scope because the registration holds pointers to them and not
// the rows themselves.
const InterfaceRegistration kInterfaces[] = {{&IID_ICounter, L"ICounter"}, {&IID_INamed, L"INamed"}};
const TypeLibRegistration kTypeLib = {&LIBID_Counter, L"CounterLib", L"1.0", 0x409, kInterfaces, 2};
// The first class names a type library, while the second passes GUID_NULL for none.
const ClassRegistration kClasses[] = {
    {&CLSID_Counter, L"Counter Class", L"Test.Counter.1", L"Test.Counter", L"Free", &LIBID_Counter},
    {&CLSID_Other, L"Other Class", L"Test.Other.1", L"Test.Other", L"Both", &GUID_NULL},
};

// Returns a fresh value on each call, so a test can change its copy without affecting the others.
ServerRegistration TestRegistration() {
    return {L"\\ZRPda\\Modules\\Counter.dll", &APPID_Counter, L"Counter", kClasses, 2, &kTypeLib};
}

TEST(Registration, WritesTheLayoutAndNothingElse) {
    // An entry that has nothing to do with the server; it must survive both calls.
    SetText(L"Unrelated", nullptr, L"stays");
    Dump before = DumpClassesRoot();
    ASSERT_EQ(S_OK, oslayer::comserver::RegisterServer(TestRegistration()));
    Dump after = DumpClassesRoot();

    const std::wstring counter = L"{6C1E0003-1111-4000-8000-000000000003}";
    const std::wstring other = L"{6C1E0004-1111-4000-8000-000000000004}";
    const std::wstring libid = L"{6C1E0005-1111-4000-8000-000000000005}";
    const std::wstring appid = L"{6C1E0006-1111-4000-8000-000000000006}";
    const std::wstring icounter = L"{6C1E0001-1111-4000-8000-000000000001}";
    const std::wstring inamed = L"{6C1E0002-1111-4000-8000-000000000002}";
    const std::wstring proxy = L"{00020424-0000-0000-C000-000000000046}";
    // The complete list of expected values. Each class appears under its versioned name, its plain
    // name and its class id. The language number 0x409 becomes the key 409, in hexadecimal without
    // a prefix, and HELPDIR is the library path without the file name.
    const Dump values = {
        {L"Test.Counter.1|(default)", L"Counter Class"},
        {L"Test.Counter.1\\CLSID|(default)", counter},
        {L"Test.Counter|(default)", L"Counter Class"},
        {L"Test.Counter\\CLSID|(default)", counter},
        {L"Test.Counter\\CurVer|(default)", L"Test.Counter.1"},
        {L"CLSID\\" + counter + L"|(default)", L"Counter Class"},
        {L"CLSID\\" + counter + L"|AppID", appid},
        {L"CLSID\\" + counter + L"\\ProgID|(default)", L"Test.Counter.1"},
        {L"CLSID\\" + counter + L"\\VersionIndependentProgID|(default)", L"Test.Counter"},
        {L"CLSID\\" + counter + L"\\InprocServer32|(default)", L"\\ZRPda\\Modules\\Counter.dll"},
        {L"CLSID\\" + counter + L"\\InprocServer32|ThreadingModel", L"Free"},
        {L"CLSID\\" + counter + L"\\TypeLib|(default)", libid},
        {L"Test.Other.1|(default)", L"Other Class"},
        {L"Test.Other.1\\CLSID|(default)", other},
        {L"Test.Other|(default)", L"Other Class"},
        {L"Test.Other\\CLSID|(default)", other},
        {L"Test.Other\\CurVer|(default)", L"Test.Other.1"},
        {L"CLSID\\" + other + L"|(default)", L"Other Class"},
        {L"CLSID\\" + other + L"|AppID", appid},
        {L"CLSID\\" + other + L"\\ProgID|(default)", L"Test.Other.1"},
        {L"CLSID\\" + other + L"\\VersionIndependentProgID|(default)", L"Test.Other"},
        {L"CLSID\\" + other + L"\\InprocServer32|(default)", L"\\ZRPda\\Modules\\Counter.dll"},
        {L"CLSID\\" + other + L"\\InprocServer32|ThreadingModel", L"Both"},
        {L"AppID\\" + appid + L"|(default)", L"Counter"},
        {L"TypeLib\\" + libid + L"\\1.0|(default)", L"CounterLib"},
        {L"TypeLib\\" + libid + L"\\1.0\\FLAGS|(default)", L"0"},
        {L"TypeLib\\" + libid + L"\\1.0\\409\\win32|(default)", L"\\ZRPda\\Modules\\Counter.dll"},
        {L"TypeLib\\" + libid + L"\\1.0\\HELPDIR|(default)", L"\\ZRPda\\Modules"},
        {L"Interface\\" + icounter + L"|(default)", L"ICounter"},
        {L"Interface\\" + icounter + L"\\ProxyStubClsid32|(default)", proxy},
        {L"Interface\\" + icounter + L"\\TypeLib|(default)", libid},
        {L"Interface\\" + icounter + L"\\TypeLib|Version", L"1.0"},
        {L"Interface\\" + inamed + L"|(default)", L"INamed"},
        {L"Interface\\" + inamed + L"\\ProxyStubClsid32|(default)", proxy},
        {L"Interface\\" + inamed + L"\\TypeLib|(default)", libid},
        {L"Interface\\" + inamed + L"\\TypeLib|Version", L"1.0"},
    };
    // Keeps the values that registration added and drops the key markers, since the list above
    // names values alone.
    Dump added;
    for (const auto& [k, v] : after)
        if (!before.count(k) && v != L"<key>") added[k] = v;
    EXPECT_EQ(values, added);
    EXPECT_EQ(L"stays", after[L"Unrelated|(default)"]);
    // The class without a type library has no TypeLib key at all.
    EXPECT_FALSE(after.count(L"CLSID\\" + other + L"\\TypeLib|"));

    // Registering again changes nothing.
    ASSERT_EQ(S_OK, oslayer::comserver::RegisterServer(TestRegistration()));
    // This compares whole snapshots, so key markers count as well.
    EXPECT_EQ(after, DumpClassesRoot());

    ASSERT_EQ(S_OK, oslayer::comserver::UnregisterServer(TestRegistration()));
    Dump removed = DumpClassesRoot();
    // The shared parent keys came with the first registration and may stay empty.
    for (const wchar_t* parent : {L"CLSID|", L"AppID|", L"TypeLib|", L"Interface|"})
        if (!before.count(parent)) removed.erase(parent);
    // Apart from those parents, the registry must be exactly as it was, empty keys included.
    EXPECT_EQ(before, removed);
    // Nothing left to remove is not an error.
    EXPECT_EQ(S_OK, oslayer::comserver::UnregisterServer(TestRegistration()));
}

// Removal has to look at who owns an entry now, not just at its name. Each of the three changes
// below hands one entry to somebody else, and the checks confirm that those stay while the rest of
// the server's entries go.
TEST(Registration, UnregisterLeavesWhatOthersOwn) {
    const std::wstring libid = L"{6C1E0005-1111-4000-8000-000000000005}";
    ASSERT_EQ(S_OK, oslayer::comserver::RegisterServer(TestRegistration()));
    // Another version of the type library, a ProgID taken over by another
    // class, an interface that now belongs to another type library.
    SetText(L"TypeLib\\" + libid + L"\\2.0", nullptr, L"CounterLib 2");
    // The versioned name now leads to a foreign class, while Test.Other still leads to this
    // server's class. The first must stay and the second must go.
    SetText(L"Test.Other.1\\CLSID", nullptr, L"{0B0C2642-5CAA-4866-89BB-4CDC78D4FA83}");
    SetText(L"Interface\\{6C1E0002-1111-4000-8000-000000000002}\\TypeLib", nullptr,
            L"{D7CE70FC-1A24-40CA-961F-83A53A72BDF9}");

    ASSERT_EQ(S_OK, oslayer::comserver::UnregisterServer(TestRegistration()));
    Dump left = DumpClassesRoot();
    EXPECT_EQ(L"CounterLib 2", left[L"TypeLib\\" + libid + L"\\2.0|(default)"]);
    // Versions are removed one by one: 1.0 goes, and the library's key stays because 2.0 is still
    // under it.
    EXPECT_FALSE(left.count(L"TypeLib\\" + libid + L"\\1.0|"));
    EXPECT_TRUE(left.count(L"Test.Other.1|"));
    EXPECT_FALSE(left.count(L"Test.Other|"));
    EXPECT_FALSE(left.count(L"Test.Counter.1|"));
    EXPECT_TRUE(left.count(L"Interface\\{6C1E0002-1111-4000-8000-000000000002}|"));
    EXPECT_FALSE(left.count(L"Interface\\{6C1E0001-1111-4000-8000-000000000001}|"));
    // The class key itself goes even though its versioned name was taken over.
    EXPECT_FALSE(left.count(L"CLSID\\{6C1E0004-1111-4000-8000-000000000004}|"));
    EXPECT_FALSE(left.count(L"AppID\\{6C1E0006-1111-4000-8000-000000000006}|"));
}

// Each case spoils one field of an otherwise complete registration, so the error can come from
// that field alone.
TEST(Registration, RefusesIncompleteTables) {
    Dump before = DumpClassesRoot();
    ServerRegistration r = TestRegistration();
    r.libraryPath.clear();
    EXPECT_EQ(E_INVALIDARG, oslayer::comserver::RegisterServer(r));
    const ClassRegistration noClsid[] = {{nullptr, L"X", L"X.1", L"X", L"Free", nullptr}};
    // Starts from a full copy again, because the library path was cleared above.
    r = TestRegistration();
    r.classes = noClsid;
    // The count has to match the replaced array, which has one row instead of two.
    r.classCount = 1;
    EXPECT_EQ(E_INVALIDARG, oslayer::comserver::RegisterServer(r));
    EXPECT_EQ(E_INVALIDARG, oslayer::comserver::UnregisterServer(r));
    // The type library and AppID were valid in the second case, yet nothing was written for them:
    // the tables are checked before the first change to the registry.
    EXPECT_EQ(before, DumpClassesRoot());
}

}  // namespace
