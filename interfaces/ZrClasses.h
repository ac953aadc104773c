// TarnIf's classes: one per interface, so that every interface has a
// registered class. Nothing creates them for work; every method succeeds
// and does nothing.
#pragma once

#include <cstddef>

#include <oslayer/comserver.h>

namespace tarnif {
// DllGetClassObject's table, in registration order.
extern const oslayer::comserver::ClassEntry kClassTable[];
extern const size_t kClassTableSize;
}  // namespace tarnif
