// The module object: identity, function keys, view creation and unload,
// and the registration the platform finds the class by.
#include "SharedUITest.h"

#include "testsupport/registry_text.h"

using namespace sharedui_test;

// Exercises the module object through its interfaces and function keys, with and without a
// platform behind it. Most tests use the fixture's platform log to see which views were docked, in
// what order and with which window, and compare that with the module's own view handles. Others
// follow the reference count the module holds on the platform. The last one leaves the fixture
// aside: it registers the built library, reads the registry entries back and creates the class
// through COM.
TEST_F(SharedUITest, NameAndVersion) {
    BSTR name = nullptr;
    ASSERT_EQ(module->get_Name(&name), S_OK);
    EXPECT_EQ(std::wstring(name), L"公共模块");
    SysFreeString(name);
    ULONG version = 0;
    ASSERT_EQ(module->get_Version(&version), S_OK);
    EXPECT_EQ(version, 16777219u);
    // The output starts with another string in it, so the call has to replace it and not just fill
    // a null.
    BSTR text = SysAllocString(L"old");
    ASSERT_EQ(module->get_VersionStr(&text), S_OK);
    EXPECT_EQ(std::wstring(text), L"1.0.0.3");
    SysFreeString(text);
}

TEST_F(SharedUITest, AnswersItsInterfaces) {
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IZrModule, &IID_IZrCommonModule}) {
        void* p = nullptr;
        ASSERT_EQ(module->QueryInterface(*iid, &p), S_OK);
        // Each successful query adds a reference, which is given back at once. The cast from void*
        // holds because every COM interface begins with the methods of IUnknown.
        static_cast<IUnknown*>(p)->Release();
    }
    void* p = nullptr;
    EXPECT_EQ(module->QueryInterface(IID_IZrPlatform, &p), E_NOINTERFACE);
}

TEST_F(SharedUITest, StartUpKeysCreateAndDockTheViews) {
    Start();
    ASSERT_EQ(platform->docks.size(), 3u);
    EXPECT_EQ(platform->docks[0].kind, "title");
    EXPECT_EQ(platform->docks[0].view, Title().m_hWnd);
    EXPECT_EQ(platform->docks[1].kind, "status");
    EXPECT_EQ(platform->docks[1].view, Status().m_hWnd);
    EXPECT_EQ(platform->docks[2].kind, "wait");
    EXPECT_EQ(platform->docks[2].view, Wait().m_hWnd);
    // Four windows but three docks: the Bluetooth dialog is made as a child of the frame without
    // being docked.
    for (HWND view : {Title().m_hWnd, Status().m_hWnd, Wait().m_hWnd, module->BluetoothDialog().m_hWnd}) {
        ASSERT_TRUE(IsWindow(view));
        EXPECT_EQ(GetParent(view), frame);
    }
    // The platform docks the wait view without showing it, so this is the module's own choice of
    // visibility.
    EXPECT_FALSE(IsWindowVisible(Wait().m_hWnd));
    EXPECT_FALSE(IsWindowVisible(module->BluetoothDialog().m_hWnd));
    EXPECT_EQ(Title().Title(), L"TovrikPDA系统");
}

