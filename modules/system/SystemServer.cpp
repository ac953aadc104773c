// System.dll's entry points as an in-process COM server.
#include "SystemServer.h"

#include "CZrSystemModule.h"
#include "TarnIf.h"

#define SYSTEM_EXPORT extern "C" __attribute__((visibility("default")))

// The AppID the module registers its class under (named "System").
DEFINE_GUID(APPID_System, 0x6C1B0E5A, 0x3D24, 0x4B8F, 0x9A, 0x61, 0x2E, 0x7D, 0x50, 0x93, 0xC4, 0x18);

namespace systemmodule {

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
    {&CLSID_ZrSystemModule, &oslayer::comserver::MakeFactory<CZrSystemModule>},
};

const ClassRegistration kClasses[] = {
    {&CLSID_ZrSystemModule, L"ZrSystemModule Class", L"System.ZrSystemModule.1", L"System.ZrSystemModule", L"Free",
     &LIBID_SystemLib},
};

const InterfaceRegistration kInterfaces[] = {
    {&IID_IZrSystemModule, L"IZrSystemModule"},
};

const TypeLibRegistration kTypeLib = {&LIBID_SystemLib, L"SystemLib", L"1.0", 0, kInterfaces,
                                      sizeof(kInterfaces) / sizeof(kInterfaces[0])};

oslayer::comserver::ServerRegistration Registration() {
    return {oslayer::comserver::LibraryPathOf(reinterpret_cast<const void*>(&Registration)),
            &APPID_System,
            L"System",
            kClasses,
            sizeof(kClasses) / sizeof(kClasses[0]),
            &kTypeLib};
}

}  // namespace
}  // namespace systemmodule

SYSTEM_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return oslayer::comserver::GetClassObject(
        systemmodule::kClassTable, sizeof(systemmodule::kClassTable) / sizeof(systemmodule::kClassTable[0]), rclsid,
        riid, ppv);
}

SYSTEM_EXPORT HRESULT DllCanUnloadNow() { return systemmodule::Server().CanUnloadNow(); }

SYSTEM_EXPORT HRESULT DllRegisterServer() {
    return oslayer::comserver::RegisterServer(systemmodule::Registration());
}

SYSTEM_EXPORT HRESULT DllUnregisterServer() {
    return oslayer::comserver::UnregisterServer(systemmodule::Registration());
}
