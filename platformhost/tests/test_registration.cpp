// Platform.dll as an in-process server: what its registration writes, and
// that the launcher's one Release of the platform ends everything.
#include "PlatformTest.h"

namespace platform_test {
namespace {

// The test runs the library's own registration, reads the keys back through RegistryText, makes an
// object from them, then unregisters and checks that two of the keys are gone.
TEST(PlatformRegistration, WritesTheClassProgIdsAndAppId) {
    // The multithreaded apartment matches the class's Free threading model, so COM creates the
    // object directly in it and the Release below reports the object's own count, not a proxy's.
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(RegisterLibrary(kPlatformPath), S_OK);
    const std::wstring clsid = L"CLSID\\" + GuidText(CLSID_Platform);
    EXPECT_EQ(RegistryText(clsid), L"ZrPlatform Class");
    EXPECT_EQ(RegistryText(clsid + L"\\InprocServer32"), kPlatformPath);
    EXPECT_EQ(RegistryText(clsid + L"\\InprocServer32", L"ThreadingModel"), L"Free");
    EXPECT_EQ(RegistryText(clsid + L"\\ProgID"), L"Platform.ZrPlatform.1");
    EXPECT_EQ(RegistryText(clsid + L"\\VersionIndependentProgID"), L"Platform.ZrPlatform");
    EXPECT_EQ(RegistryText(clsid, L"AppID"), GuidText(APPID_Platform));
    EXPECT_EQ(RegistryText(L"AppID\\" + GuidText(APPID_Platform)), L"Platform");
    EXPECT_EQ(RegistryText(L"Platform.ZrPlatform.1\\CLSID"), GuidText(CLSID_Platform));
    EXPECT_EQ(RegistryText(L"Platform.ZrPlatform\\CLSID"), GuidText(CLSID_Platform));
    EXPECT_EQ(RegistryText(L"Platform.ZrPlatform\\CurVer"), L"Platform.ZrPlatform.1");

    // What the launcher then relies on: the class can be made for its frame interface.
    IZrPlatformFrame* platform = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Platform, nullptr, CLSCTX_ALL, IID_IZrPlatformFrame,
                               reinterpret_cast<void**>(&platform)),
              S_OK);
    // A result of 0 shows that creation left exactly one reference, so the caller's single Release
    // destroys the object.
    EXPECT_EQ(platform->Release(), 0u);

    DllFn unregisterServer = Export(kPlatformPath, "DllUnregisterServer");
    ASSERT_NE(unregisterServer, nullptr);
    EXPECT_EQ(unregisterServer(), S_OK);
    // found starts true so that the first check can pass only if RegistryText itself reports the
    // key as missing.
    bool found = true;
    RegistryText(clsid + L"\\InprocServer32", nullptr, &found);
    EXPECT_FALSE(found);
    RegistryText(L"Platform.ZrPlatform.1\\CLSID", nullptr, &found);
    EXPECT_FALSE(found);
    CoUninitialize();
}

TEST(PlatformRegistration, OneObjectAnswersAllThreeInterfaces) {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(RegisterLibrary(kPlatformPath), S_OK);
    IZrPlatformFrame* frame = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_Platform, nullptr, CLSCTX_INPROC_SERVER, IID_IZrPlatformFrame,
                               reinterpret_cast<void**>(&frame)),
              S_OK);
    IZrPlatform* platform = nullptr;
    IZrMainFrame* mainFrame = nullptr;
    IUnknown* one = nullptr;
    IUnknown* two = nullptr;
    ASSERT_EQ(frame->QueryInterface(IID_IZrPlatform, reinterpret_cast<void**>(&platform)), S_OK);
    ASSERT_EQ(platform->QueryInterface(IID_IZrMainFrame, reinterpret_cast<void**>(&mainFrame)), S_OK);
    // COM demands the same IUnknown pointer whichever interface is asked, so equal pointers prove
    // one object. Both calls add a reference that is released below.
    frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&one));
    mainFrame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&two));
    EXPECT_EQ(one, two);
    // No frame yet: nothing to hand out.
    UINT hwnd = 1;
    // The out values start non-zero here and below, so reading zero afterwards proves that the
    // failing call cleared them.
    EXPECT_EQ(mainFrame->get_FrameWnd(&hwnd), E_FAIL);
    EXPECT_EQ(hwnd, 0u);
    IZrUserInfo* user = reinterpret_cast<IZrUserInfo*>(1);
    EXPECT_EQ(platform->get_UserInfo(&user), E_NOTIMPL);
    EXPECT_EQ(user, nullptr);
    HWND out = reinterpret_cast<HWND>(1);
    EXPECT_EQ(frame->CreateFrame(nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    // With both arguments null the missing out pointer decides: E_POINTER, not E_INVALIDARG.
    EXPECT_EQ(frame->CreateFrame(nullptr, nullptr), E_POINTER);
    one->Release();
    two->Release();
    mainFrame->Release();
    platform->Release();
    // Five references were taken and four released; the one left in frame must keep the library
    // loaded. Its release brings the count to 0, and the same query then turns to S_OK.
    EXPECT_EQ(Export(kPlatformPath, "DllCanUnloadNow")(), S_FALSE);
    EXPECT_EQ(frame->Release(), 0u);
    EXPECT_EQ(Export(kPlatformPath, "DllCanUnloadNow")(), S_OK);
    CoUninitialize();
}

}  // namespace
}  // namespace platform_test