TEST_F(SharedUITest, OtherKeysAreNotImplementedAndChangeNothing) {
    Start();
    const size_t docks = platform->docks.size();
    EXPECT_EQ(module->StartFunc(7, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(platform->docks.size(), docks);
    EXPECT_TRUE(IsWindow(Title().m_hWnd));
}

TEST_F(SharedUITest, UnloadDestroysEveryViewAndAnswersFalseTwice) {
    Start();
    // Creates the update view as well, so the unload has every view to destroy.
    ASSERT_EQ(module->StartFunc(4, 0, nullptr, nullptr), S_OK);
    // Taken before the unload, while the owning views still have these windows; afterwards the
    // handles serve only to ask whether they are gone.
    const HWND tips = Title().Tips().m_hWnd;
    const HWND netSetup = Status().NetworkSetup().m_hWnd;
    ASSERT_TRUE(IsWindow(tips));
    ASSERT_TRUE(IsWindow(netSetup));
    EXPECT_EQ(module->StartFunc(255, 0, nullptr, nullptr), S_FALSE);
    Pump();
    for (HWND view : {Title().m_hWnd, Status().m_hWnd, Wait().m_hWnd, module->ModUpdateView().m_hWnd,
                      module->BluetoothDialog().m_hWnd, tips, netSetup})
        EXPECT_FALSE(view && IsWindow(view));
    EXPECT_EQ(module->StartFunc(255, 0, nullptr, nullptr), S_FALSE);
}

TEST_F(SharedUITest, WithoutAPlatformTheKeysStillAnswer) {
    // SetApplication was not called, so there is no platform to ask for a frame: the key answers
    // S_OK but makes no window.
    EXPECT_EQ(module->StartFunc(1, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(module->StartFunc(2, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(module->StartFunc(4, 0, nullptr, nullptr), S_OK);
    EXPECT_FALSE(Title().IsWindow());
    EXPECT_FALSE(module->ModUpdateView().IsWindow());
}

TEST_F(SharedUITest, DockingBeforeKeyOneDocksNullWindows) {
    module->SetApplication(platform.get());
    EXPECT_EQ(module->StartFunc(2, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(module->StartFunc(3, 0, nullptr, nullptr), S_OK);
    ASSERT_EQ(platform->docks.size(), 2u);
    EXPECT_EQ(platform->docks[0].view, nullptr);
    EXPECT_EQ(platform->docks[1].view, nullptr);
}

TEST_F(SharedUITest, KeyFourWithoutACachedFrameAsksTheFrame) {
    module->SetApplication(platform.get());
    ASSERT_EQ(module->StartFunc(4, 0, nullptr, nullptr), S_OK);
    ASSERT_EQ(platform->docks.size(), 1u);
    EXPECT_EQ(platform->docks[0].kind, "modupdate");
    EXPECT_TRUE(IsWindow(platform->docks[0].view));
    // Key 1 did not run, so the right parent can only have come from asking the platform for its
    // frame.
    EXPECT_EQ(GetParent(platform->docks[0].view), frame);
}

TEST_F(SharedUITest, AFrameThatCannotBeFoundCreatesNothing) {
    platform->frameAnswers = false;
    module->SetApplication(platform.get());
    EXPECT_EQ(module->StartFunc(1, 0, nullptr, nullptr), S_OK);
    // The title is docked even though it was not created, and the log shows it as a null window.
    ASSERT_EQ(platform->docks.size(), 1u);
    EXPECT_EQ(platform->docks[0].view, nullptr);
}

TEST_F(SharedUITest, ThePlatformReferenceIsHeldOnceAndLetGo) {
    module->SetApplication(platform.get());
    module->SetApplication(platform.get());
    // Setting the same platform twice must leave one reference, not two; the count started at 0.
    EXPECT_EQ(platform->refs, 1u);
    module->SetApplication(nullptr);
    EXPECT_EQ(platform->refs, 0u);
    module->SetApplication(platform.get());
    module->Release();
    // Set to null so TearDown does not unload and release the object a second time.
    module = nullptr;
    EXPECT_EQ(platform->refs, 0u);
}

TEST(SharedUIRegistration, TheLibraryRegistersItsClassAndTypeLibrary) {
    HMODULE library = LoadLibrary(L"\\ZRPda\\SharedUI.dll");
    ASSERT_NE(library, nullptr);
    auto registerServer = reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void*>(GetProcAddress(library, "DllRegisterServer")));
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    const std::wstring clsid = L"CLSID\\{5EC95952-1742-47B7-93E9-AAB57DCD74F3}";
    // A missing key reads as "<missing>" and fails the comparison with a clear text, where reading
    // an empty optional would be undefined.
    EXPECT_EQ(testsupport::ReadClassesText(clsid).value_or(L"<missing>"), L"ZrCommonModule Class");
    EXPECT_EQ(testsupport::ReadClassesText(clsid + L"\\InprocServer32").value_or(L"<missing>"), L"\\ZRPda\\SharedUI.dll");
    EXPECT_EQ(testsupport::ReadClassesText(clsid + L"\\InprocServer32", L"ThreadingModel").value_or(L"<missing>"), L"Free");
    EXPECT_EQ(testsupport::ReadClassesText(L"SharedUI.ZrCommonModule\\CurVer").value_or(L"<missing>"), L"SharedUI.ZrCommonModule.1");
    EXPECT_EQ(testsupport::ReadClassesText(L"AppID\\{2B57F0DA-925D-4617-AB29-3B2901E6F7AB}").value_or(L"<missing>"), L"SharedUI");

    IZrModule* created = nullptr;
    // The class is registered as Free, so from a multithreaded apartment it is created directly,
    // without a proxy.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ZrCommonModule, nullptr, CLSCTX_INPROC_SERVER, IID_IZrModule,
                               reinterpret_cast<void**>(&created)),
              S_OK);
    BSTR version = nullptr;
    EXPECT_EQ(created->get_VersionStr(&version), S_OK);
    EXPECT_EQ(std::wstring(version), L"1.0.0.3");
    SysFreeString(version);
    // Released before CoUninitialize, which may unload the library the object's code lives in.
    created->Release();
    CoUninitialize();
}
