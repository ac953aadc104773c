// Platform.dll's entry points: the class factory, the unload test and the
// registration of the platform class.
#include <windows.h>

#include <oslayer/comserver.h>

#include "CZrPlatform.h"

using namespace oslayer::comserver;

#define PLATFORM_EXPORT extern "C" __attribute__((visibility("default")))

ServerModule& PlatformServer() {
    static ServerModule server;
    return server;
}

namespace {

constexpr ClassEntry kClassTable[] = {{&CLSID_Platform, &MakeFactory<CZrPlatform>}};

constexpr ClassRegistration kClassRegistrations[] = {
    {&CLSID_Platform, L"ZrPlatform Class", L"Platform.ZrPlatform.1", L"Platform.ZrPlatform", L"Free", nullptr},
};

ServerRegistration Registration();

}  // namespace

PLATFORM_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    return GetClassObject(kClassTable, std::size(kClassTable), clsid, riid, ppv);
}

PLATFORM_EXPORT HRESULT DllCanUnloadNow() { return PlatformServer().CanUnloadNow(); }

PLATFORM_EXPORT HRESULT DllRegisterServer() { return RegisterServer(Registration()); }

PLATFORM_EXPORT HRESULT DllUnregisterServer() { return UnregisterServer(Registration()); }

namespace {

ServerRegistration Registration() {
    return ServerRegistration{LibraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer)),
                              &APPID_Platform,
                              L"Platform",
                              kClassRegistrations,
                              std::size(kClassRegistrations),
                              nullptr};
}

}  // namespace
