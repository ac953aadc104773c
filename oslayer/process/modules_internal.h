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
// The handle of an already loaded library (linked in directly or loaded
// through LoadLibrary) by its host path; a linked-in library gets a handle
// of the table here, so GetModuleHandle finds it from then on. Null when no
// such library is loaded. Not for static initialisers (LoadLibrary holds the
// table while the library's initialisers run).
HMODULE AdoptLoadedLibrary(const std::string& hostPath);
}  // namespace oslayer::process
