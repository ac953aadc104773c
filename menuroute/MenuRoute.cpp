// MenuRoute.dll's entry points as an in-process COM server.
#include "MenuRoute.h"

#include "CZrMenuDisp.h"
#include "MenuRouteServer.h"

#define MENUROUTE_EXPORT extern "C" __attribute__((visibility("default")))

namespace menuroute {

oslayer::comserver::ServerModule& Server() {
    static oslayer::comserver::ServerModule module;
    return module;
}

namespace {

using oslayer::comserver::ClassEntry;
using oslayer::comserver::ClassRegistration;
using oslayer::comserver::InterfaceRegistration;
using oslayer::comserver::TypeLibRegistration;

const ClassEntry kClassTable[] = {
    {&CLSID_ZrMenuDisp, &oslayer::comserver::MakeFactory<CZrMenuDisp>},
};

const ClassRegistration kClasses[] = {
    {&CLSID_ZrMenuDisp, L"ZrMenuDisp Class", L"MenuRoute.ZrMenuDisp.1", L"MenuRoute.ZrMenuDisp", L"Free",
     &LIBID_MenuRouteLib},
};

const InterfaceRegistration kInterfaces[] = {
    {&IID_IZrMenuDisp, L"IZrMenuDisp"},
};

const TypeLibRegistration kTypeLib = {&LIBID_MenuRouteLib, L"MenuRouteLib", L"1.0", 0, kInterfaces,
                                      sizeof(kInterfaces) / sizeof(kInterfaces[0])};

oslayer::comserver::ServerRegistration Registration() {
    return {oslayer::comserver::LibraryPathOf(reinterpret_cast<const void*>(&Registration)),
            &APPID_MenuRoute,
            L"MenuRoute",
            kClasses,
            sizeof(kClasses) / sizeof(kClasses[0]),
            &kTypeLib};
}

}  // namespace
}  // namespace menuroute

MENUROUTE_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return oslayer::comserver::GetClassObject(menuroute::kClassTable, sizeof(menuroute::kClassTable) /
                                                                          sizeof(menuroute::kClassTable[0]),
                                              rclsid, riid, ppv);
}

MENUROUTE_EXPORT HRESULT DllCanUnloadNow() { return menuroute::Server().CanUnloadNow(); }

MENUROUTE_EXPORT HRESULT DllRegisterServer() {
    return oslayer::comserver::RegisterServer(menuroute::Registration());
}

MENUROUTE_EXPORT HRESULT DllUnregisterServer() {
    return oslayer::comserver::UnregisterServer(menuroute::Registration());
}
