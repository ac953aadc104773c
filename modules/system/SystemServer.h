// System.dll's own server state: its live objects and LockServer locks.
#pragma once

#include <oslayer/comserver.h>

namespace systemmodule {
oslayer::comserver::ServerModule& Server();
}  // namespace systemmodule
