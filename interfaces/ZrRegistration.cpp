// TarnIf's registration as tables, in the order of the class table.
#include "ZrRegistration.h"

#include "TarnIf.h"

namespace tarnif {
namespace {

using oslayer::comserver::ClassRegistration;
using oslayer::comserver::InterfaceRegistration;
using oslayer::comserver::TypeLibRegistration;

// Describes the library to the registration code as constant tables: classes, interfaces and the
// type library that ties the interfaces together. Registration joins them with the path of the
// running library, and both registering and unregistering use that same result, so what is written
// and what is removed stay in step.
constexpr const wchar_t kFree[] = L"Free";

// The last field links a class to the type library; with null, as for the first two, no TypeLib
// key is written under its CLSID.
const ClassRegistration kClasses[] = {
    {&CLSID_ZrModule, L"ZrModule Class", L"TarnIf.ZrModule.1", L"TarnIf.ZrModule", kFree, nullptr},
    {&CLSID_ZrFuncMenu, L"ZrFuncMenu Class", L"TarnIf.ZrFuncMenu.1", L"TarnIf.ZrFuncMenu", kFree, nullptr},
    {&CLSID_ZrLogger, L"ZrLogger Class", L"TarnIf.ZrLogger.1", L"TarnIf.ZrLogger", kFree, &LIBID_TarnIfLib},
    {&CLSID_ZrNetService, L"ZrNetService Class", L"TarnIf.ZrNetService.1", L"TarnIf.ZrNetService", kFree,
     &LIBID_TarnIfLib},
    {&CLSID_ZrDbLink, L"ZrDbLink Class", L"TarnIf.ZrDbLink.1", L"TarnIf.ZrDbLink", kFree, &LIBID_TarnIfLib},
    {&CLSID_ZrPlatform, L"ZrPlatform Class", L"TarnIf.ZrPlatform.1", L"TarnIf.ZrPlatform", kFree,
     &LIBID_TarnIfLib},
    {&CLSID_ZrUserInfo, L"ZrUserInfo Class", L"TarnIf.ZrUserInfo.1", L"TarnIf.ZrUserInfo", kFree,
     &LIBID_TarnIfLib},
    {&CLSID_ZrMainFrame, L"ZrMainFrame Class", L"TarnIf.ZrMainFrame.1", L"TarnIf.ZrMainFrame", kFree,
     &LIBID_TarnIfLib},
};

// Seven entries for eight classes, as ZrFuncMenu offers only IDispatch.
const InterfaceRegistration kInterfaces[] = {
    {&IID_IZrModule, L"IZrModule"},
    {&IID_IZrPlatform, L"IZrPlatform"},
    {&IID_IZrMainFrame, L"IZrMainFrame"},
    {&IID_IZrUserInfo, L"IZrUserInfo"},
    {&IID_IZrLogger, L"IZrLogger"},
    {&IID_IZrNetService, L"IZrNetService"},
    {&IID_IZrDbLink, L"IZrDbLink"},
};

// The language id 0x409 turns up as the key "409" under the version.
const TypeLibRegistration kTypeLib = {&LIBID_TarnIfLib, L"TarnIfLib", L"1.0", 0x409, kInterfaces,
                                      sizeof(kInterfaces) / sizeof(kInterfaces[0])};

}  // namespace

// The result points into the static tables above, so it stays usable after the return.
oslayer::comserver::ServerRegistration Registration() {
    // The function's own address identifies the library that contains this code, wherever it was
    // loaded from.
    return {oslayer::comserver::LibraryPathOf(reinterpret_cast<const void*>(&Registration)),
            &APPID_TarnIf,
            L"TarnIf",
            kClasses,
            sizeof(kClasses) / sizeof(kClasses[0]),
            &kTypeLib};
}

}  // namespace tarnif
