// MenuRoute.dll's entry points as an in-process COM server.
#include "MenuRoute.h"

#include "CZrMenuDisp.h"
#include "MenuRouteServer.h"

namespace menuroute {

// The function-local static is built at the first call, so the order of static initialisation
// across source files does not matter and all callers share one count.
oslayer::comserver::ServerModule& Server() {
    static oslayer::comserver::ServerModule module;
    return module;
}

namespace {

const oslayer::comserver::SingleClassServer kServer = {
    {&CLSID_ZrMenuDisp, &oslayer::comserver::MakeFactory<CZrMenuDisp>},
    L"ZrMenuDisp Class",
    L"MenuRoute.ZrMenuDisp.1",
    L"MenuRoute.ZrMenuDisp",
    L"Free",
    &LIBID_MenuRouteLib,
    L"MenuRouteLib",
    &IID_IZrMenuDisp,
    L"IZrMenuDisp",
    &APPID_MenuRoute,
    L"MenuRoute",
};

}  // namespace
}  // namespace menuroute

// Generates the DLL's exports from the table above, among them DllGetClassObject and
// DllCanUnloadNow.
OSLAYER_SINGLE_CLASS_SERVER_ENTRY_POINTS(menuroute::kServer, menuroute::Server())
