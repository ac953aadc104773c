// TarnIf's own server state: its live objects and LockServer locks.
#pragma once

#include <oslayer/comserver.h>

namespace tarnif {
oslayer::comserver::ServerModule& Server();
}  // namespace tarnif
