// Platform.dll's entry points: the class factory, the unload test and the
// registration of the platform class.
#include <windows.h>

#include <oslayer/comserver.h>

#include "CZrPlatform.h"

oslayer::comserver::ServerModule& PlatformServer() {
    static oslayer::comserver::ServerModule server;
    return server;
}

namespace {

// The platform class has no type library of its own.
const oslayer::comserver::SingleClassServer kServer = {
    {&CLSID_Platform, &oslayer::comserver::MakeFactory<CZrPlatform>},
    L"ZrPlatform Class",
    L"Platform.ZrPlatform.1",
    L"Platform.ZrPlatform",
    L"Free",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &APPID_Platform,
    L"Platform",
};

}  // namespace

OSLAYER_SINGLE_CLASS_SERVER_ENTRY_POINTS(kServer, PlatformServer())
