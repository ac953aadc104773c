// Inside the layer: what the file area needs to know of loaded modules.
#pragma once

#include <string>

#include "oslayer/types.h"

namespace oslayer::process {
// The module handle that stands for the executable (GetModuleHandle(NULL)).
HMODULE ExecutableModule();
// Host path of a loaded module; nullptr or ExecutableModule() give the
// executable. False for an unknown handle.
bool ModuleHostPath(HMODULE module, std::string& hostPath);
}  // namespace oslayer::process
