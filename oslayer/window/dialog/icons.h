// Internal to the layer: icon objects (an image and a mask of one size).
#pragma once

#include <cstddef>

#include "oslayer/resource.h"

namespace oslayer::dialog {

// An icon from the bytes of an ICO file: the image closest to cx x cy (0
// takes the first image's size). Null (ERROR_INVALID_DATA) for anything it
// cannot read. A shared icon is never destroyed.
HICON IconFromIco(const void* data, size_t size, int cx, int cy, bool shared);

}  // namespace oslayer::dialog
