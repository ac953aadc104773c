// What DllRegisterServer writes: the AppID, the eight classes and the type
// library TarnIfLib with its interfaces.
#pragma once

#include <oslayer/comserver.h>

namespace tarnif {
oslayer::comserver::ServerRegistration Registration();
}  // namespace tarnif
