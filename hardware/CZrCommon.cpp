/*
 * Forwards each request to the ZRDevice export of the same name through Call, which loads the
 * library when needed and otherwise gives the row's fallback from DeviceExports.h.
 */
#include "CZrCommon.h"

#include "DeviceExports.h"

namespace ex = hardware::exports;
using hardware::Call;

CZrCommon::CZrCommon() {}
CZrCommon::~CZrCommon() {}
// The class has no instance data, so there is nothing to copy.
CZrCommon& CZrCommon::operator=(const CZrCommon&) { return *this; }

int CZrCommon::InputMethods(int which) { return Call(ex::InputMethods, which); }
int CZrCommon::SwitchInputMethods(int which) { return Call(ex::SwitchInputMethods, which); }
int CZrCommon::HideInputMethods() { return Call(ex::HideInputMethods); }
int CZrCommon::GetPowerleavings(unsigned short* percent) { return Call(ex::GetPowerleavings, percent); }
int CZrCommon::SetSystemVolume(int level) { return Call(ex::SetSystemVolume, level); }
int CZrCommon::SetSystemBacklight(int level) { return Call(ex::SetSystemBacklight, level); }
