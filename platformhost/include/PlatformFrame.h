// The platform object's frame interface, which the launcher uses through its
// IID only (it is not part of TarnIfLib).
#pragma once

#include "TarnIf.h"

DEFINE_GUID(CLSID_Platform, 0x0EE19DAF, 0xD17A, 0x46E3, 0x81, 0x02, 0xF7, 0x79, 0x41, 0x96, 0xE2, 0xAF);
DEFINE_GUID(IID_IZrPlatformFrame, 0xA7E79370, 0x51DB, 0x4077, 0xB4, 0xF4, 0x5D, 0x6C, 0x5B, 0x57, 0x44, 0x15);

struct IZrPlatformFrame : IDispatch {
    // Creates the main frame as a child of `parent`; the platform owns it.
    virtual HRESULT CreateFrame(HWND parent, HWND* frame) = 0;
};
