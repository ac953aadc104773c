// Internal to the layer: registered window classes and the atom table that
// class names and registered messages share (0xC000..0xFFFF).
#pragma once

#include <memory>
#include <string>

#include "window_table.h"

namespace oslayer::window {

// With UserLock held. Prefers the class registered by `instance`, then any
// class of that name in the process (modules often pass another module's
// instance handle). `name` may be an atom.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name, HINSTANCE instance);

// The atom of a name, added when missing; 0 when the table is full or the
// name is empty. With UserLock held.
ATOM AddAtom(const std::wstring& name);

}  // namespace oslayer::window
