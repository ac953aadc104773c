// SharedUI.dll's entry points as an in-process COM server.
#include "CZrCommonModule.h"

#define SHAREDUI_EXPORT extern "C" __attribute__((visibility("default")))

DEFINE_GUID(APPID_SharedUI, 0x2B57F0DA, 0x925D, 0x4617, 0xAB, 0x29, 0x3B, 0x29, 0x01, 0xE6, 0xF7, 0xAB);

namespace sharedui {
namespace {

using oslayer::comserver::ClassEntry;
using oslayer::comserver::ClassRegistration;
using oslayer::comserver::InterfaceRegistration;
using oslayer::comserver::TypeLibRegistration;

const ClassEntry kClassTable[] = {
    {&CLSID_ZrCommonModule, &oslayer::comserver::MakeFactory<CZrCommonModule>},
};

const ClassRegistration kClasses[] = {
    {&CLSID_ZrCommonModule, L"ZrCommonModule Class", L"SharedUI.ZrCommonModule.1", L"SharedUI.ZrCommonModule",
     L"Free", &LIBID_SharedUILib},
};

const InterfaceRegistration kInterfaces[] = {
    {&IID_IZrCommonModule, L"IZrCommonModule"},
};

const TypeLibRegistration kTypeLib = {&LIBID_SharedUILib, L"SharedUILib", L"1.0", 0, kInterfaces,
                                      sizeof(kInterfaces) / sizeof(kInterfaces[0])};

oslayer::comserver::ServerRegistration Registration() {
    return {oslayer::comserver::LibraryPathOf(reinterpret_cast<const void*>(&Registration)),
            &APPID_SharedUI,
            L"SharedUI",
            kClasses,
            sizeof(kClasses) / sizeof(kClasses[0]),
            &kTypeLib};
}

}  // namespace
}  // namespace sharedui

SHAREDUI_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return oslayer::comserver::GetClassObject(sharedui::kClassTable,
                                              sizeof(sharedui::kClassTable) / sizeof(sharedui::kClassTable[0]), rclsid,
                                              riid, ppv);
}

SHAREDUI_EXPORT HRESULT DllCanUnloadNow() { return sharedui::Server().CanUnloadNow(); }

SHAREDUI_EXPORT HRESULT DllRegisterServer() { return oslayer::comserver::RegisterServer(sharedui::Registration()); }

SHAREDUI_EXPORT HRESULT DllUnregisterServer() {
    return oslayer::comserver::UnregisterServer(sharedui::Registration());
}
