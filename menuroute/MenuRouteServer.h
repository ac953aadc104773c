// MenuRoute's own server state: its live objects and LockServer locks.
#pragma once

#include <oslayer/comserver.h>

namespace menuroute {
oslayer::comserver::ServerModule& Server();
}  // namespace menuroute
