// System.dll's entry points as an in-process COM server.
#include "SystemServer.h"

#include "CZrSystemModule.h"
#include "TarnIf.h"

// The AppID the module registers its class under (named "System").
DEFINE_GUID(APPID_System, 0x6C1B0E5A, 0x3D24, 0x4B8F, 0x9A, 0x61, 0x2E, 0x7D, 0x50, 0x93, 0xC4, 0x18);

namespace systemmodule {

oslayer::comserver::ServerModule& Server() {
    static oslayer::comserver::ServerModule module;
    return module;
}

namespace {

const oslayer::comserver::SingleClassServer kServer = {
    {&CLSID_ZrSystemModule, &oslayer::comserver::MakeFactory<CZrSystemModule>},
    L"ZrSystemModule Class",
    L"System.ZrSystemModule.1",
    L"System.ZrSystemModule",
    L"Free",
    &LIBID_SystemLib,
    L"SystemLib",
    &IID_IZrSystemModule,
    L"IZrSystemModule",
    &APPID_System,
    L"System",
};

}  // namespace
}  // namespace systemmodule

OSLAYER_SINGLE_CLASS_SERVER_ENTRY_POINTS(systemmodule::kServer, systemmodule::Server())
