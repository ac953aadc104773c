// Internal to the stand-in: the injected failures of the test hooks.
#pragma once

#include "oslayer/sqlce.h"

namespace oslayer::sqlce {

// The HRESULT injected for the next call of this kind (and clears it), or S_OK.
HRESULT TakeInjectedFailure(Hook hook);

}  // namespace oslayer::sqlce
