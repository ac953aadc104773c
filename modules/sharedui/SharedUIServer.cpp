// SharedUI.dll's entry points as an in-process COM server.
#include "CZrCommonModule.h"

DEFINE_GUID(APPID_SharedUI, 0x2B57F0DA, 0x925D, 0x4617, 0xAB, 0x29, 0x3B, 0x29, 0x01, 0xE6, 0xF7, 0xAB);

namespace sharedui {
namespace {

// The fields are positional, so their order matters. "Free" puts objects in the multithreaded
// apartment, where calls can arrive on several threads at once. The name ending in ".1" is the
// versioned ProgID.
const oslayer::comserver::SingleClassServer kServer = {
    {&CLSID_ZrCommonModule, &oslayer::comserver::MakeFactory<CZrCommonModule>},
    L"ZrCommonModule Class",
    L"SharedUI.ZrCommonModule.1",
    L"SharedUI.ZrCommonModule",
    L"Free",
    &LIBID_SharedUILib,
    L"SharedUILib",
    &IID_IZrCommonModule,
    L"IZrCommonModule",
    &APPID_SharedUI,
    L"SharedUI",
};

}  // namespace
}  // namespace sharedui

// Ties the description above to the module object from Server().
OSLAYER_SINGLE_CLASS_SERVER_ENTRY_POINTS(sharedui::kServer, sharedui::Server())
