// TarnIf.dll's entry points as an in-process COM server.
#include "TarnIf.h"

#include "TarnIfServer.h"
#include "ZrClasses.h"
#include "ZrRegistration.h"

// Hands the COM entry points on to oslayer::comserver together with this library's class table,
// registration tables and module state. The C linkage keeps the names unmangled for
// GetProcAddress.
#define TARNIF_EXPORT extern "C" __attribute__((visibility("default")))

namespace tarnif {
// A function-local static, constructed at the first call, so it is ready whichever caller comes
// first.
oslayer::comserver::ServerModule& Server() {
    static oslayer::comserver::ServerModule module;
    return module;
}
}  // namespace tarnif

TARNIF_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    return oslayer::comserver::GetClassObject(tarnif::kClassTable, tarnif::kClassTableSize, rclsid, riid, ppv);
}

TARNIF_EXPORT HRESULT DllCanUnloadNow() { return tarnif::Server().CanUnloadNow(); }

TARNIF_EXPORT HRESULT DllRegisterServer() { return oslayer::comserver::RegisterServer(tarnif::Registration()); }

TARNIF_EXPORT HRESULT DllUnregisterServer() { return oslayer::comserver::UnregisterServer(tarnif::Registration()); }
